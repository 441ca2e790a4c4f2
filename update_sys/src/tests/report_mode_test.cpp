// Report mode against the hand-driven report server: the bytes of the announcement and the chunk
// as the protocol defines them, the server's answers, the size limit, a slow reader, the trace
// file, the overall time limit and the "-rp:" line through the launcher's entry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>

#include "builtin_config.h"
#include "fixtures/report_test_server.h"
#include "ka_base.h"
#include "ka_md5.h"
#include "net_report.h"
#include "platform/clock.h"
#include "startup.h"
#include "tests/ka_scratch_folder.h"

namespace {

using ka_net::Frame;
using report_test::ReportServerSetup;
using report_test::ReportTestServer;
using update_test::Binary;
using update_test::Byte;
using update_test::Long;
using update_test::Text;
using update_test::U16;

const char kFox[] = "The quick brown fox jumps over the lazy dog";
const char kFoxMd5[] = "9e107d9d372bb6826bd81d3542a419d6";
const char kEmptyMd5[] = "d41d8cd98f00b204e9800998ecf8427e";

// A machine whose every field is known; Collect answers as told.
class KnownMachine : public ka_base::IKaSystemInfoImpl {
 public:
  explicit KnownMachine(bool readable) : m_readable(readable) {}
  bool Collect() override { return m_readable; }
  void GetInfo(ka_base::KaSystemInfoData& info) override {
    ka_base::kaCopyInfoText(info.osName, sizeof info.osName, "Debian GNU/Linux 12");
    ka_base::kaCopyInfoText(info.processorName, sizeof info.processorName, "Test Processor");
    info.processorMhz = 2400;
    info.physicalMemory = 16000;
    info.availableMemory = 8000;
    ka_base::kaCopyInfoText(info.locale, sizeof info.locale, "Chinese (PRC)");
    ka_base::kaCopyInfoText(info.computerName, sizeof info.computerName, "not sent");
    ka_base::kaCopyInfoText(info.userName, sizeof info.userName, "not sent");
    ka_base::kaCopyInfoText(info.displayAdapter, sizeof info.displayAdapter, "Test Adapter");
    ka_base::kaCopyInfoText(info.displayDriver, sizeof info.displayDriver, "testdrv");
    info.videoMemory = 512;
    info.freeVideoMemory = 77;
    ka_base::kaCopyInfoText(info.displayMode, sizeof info.displayMode, "[1920*1080][60][32]");
  }
  int GetDriveCount() override { return 0; }
  const char* GetDriveName(int) override { return ""; }
  uint32_t GetDriveType(int) override { return 0; }
  uint32_t GetDriveTotalSize(int) override { return 0; }
  uint32_t GetDriveFreeSize(int) override { return 0; }

 private:
  bool m_readable;
};

// The announcement's fields 8 to 17 for KnownMachine, written from the protocol's table.
std::string KnownMachineFields() {
  return Byte(1) + Text("Debian GNU/Linux 12") + Text("Test Processor") + Long(2400) + Long(16000) + Long(8000) +
         Text("Test Adapter") + Text("testdrv") + Long(512) + Text("[1920*1080][60][32]") + Text("Chinese (PRC)");
}

std::string Announcement(const std::string& md5, size_t size, const std::string& machine) {
  return U16(1001) + Text(md5) + Long(static_cast<int32_t>(size)) + Text("1.2.3") + Text("player") +
         Text("00-1A-2B-3C-4D-5E") + machine;
}

std::string Chunk(const std::string& data) { return U16(1002) + Binary(data); }

void WriteFile(const char* name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  return bytes;
}

std::string Md5Of(const std::string& bytes) {
  ka_base::KaMD5 md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Final();
  return md5.ToString().c_str();
}

// A clock at real time plus an offset the test moves.
std::atomic<uint32_t> g_clockOffset{0};
uint32_t OffsetClock() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) + g_clockOffset;
}

class ReportModeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ka_base::kaBaseInit(kReportConfig, nullptr, 0)); }
  void TearDown() override {
    ka_base::kaBaseRelease();
    platform::SetTestClock(nullptr);
  }

  ReportRequest Request(uint16_t port, bool trace = false) {
    ReportRequest request;
    request.address = "127.0.0.1";
    request.port = port;
    request.file = "report.bin";
    request.trace = trace;
    request.version = "1.2.3";
    request.account = "player";
    request.mac = "00-1A-2B-3C-4D-5E";
    return request;
  }
  // Runs one upload against the server and waits until the server has recorded all of it.
  bool Upload(ReportTestServer& server, CNetReport& report, bool trace = false) {
    const bool sent = SendReportFile(report, "-rp:tail", Request(server.Port(), trace));
    Finish(server);
    return sent;
  }
  bool Upload(ReportTestServer& server, bool trace = false) {
    bool sent = false;
    {
      CNetReport report(new KnownMachine(true));
      sent = SendReportFile(report, "-rp:tail", Request(server.Port(), trace));
    }
    Finish(server);
    return sent;
  }
  // The device deletes a closed session, and so closes its socket, on a tick after its close
  // time; then the server has seen everything.
  static void Finish(ReportTestServer& server) {
    for (int i = 0; i < 3; ++i) {
      ka_base::kaGetBase()->Tick();
      platform::SleepMs(2);
    }
    server.Stop();
  }

  ka_base::KaScratchFolder folder;
};

TEST_F(ReportModeTest, AcceptedFileIsAnnouncedAndSentInOneChunk) {
  WriteFile("report.bin", kFox);
  ReportTestServer server(ReportServerSetup{});
  server.Start();
  EXPECT_TRUE(Upload(server));

  ASSERT_EQ(server.Frames().size(), 2u);
  EXPECT_EQ(server.Frames()[0], Frame(0x40, 0, 0, Announcement(kFoxMd5, 43, KnownMachineFields())));
  EXPECT_EQ(server.Frames()[1], Frame(0x40, 0, 1, Chunk(kFox)));
  EXPECT_TRUE(server.SawClose());
  // Without the flag no trace is written.
  EXPECT_FALSE(std::filesystem::exists(kReportTraceFile));
}

// What travels for each answer and size: a refusal sends no chunk, the largest file one chunk, an
// empty file none (though accepted).
TEST_F(ReportModeTest, AnswersAndSizes) {
  struct Case {
    const char* name;
    uint8_t accepted;
    std::string data;
    bool chunk;
  };
  const Case cases[] = {
      {"refused", 0, kFox, false},
      {"largest", 1, Pattern(60000), true},
      {"empty", 1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("report.bin", c.data);
    ReportServerSetup setup;
    setup.accepted = c.accepted;
    ReportTestServer server(setup);
    server.Start();
    EXPECT_TRUE(Upload(server, true));
    ASSERT_EQ(server.Frames().size(), c.chunk ? 2u : 1u);
    EXPECT_EQ(server.Frames()[0], Frame(0x40, 0, 0, Announcement(Md5Of(c.data), c.data.size(), KnownMachineFields())));
    if (c.chunk) {
      EXPECT_EQ(server.Frames()[1], Frame(0x40, 0, 1, Chunk(c.data)));
    }
    const std::string trace = ka_base::KaScratchFolder::Read(kReportTraceFile);
    const std::string sent = c.accepted != 0 ? "Send file, size=" + std::to_string(c.data.size()) + "\n" : "";
    EXPECT_EQ(trace.substr(trace.find("  Cmd")), "  Cmd    : -rp:tail\n" + sent + "Send end\n");
  }
  EXPECT_EQ(Md5Of(""), kEmptyMd5);
}

// Files that cannot be uploaded are refused before any connection is made.
TEST_F(ReportModeTest, UnusableFilesAreRefusedBeforeConnecting) {
  struct Case {
    const char* name;
    bool exists;
    size_t size;
    std::string line;
  };
  const Case cases[] = {
      {"one byte too large", true, 60001, "file 'report.bin' size too bit\n"},
      {"missing", false, 0, "file 'report.bin' cannot found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("report.bin");
    if (c.exists) WriteFile("report.bin", Pattern(c.size));
    ReportTestServer server(ReportServerSetup{});
    server.Start();
    EXPECT_FALSE(Upload(server, true));
    EXPECT_EQ(server.Connections(), 0);
    const std::string trace = ka_base::KaScratchFolder::Read(kReportTraceFile);
    EXPECT_EQ(trace.substr(trace.find("  Cmd")), "  Cmd    : -rp:tail\n" + c.line);
  }
}

// A request made in code (not parsed from "-rp:") with a port outside 1 to 65535 is refused.
TEST_F(ReportModeTest, PortOutsideTheRangeIsRefused) {
  WriteFile("report.bin", kFox);
  for (int port : {0, 65536, -1}) {
    SCOPED_TRACE(port);
    ReportRequest request = Request(0, true);
    request.port = port;
    {
      CNetReport report(new KnownMachine(true));
      EXPECT_FALSE(SendReportFile(report, "-rp:tail", request));
    }
    const std::string trace = ka_base::KaScratchFolder::Read(kReportTraceFile);
    EXPECT_EQ(trace.substr(trace.find("  Cmd")),
              "  Cmd    : -rp:tail\ncannot connect '127.0.0.1:" + std::to_string(port) + "'\n");
  }
}

TEST_F(ReportModeTest, ReplyWithAnotherIdIsASendError) {
  WriteFile("report.bin", kFox);
  ReportServerSetup setup;
  setup.replyId = 1002;
  ReportTestServer server(setup);
  server.Start();
  EXPECT_FALSE(Upload(server, true));
  EXPECT_EQ(server.Frames().size(), 1u);
  const std::string trace = ka_base::KaScratchFolder::Read(kReportTraceFile);
  EXPECT_EQ(trace.substr(trace.size() - 11), "send error\n");
}

TEST_F(ReportModeTest, MachineWithoutInformationSendsOnlyTheFlag) {
  WriteFile("report.bin", kFox);
  ReportTestServer server(ReportServerSetup{});
  server.Start();
  {
    CNetReport report(new KnownMachine(false));
    EXPECT_TRUE(Upload(server, report));
  }
  ASSERT_EQ(server.Frames().size(), 2u);
  EXPECT_EQ(server.Frames()[0], Frame(0x40, 0, 0, Announcement(kFoxMd5, 43, Byte(0))));
}

// A report whose session has a socket send buffer of the smallest size, so most of the chunk
// waits in the session's send ring while the server reads it a little at a time.
class SlowLinkReport : public CNetReport {
 public:
  SlowLinkReport() : CNetReport(new KnownMachine(true)) {}
  void OnConnect(ka_net::KA_NetClient* client, int32_t result) override {
    if (result == 0) client->SetBufferSize(0, 1);
    CNetReport::OnConnect(client, result);
  }
};

TEST_F(ReportModeTest, SlowReaderStillReceivesTheWholeChunk) {
  const std::string data = Pattern(60000);
  WriteFile("report.bin", data);
  ReportServerSetup setup;
  setup.readPiece = 256;
  ReportTestServer server(setup);
  server.Start();
  {
    SlowLinkReport report;
    EXPECT_TRUE(Upload(server, report));
  }
  ASSERT_EQ(server.Frames().size(), 2u);
  EXPECT_EQ(server.Frames()[1], Frame(0x40, 0, 1, Chunk(data)));
}

TEST_F(ReportModeTest, TraceFlagWritesTheRequestAndStepsOtherwiseNothingIsTouched) {
  WriteFile("report.bin", kFox);
  WriteFile(kReportTraceFile, "an older trace that is longer than the new one will be, and then some more\n");
  {
    ReportTestServer server(ReportServerSetup{});
    server.Start();
    EXPECT_TRUE(Upload(server, true));
    const std::string expected = "Start\n  IP     : 127.0.0.1\n  Port   : " + std::to_string(server.Port()) +
                                 "\n  File   : report.bin\n  Version: 1.2.3\n  Account: player\n"
                                 "  MacAddr: 00-1A-2B-3C-4D-5E\n  Cmd    : -rp:tail\nSend file, size=43\nSend end\n";
    EXPECT_EQ(ka_base::KaScratchFolder::Read(kReportTraceFile), expected);
  }
  WriteFile(kReportTraceFile, "kept");
  ReportTestServer server(ReportServerSetup{});
  server.Start();
  EXPECT_TRUE(Upload(server, false));
  EXPECT_EQ(ka_base::KaScratchFolder::Read(kReportTraceFile), "kept");
}

// The server never answers; the clock moves while it keeps silent. Under the upload's limit the
// report keeps waiting (and a late answer still counts); past it, the wait ends as a send error
// long before the network library's own limits.
TEST_F(ReportModeTest, SilentServerEndsTheUploadAtTheOverallTimeLimit) {
  static const platform::TestClock clock = {&OffsetClock, nullptr};
  platform::SetTestClock(&clock);
  WriteFile("report.bin", kFox);
  struct Case {
    uint32_t silence;
    bool replies;
    bool sent;
  };
  const Case cases[] = {{ka_settings::kReportTimeLimitMs - 1000, true, true},
                        {ka_settings::kReportTimeLimitMs + 1000, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.silence);
    ReportServerSetup setup;
    setup.replies = c.replies;
    setup.onAnnouncement = [&] { g_clockOffset += c.silence; };
    ReportTestServer server(setup);
    server.Start();
    EXPECT_EQ(Upload(server, true), c.sent);
    const std::string trace = ka_base::KaScratchFolder::Read(kReportTraceFile);
    EXPECT_EQ(trace.substr(trace.rfind('\n', trace.size() - 2) + 1), c.sent ? "Send end\n" : "send error\n");
  }
}

// The launcher's entry with "-rp:": a well-formed line uploads (with this machine's information)
// and ends with 0; a malformed one ends with 0 at once.
TEST(ReportModeEntry, ReportLineRunsTheUploadAndAMalformedOneEndsAtOnce) {
  ka_base::KaScratchFolder folder;
  WriteFile("report.bin", kFox);
  {
    ReportTestServer server(ReportServerSetup{});
    server.Start();
    const std::string line =
        "/x -rp:127.0.0.1:" + std::to_string(server.Port()) + ":\"report.bin\"d:1.2.3:player:00-1A-2B-3C-4D-5E";
    EXPECT_EQ(WinMain(line), 0);
    server.Stop();
    ASSERT_EQ(server.Frames().size(), 2u);
    const std::string head = Announcement(kFoxMd5, 43, Byte(1));
    EXPECT_EQ(server.Frames()[0][0], '\x40');
    EXPECT_EQ(server.Frames()[0].substr(7, head.size()), head);
    EXPECT_EQ(server.Frames()[1], Frame(0x40, 0, 1, Chunk(kFox)));
    const std::string trace = ka_base::KaScratchFolder::Read(kReportTraceFile);
    EXPECT_EQ(trace.substr(trace.size() - 9), "Send end\n");
  }
  std::filesystem::remove(kReportTraceFile);
  ReportTestServer server(ReportServerSetup{});
  server.Start();
  // The MAC field is missing.
  EXPECT_EQ(WinMain("-rp:127.0.0.1:" + std::to_string(server.Port()) + ":\"report.bin\"d:1.2.3:player"), 0);
  server.Stop();
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_FALSE(std::filesystem::exists(kReportTraceFile));
}

}  // namespace
