/*
 * Runs the network library's tick: it owns the lists of client sessions and servers along with the
 * packets and frames they share. Startup makes the shared objects, so it has to come before
 * sessions do any work. CreateClient and CreateServer append to the lists, and Tick walks the
 * clients, then the servers, deleting entries whose close is due and processing those with no
 * close pending. Shutdown and the destructor both go through Release, which empties everything.
 */
#include "ka_net_device_std.h"

#include <cstdio>
#include <cstring>

#include "ka_ini.h"
#include "ka_log.h"
#include "ka_net_client_tcp.h"
#include "ka_net_packet.h"
#include "ka_net_server_tcp.h"
#include "ka_net_socket.h"
#include "platform/socket.h"

namespace ka_net {

using ka_base::KaLog;
using ka_base::KaMemPacket;

namespace {

// KA_NetDevice is abstract: a configuration that names it gets this refusal and a failed start.
ka_base::KaObject* RefuseAbstractDevice() {
  KaLog::Error(ka_base::GetEngineLog(), "Cannot instanciate abstract class %s.", "KA_NetDevice");
  return nullptr;
}

// Sockets one readiness question could cover; reported for the owners' information only, since
// every question here asks about one socket.
constexpr int32_t kFdSetSize = 64;

// Processes every entry that is not closing and deletes those whose close is due. Entries may be
// appended while one is processed (a notification made a new session); the index walk sees them.
template <class T, class DeleteFn>
void DriveAll(std::vector<T*>& list, DeleteFn release) {
  // The size is read again on each round and entry is a copied pointer, because Process may append
  // and make the vector move its storage; an iterator would dangle.
  for (size_t i = 0; i < list.size();) {
    T* entry = list[i];
    if (entry->IsCloseDue()) {
      // Erased before release, so the list no longer holds the pointer while the entry's
      // destructor runs. The index stays put because the next entry has moved into this place.
      list.erase(list.begin() + static_cast<ptrdiff_t>(i));
      release(entry);
      continue;
    }
    if (!entry->IsClosePending()) entry->Process();
    ++i;
  }
}

}  // namespace

KA_CLASS_IMPLEMENT(KA_NetDevice, ka_base::KaEngine, &RefuseAbstractDevice, nullptr, nullptr)
KA_OBJECT_IMPLEMENT(KA_NetDeviceStd, KA_NetDevice, nullptr, nullptr)

ka_base::KaClassType* const g_netDeviceStdClass = &KA_NetDeviceStd::s_classType;

KA_NetDeviceStd::KA_NetDeviceStd() { std::strcpy(m_name, "net"); }

KA_NetDeviceStd::~KA_NetDeviceStd() { Release(); }

const char* KA_NetDeviceStd::GetName() { return "net"; }

bool KA_NetDeviceStd::WantsTick() { return true; }

bool KA_NetDeviceStd::Startup(ka_base::KaIni* config, char* error, int32_t errorSize) {
  // Each object is made only when missing, so a second Startup without a Shutdown keeps those in
  // use. If the probe below fails, they stay allocated until Release.
  if (!m_controlPacket) m_controlPacket = new KaMemPacket(KaMemPacket::kMaxBytes, KaMemPacket::kMaxBits);
  if (!m_receivedPacket) {
    m_receivedPacket = new KaMemPacket(KaMemPacket::kMaxBytes, KaMemPacket::kMaxBits);
  }
  if (!m_sendFrame) m_sendFrame = new KA_NetPacket();
  if (!m_receiveFrame) m_receiveFrame = new KA_NetPacket();

  KA_NetSocket probe;
  if (!probe.Create(KA_NetSocket::kTypeTcp)) {
    if (error && errorSize > 0) std::snprintf(error, static_cast<size_t>(errorSize), "Init socket error\n");
    return false;
  }
  m_info.fdSetSize = kFdSetSize;
  m_info.version = kNetProtocolVersion;
  m_info.sendBufferSize = probe.GetSendBufferSize();
  m_info.recvBufferSize = probe.GetRecvBufferSize();

  bool log = false;
  if (config) config->GetBool("net", "log", log);
  kaNetSetLogFlag(log);
  if (log) {
    KaLog* root = ka_base::GetEngineLog();
    KaLog::Info(root, "net device startup ok\n");
    KaLog::Info(root, "\tFDSetSize       = %d\n", m_info.fdSetSize);
    KaLog::Info(root, "\tVersion         = %d\n", m_info.version);
    KaLog::Info(root, "\tSendBufferSize  = %d\n", m_info.sendBufferSize);
    KaLog::Info(root, "\tRecvBufferSize  = %d\n", m_info.recvBufferSize);
  }
  return true;
}

void KA_NetDeviceStd::Shutdown() {
  Release();
  if (kaNetLogFlag()) KaLog::Info(ka_base::GetEngineLog(), "net device exit ok\n");
}

void KA_NetDeviceStd::Release() {
  // Sessions and servers go first, while the shared packets and frames they reach through this
  // device still exist.
  for (KA_NetClientStd* client : m_clients) delete client;
  m_clients.clear();
  for (KA_NetServer* server : m_servers) delete server;
  m_servers.clear();
  delete m_controlPacket;
  delete m_receivedPacket;
  delete m_sendFrame;
  delete m_receiveFrame;
  // Null pointers make a repeated Release harmless, as when the destructor follows Shutdown, and
  // let a later Startup allocate again.
  m_controlPacket = m_receivedPacket = nullptr;
  m_sendFrame = m_receiveFrame = nullptr;
}

void KA_NetDeviceStd::Tick(uint32_t) {
  // A client made while the servers run below waits for the next tick, because this walk is over
  // by then.
  DriveAll(m_clients, [](KA_NetClientStd* client) {
    client->FreeBuffers();
    delete client;
  });
  DriveAll(m_servers, [](KA_NetServer* server) {
    server->CloseAll();
    delete server;
  });
}

KA_NetClient* KA_NetDeviceStd::CreateClient(int32_t type) {
  if (type != kNetTypeTcp) return nullptr;
  KA_NetClientTcp* client = new KA_NetClientTcp();
  client->SetDevice(this);
  m_clients.push_back(client);
  return client;
}

KA_NetServer* KA_NetDeviceStd::CreateServer(int32_t type) {
  if (type != kNetTypeTcp) return nullptr;
  KA_NetServerTcp* server = new KA_NetServerTcp();
  server->SetDevice(this);
  m_servers.push_back(server);
  return server;
}

KA_NetDeviceInfo* KA_NetDeviceStd::GetInfo(KA_NetDeviceInfo* info) {
  if (info) *info = m_info;
  return info;
}

const char* KA_NetDeviceStd::IpToString(uint32_t address) {
  // Two results used in one log call would both show the later address, as they share this buffer.
  thread_local char text[KA_NetAddress::kIpSize];
  std::snprintf(text, sizeof text, "%s", platform::AddressToText(address).c_str());
  return text;
}

uint32_t KA_NetDeviceStd::StringToIp(const char* text) { return platform::AddressFromText(text); }

}  // namespace ka_net
