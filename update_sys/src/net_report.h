// Report mode's upload: CNetReport is the notify object of the one network session that carries a
// file to a report server, and SendReportFile runs the whole exchange on the calling thread,
// ticking the base (and so the network device) while it waits.
//
// Report-upload protocol, each message one data packet (little-endian; a string is a u16 length
// counting its NUL, the characters and the NUL; binary is a u16 length and the bytes):
//   announcement  u16 1001, string MD5 (32 lower-case hex digits), u32 size, string version,
//                 string account, string MAC, u8 1 or 0, and after a 1: string OS, string
//                 processor, u32 MHz, u32 total MB, u32 available MB, string adapter, string
//                 driver, u32 video MB, string display mode, string locale
//   reply         u16 1001, u8 accepted (non-zero: send the file)
//   chunk         u16 1002, binary file data (the whole file, at most 60,000 bytes; an empty
//                 file sends none)
// The frames' scrambling is the network library's and is no encryption: whoever sees the
// connection can read the file.
//
// Contract:
//  - One CNetReport serves one SendReportFile; it lives on the caller's stack while the base runs.
//    The device owns the session: the report only closes it and forgets it.
//  - Everything runs on the thread that ticks the base; nothing is locked.
//  - Every wait of the upload lies within one overall time limit (ka_settings::kReportTimeLimitMs)
//    counted on the engine's millisecond counter from the start of SendReportFile.
//  - With the trace asked for, "ucv2_log.txt" in the current directory is overwritten with the
//    request and one line for each step that failed; without it the file is not touched.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ka_mem_packet.h"
#include "ka_net_client.h"
#include "ka_system_info.h"
#include "report_request.h"

namespace ka_net {
class KA_NetDevice;
}

// The file size a report can carry: one chunk.
inline constexpr int32_t kReportMaxFileBytes = 60000;
// The message ids of the report-upload protocol.
inline constexpr uint16_t kReportAnnounceId = 1001;
inline constexpr uint16_t kReportChunkId = 1002;
// The trace file's name, relative to the current directory.
inline constexpr const char kReportTraceFile[] = "ucv2_log.txt";

class CNetReport : public ka_net::KA_NetClientNotify {
 public:
  // With this machine's system information.
  CNetReport();
  // With the system information of provider (owned; null: the information cannot be read).
  explicit CNetReport(ka_base::IKaSystemInfoImpl* provider);
  // Closes the session if there still is one, and the trace file if it is open.
  ~CNetReport() override;
  CNetReport(const CNetReport&) = delete;
  CNetReport& operator=(const CNetReport&) = delete;

  // The connect attempt ended; only result 0 counts as connected. After any other result the
  // session has closed itself and is forgotten.
  void OnConnect(ka_net::KA_NetClient* client, int32_t result) override;
  // The server's reply: id 1001 and the accepted byte; anything else sets the error flag.
  void OnReceive(ka_net::KA_NetClient* client, ka_base::KaMemPacket* packet) override;
  // The session ended: it is forgotten and the error flag set.
  void OnClose(ka_net::KA_NetClient* client, int32_t reason) override;

 private:
  friend bool SendReportFile(CNetReport& report, const char* tail, const ReportRequest& request);

  // Writes a line to the trace file when it is open.
  void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Opens the trace file and writes the request into it.
  void StartTrace(const char* tail, const ReportRequest& request);
  // Reads the whole file once into data; false (traced) when it cannot be read or is too large.
  bool ReadFile(const char* path, std::vector<uint8_t>& data);
  // Finds the device, makes the session, binds it and starts the connect; false when traced.
  bool StartSession(const ReportRequest& request);
  // Ticks the base, sleeping between ticks, until a notification set the event flag (every one
  // does, an end of the session or a malformed reply too) or the upload's time is up. True on
  // the event.
  bool WaitEvent();
  // Gathers the system information, builds the announcement and sends it; false when it could
  // not be sent.
  bool Announce(const ReportRequest& request, const std::vector<uint8_t>& data);
  // Sends the file as one chunk, retrying a full send ring a few times; false when it failed.
  bool SendChunk(const std::vector<uint8_t>& data);
  // Ticks until every queued byte of the session has left or the time is up; true when empty.
  bool DrainSession();
  // Whether the upload's overall time is up.
  bool TimeIsUp() const;
  void CloseSession();

  ka_net::KA_NetDevice* m_device = nullptr;
  ka_net::KA_NetClient* mpClient = nullptr;
  bool m_event = false;
  bool m_connected = false;
  bool m_error = false;
  bool m_accepted = false;
  std::FILE* m_trace = nullptr;
  uint32_t m_started = 0;
  ka_base::KaSystemInfo m_systemInfo;
  ka_base::KaMemPacket m_packet;
};

// Uploads request.file to request.address:request.port: announces it, and sends it when the server
// accepts. True when the exchange ran to its end, also when the server refused the file; false on
// any failure (traced when the trace is on, see above). tail is the command-line tail, traced
// only. The base must be running with the network engine "net".
bool SendReportFile(CNetReport& report, const char* tail, const ReportRequest& request);
