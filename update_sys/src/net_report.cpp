#include "net_report.h"

#include <cstdarg>

#include "ka_archive.h"
#include "ka_assert.h"
#include "ka_base.h"
#include "ka_engine.h"
#include "ka_file.h"
#include "ka_file_system_ref.h"
#include "ka_md5.h"
#include "ka_net_client_tcp.h"
#include "ka_net_device.h"
#include "ka_settings.h"
#include "ka_time.h"

namespace {

// The pause between two ticks of a wait.
constexpr uint32_t kPollMs = 50;
// Sends of the chunk that may find the send ring full before the upload gives up.
constexpr int kChunkRetries = 5;

bool WriteU16(ka_base::KaMemPacket& packet, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  return packet.WriteBytes(bytes, 2);
}

bool ReadU16(ka_base::KaMemPacket& packet, uint16_t& value) {
  uint8_t bytes[2];
  if (!packet.ReadBytes(bytes, 2)) return false;
  value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  return true;
}

void TickBase() { ka_base::kaGetBase()->Tick(); }

}  // namespace

CNetReport::CNetReport() : m_packet(ka_base::KaMemPacket::kMaxBytes, ka_base::KaMemPacket::kMaxBits) {}

CNetReport::CNetReport(ka_base::IKaSystemInfoImpl* provider)
    : m_systemInfo(provider), m_packet(ka_base::KaMemPacket::kMaxBytes, ka_base::KaMemPacket::kMaxBits) {}

CNetReport::~CNetReport() {
  CloseSession();
  if (m_trace != nullptr) std::fclose(m_trace);
}

void CNetReport::OnConnect(ka_net::KA_NetClient*, int32_t result) {
  m_event = true;
  m_connected = result == ka_net::kNetConnectOk;
  // A failed attempt has closed the session, and the device deletes it: it must not be closed
  // again later.
  if (!m_connected) mpClient = nullptr;
}

void CNetReport::OnReceive(ka_net::KA_NetClient*, ka_base::KaMemPacket* packet) {
  m_event = true;
  uint16_t id = 0;
  uint8_t accepted = 0;
  if (!ReadU16(*packet, id) || id != kReportAnnounceId || !packet->ReadByte(accepted)) {
    m_error = true;
    return;
  }
  m_accepted = accepted != 0;
}

void CNetReport::OnClose(ka_net::KA_NetClient*, int32_t) {
  m_event = true;
  mpClient = nullptr;
  m_error = true;
}

void CNetReport::Trace(const char* format, ...) {
  if (m_trace == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(m_trace, format, arguments);
  va_end(arguments);
}

void CNetReport::StartTrace(const char* tail, const ReportRequest& request) {
  m_trace = std::fopen(kReportTraceFile, "wt");
  Trace("Start\n");
  Trace("  IP     : %s\n", request.address.c_str());
  Trace("  Port   : %d\n", request.port);
  Trace("  File   : %s\n", request.file.c_str());
  Trace("  Version: %s\n", request.version.c_str());
  Trace("  Account: %s\n", request.account.c_str());
  Trace("  MacAddr: %s\n", request.mac.c_str());
  Trace("  Cmd    : %s\n", tail != nullptr ? tail : "");
}

bool CNetReport::ReadFile(const char* path, std::vector<uint8_t>& data) {
  ka_base::KaFileSystemRef files;
  ka_base::KaArchive* archive =
      files.Get() != nullptr ? files.Get()->OpenArchive(path, 0, nullptr) : nullptr;
  if (archive == nullptr) {
    Trace("file '%s' cannot found\n", path);
    return false;
  }
  const int32_t length = archive->GetLength();
  bool read = false;
  if (length < 0) {
    Trace("file '%s' cannot found\n", path);
  } else if (length > kReportMaxFileBytes) {
    Trace("file '%s' size too bit\n", path);
  } else {
    data.resize(static_cast<size_t>(length));
    // A file cut while it is read arrives short: it cannot be announced with its size.
    read = length == 0 || archive->Serialize(data.data(), length) == length;
    if (!read) Trace("file '%s' cannot found\n", path);
  }
  files.Get()->ReleaseArchive(archive);
  return read;
}

bool CNetReport::StartSession(const ReportRequest& request) {
  if (m_device == nullptr) {
    if (ka_base::KaEngineList* engines = ka_base::kaGetBase()->GetEngineList())
      m_device = dynamic_cast<ka_net::KA_NetDevice*>(ka_base::FindEngine(*engines, "net"));
    if (m_device == nullptr) {
      Trace("net engine error\n");
      return false;
    }
  }
  KA_ASSERT(mpClient == nullptr);
  mpClient = m_device->CreateClient(ka_net::kNetTypeTcp);
  if (mpClient == nullptr) {
    Trace("cannot create net client\n");
    return false;
  }
  if (!mpClient->Bind(nullptr, 0, this)) {
    Trace("cannot init net client\n");
    return false;
  }
  mpClient->SetCompress(false, true);
  if (request.port < 1 || request.port > 65535 || !mpClient->Connect(request.address.c_str(), request.port)) {
    Trace("cannot connect '%s:%d'\n", request.address.c_str(), request.port);
    return false;
  }
  return true;
}

bool CNetReport::TimeIsUp() const { return ka_base::kaMilliCounter() - m_started >= ka_settings::kReportTimeLimitMs; }

bool CNetReport::WaitEvent() {
  while (true) {
    TickBase();
    if (m_event) return true;
    if (TimeIsUp()) return false;
    ka_base::kaSleep(kPollMs);
  }
}

bool CNetReport::Announce(const ReportRequest& request, const std::vector<uint8_t>& data) {
  ka_base::KaMD5 md5;
  md5.Update(data.data(), data.size());
  md5.Final();
  char digest[33];
  md5.ToHex(digest, sizeof digest);

  ka_base::KaMemPacket& p = m_packet;
  p.BeginWrite();
  WriteU16(p, kReportAnnounceId);
  p.WriteString(digest);
  p.WriteLong(static_cast<int32_t>(data.size()));
  p.WriteString(request.version.c_str());
  p.WriteString(request.account.c_str());
  p.WriteString(request.mac.c_str());
  const bool known = m_systemInfo.Refresh();
  p.WriteByte(known ? 1 : 0);
  if (known) {
    const ka_base::KaSystemInfoData& info = m_systemInfo.GetInfo();
    p.WriteString(info.osName);
    p.WriteString(info.processorName);
    p.WriteLong(static_cast<int32_t>(info.processorMhz));
    p.WriteLong(static_cast<int32_t>(info.physicalMemory));
    p.WriteLong(static_cast<int32_t>(info.availableMemory));
    p.WriteString(info.displayAdapter);
    p.WriteString(info.displayDriver);
    p.WriteLong(static_cast<int32_t>(info.videoMemory));
    p.WriteString(info.displayMode);
    p.WriteString(info.locale);
  }
  return !p.HasError() && mpClient != nullptr && mpClient->SendPacket(&p);
}

bool CNetReport::SendChunk(const std::vector<uint8_t>& data) {
  m_packet.BeginWrite();
  WriteU16(m_packet, kReportChunkId);
  m_packet.WriteBinary(data.data(), static_cast<int32_t>(data.size()));
  if (m_packet.HasError()) return false;
  for (int retries = 0; mpClient != nullptr; ++retries) {
    if (mpClient->SendPacket(&m_packet)) return true;
    if (retries == kChunkRetries) return false;
    TickBase();
    ka_base::kaSleep(kPollMs);
  }
  return false;
}

bool CNetReport::DrainSession() {
  while (true) {
    // Ended by the server before everything left.
    if (mpClient == nullptr) return false;
    auto* session = dynamic_cast<ka_net::KA_NetClientTcp*>(mpClient);
    if (session == nullptr || session->GetQueuedBytes() == 0) return true;
    if (TimeIsUp()) return false;
    TickBase();
    ka_base::kaSleep(kPollMs);
  }
}

void CNetReport::CloseSession() {
  if (mpClient != nullptr) mpClient->Close(0);
  mpClient = nullptr;
}

bool SendReportFile(CNetReport& report, const char* tail, const ReportRequest& request) {
  report.m_started = ka_base::kaMilliCounter();
  if (request.trace) report.StartTrace(tail, request);

  std::vector<uint8_t> data;
  if (!report.ReadFile(request.file.c_str(), data)) return false;
  if (!report.StartSession(request)) return false;

  report.m_event = false;
  report.m_connected = false;
  if (!report.WaitEvent() || !report.m_connected) {
    report.Trace("cannot connect remote\n");
    return false;
  }
  if (!report.Announce(request, data)) return false;

  report.m_error = false;
  report.m_accepted = false;
  report.m_event = false;
  if (!report.WaitEvent() || report.m_error) {
    report.Trace("send error\n");
    return false;
  }
  if (report.m_accepted) {
    report.Trace("Send file, size=%d\n", static_cast<int>(data.size()));
    if (!data.empty() && !report.SendChunk(data)) return false;
  }
  // A slow link may still hold part of the chunk in the session's send ring: the session closes
  // once it is empty, not after a fixed pause that would cut the file short.
  if (report.mpClient != nullptr && !report.DrainSession()) {
    report.Trace("send error\n");
    return false;
  }
  report.CloseSession();
  report.Trace("Send end\n");
  if (report.m_trace != nullptr) std::fclose(report.m_trace);
  report.m_trace = nullptr;
  return true;
}
