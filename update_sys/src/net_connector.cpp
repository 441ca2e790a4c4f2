/*
 * Connects the update thread to its servers and turns callbacks into plain results. An attempt
 * runs Create, then Connect, then RequestServerList or RunUpdate; each of these last three blocks
 * in the receiver's WaitReply or Pump while OnConnect, OnReceive and OnClose record the outcome in
 * flags. The blocked method then reads those flags, so they are reset before each wait. A null
 * mpClient means there is no link, and m_text holds what the user may be told.
 */
#include "net_connector.h"

#include <cstdio>

#include "game_res_table.h"
#include "ka_assert.h"
#include "ka_base.h"
#include "ka_engine.h"
#include "ka_net_device.h"
#include "update_thread.h"

namespace {

// The message keys of the connect results.
const char* ConnectResultKey(int32_t result) {
  switch (result) {
    case 0:
      return "msg_connect_succeed";
    case 1:
      return "msg_error_unknow";
    case 2:
      return "msg_version_err";
    case 3:
      return "msg_time_out";
    case 4:
      return "msg_remote_close";
    default:
      return "msg_error_unknow2";
  }
}

void Require(bool condition, const char* expression) {
  if (!condition) ka_base::kaAssertReport(expression, __FILE__, __LINE__);
}

constexpr uint8_t kListReply = 11;
constexpr uint8_t kWebPageOrder = 2;
constexpr uint8_t kMaintenance = 13;

}  // namespace

CNetConnector::~CNetConnector() { CloseClient(); }

void CNetConnector::SetText(const char* text) { std::snprintf(m_text, sizeof m_text, "%s", text != nullptr ? text : ""); }

// Dropping the pointer makes a repeated call do nothing, so the destructor can call this after any
// failure.
void CNetConnector::CloseClient() {
  if (mpClient != nullptr) mpClient->Close(0);
  mpClient = nullptr;
}

bool CNetConnector::Create(CUpdateThread* receiver) {
  // The device is looked up once and kept for later attempts; the cast gives null when the engine
  // named "net" is of another type.
  if (m_device == nullptr) {
    ka_base::KaEngineList* engines = ka_base::kaGetBase()->GetEngineList();
    if (engines != nullptr) m_device = dynamic_cast<ka_net::KA_NetDevice*>(ka_base::FindEngine(*engines, "net"));
    if (m_device == nullptr) return false;
  }
  Require(mpClient == nullptr, "mpClient==NULL");
  mpClient = m_device->CreateClient(ka_net::kNetTypeTcp);
  if (mpClient == nullptr) return false;
  if (!mpClient->Bind(nullptr, 0, this)) {
    // Leaves mpClient null, as the check at the start of the next Create expects.
    CloseClient();
    return false;
  }
  mpClient->SetCompress(false, true);
  Require(receiver != nullptr, "m_pReceiver!=NULL");
  m_pReceiver = receiver;
  return true;
}

bool CNetConnector::Connect(const char* ip, int32_t port) {
  Require(mpClient != nullptr, "mpClient!=NULL");
  Require(m_pReceiver != nullptr, "m_pReceiver!=NULL");
  if (!mpClient->Connect(ip, port)) return false;
  m_done = false;
  m_connected = false;
  // The wait ending is not yet success: OnConnect also sets m_done for a refused connection, so
  // m_connected decides.
  if (!m_pReceiver->WaitReply(*this)) return false;
  return m_connected;
}

void CNetConnector::OnConnect(ka_net::KA_NetClient*, int32_t result) {
  m_done = true;
  m_connected = false;
  const char* key = ConnectResultKey(result);
  if (result == 0) {
    m_connected = true;
    // The list connector shows its progress this way; the update connector keeps its text for a
    // failure.
    if (WritesSuccessText()) SetText(GetLanString(key));
    return;
  }
  SetText(GetLanString(key));
  // A failed attempt gives up its client, so the next one begins with a fresh Create.
  CloseClient();
}

CNetListConnector::CNetListConnector() : m_request(4, 0) {}

bool CNetListConnector::RequestServerList() {
  Require(mpClient != nullptr, "mpClient!=NULL");
  Require(m_pReceiver != nullptr, "m_pReceiver!=NULL");
  m_request.BeginWrite();
  m_request.WriteByte(kListReply);
  m_request.WriteByte(1);
  mpClient->SendPacket(&m_request);
  m_listAccepted = false;
  m_done = false;
  if (!m_pReceiver->WaitReply(*this)) return false;
  return m_listAccepted;
}

bool CNetListConnector::AcceptReply(ka_base::KaMemPacket& packet) {
  uint8_t flag = 0;
  switch (m_replyType) {
    case kListReply:
      return m_pReceiver->OnServerList(packet);
    // Accepted only with flag 1 and a readable URL, which then replaces the connector's text; the
    // caller tells it from a server list by GetReplyType.
    case kWebPageOrder: {
      const char* url = nullptr;
      if (!packet.ReadByte(flag)) return false;
      if (flag != 1) return false;
      if (!packet.ReadString(url)) return false;
      SetText(url);
      return true;
    }
    case kMaintenance:
      if (!packet.ReadByte(flag) || flag != 1) return false;
      SetText(GetLanString("msg_server_maintenance"));
      return true;
    default:
      return false;
  }
}

void CNetListConnector::OnReceive(ka_net::KA_NetClient*, ka_base::KaMemPacket* packet) {
  m_done = true;
  // Cleared first, so a reply too short for its type byte does not leave the type of an earlier
  // one.
  m_replyType = 0;
  uint8_t type = 0;
  if (!packet->ReadByte(type)) {
    CloseClient();
    return;
  }
  m_replyType = type;
  // Type 2 with flag 0 is readable and keeps the connection, type 2 with its flag byte missing
  // sets the packet's error and closes it, and type 7 closes it as unknown.
  const bool readable = m_replyType == kWebPageOrder || m_replyType == kMaintenance || m_replyType == kListReply;
  if (AcceptReply(*packet)) {
    m_listAccepted = true;
  } else if (!readable || m_replyType == kListReply || packet->HasError()) {
    // A reply that cannot be read, or is of no known type, ends the connection; a web-page or
    // maintenance reply whose flag is not 1 only fails the attempt.
    CloseClient();
  }
}

void CNetListConnector::OnClose(ka_net::KA_NetClient*, int32_t) {
  // Ends the wait early; m_listAccepted is still false when no reply came, so RequestServerList
  // then answers false.
  m_done = true;
  // The client is already closing, so only the pointer is dropped and the destructor will not
  // close it again.
  mpClient = nullptr;
}

void CNetUpdateConnector::RunUpdate() {
  Require(mpClient != nullptr, "mpClient!=NULL");
  Require(m_pReceiver != nullptr, "m_pReceiver!=NULL");
  // Set before the exchange, so a run that breaks off without word from the server already has its
  // failure text.
  SetText(GetLanString("msg_update_fail"));
  m_finished = false;
  do {
    m_pReceiver->Pump();
  } while (!m_finished && !m_pReceiver->IsAborted() && !m_pReceiver->IsDone());
  // Nothing differed: the run ends once the last message has gone out, without waiting for the
  // server to close.
  if (!m_finished && m_pReceiver->IsDone()) m_pReceiver->Pump();
}

void CNetUpdateConnector::OnReceive(ka_net::KA_NetClient*, ka_base::KaMemPacket* packet) {
  // The receiver answers false when no further message is wanted, which ends the loop in
  // RunUpdate.
  if (!m_pReceiver->OnUpdatePacket(*packet)) m_finished = true;
}

void CNetUpdateConnector::OnClose(ka_net::KA_NetClient*, int32_t) {
  m_finished = true;
  mpClient = nullptr;
}
