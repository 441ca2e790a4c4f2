// The test servers against a framed client of the network library that sends the client's
// messages byte by byte and takes the servers' replies apart by hand: the list reply, the login
// and file list, a plain file in pieces, a pack through the pack sub-protocol, and messages out
// of order. The expected digests are worked out here from the files' contents, not taken from
// the servers' own model.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ka_compress.h"
#include "ka_md5.h"
#include "ka_net_client.h"
#include "ka_net_device_std.h"
#include "pack.h"
#include "pack_manager.h"
#include "platform/sleep.h"
#include "served_game.h"
#include "test_servers.h"
#include "tests/ka_scratch_folder.h"
#include "wire_bytes.h"

namespace update_test {
namespace {

using ka_base::KaMemPacket;

// The result is the 16 raw digest bytes, which may include zeros, so the length is passed to the
// string constructor. Callers that need digest text wrap it in Hex.
std::string Md5(const std::string& bytes) {
  ka_base::KaMD5 md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Final();
  return std::string(reinterpret_cast<const char*>(md5.GetDigest()), 16);
}

// The size is the expected unpacked length and serves as the output limit. A failed unpack gives
// "!", which matches none of the contents compared here, so the caller's EXPECT_EQ fails. A
// shorter result is cut to its real length.
std::string Inflate(const std::string& packed, size_t size) {
  std::string out(size, '\0');
  uint32_t length = static_cast<uint32_t>(size);
  if (!ka_base::kaUncompressZlib(packed.data(), static_cast<uint32_t>(packed.size()), out.data(), &length)) return "!";
  out.resize(length);
  return out;
}

// A session of the network library driven by this thread, recording what arrives.
class RawClient : public ka_net::KA_NetClientNotify {
 public:
  RawClient() {
    char error[128] = {};
    EXPECT_TRUE(m_device.Startup(nullptr, error, sizeof error)) << error;
  }
  ~RawClient() override { m_device.Shutdown(); }

  // m_result starts at -1, so the pump waits until OnConnect stores a result of 0 or more; only 0
  // counts as connected.
  bool Connect(uint16_t port) {
    m_link = m_device.CreateClient(ka_net::kNetTypeTcp);
    m_link->SetCompress(false, true);
    if (!m_link->Bind(nullptr, 0, this) || !m_link->Connect("127.0.0.1", port)) return false;
    return PumpUntil([this] { return m_result >= 0; }) && m_result == 0;
  }
  // ASSERT_TRUE needs a void function and leaves only Send when it fails: the calling test is
  // marked failed but goes on to its next line.
  void Send(const std::string& bytes) {
    KaMemPacket packet(KaMemPacket::kMaxBytes, 0);
    packet.BeginWrite();
    packet.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(m_link->SendPacket(&packet));
  }
  // The next message from the server; empty when none came (or the server closed).
  std::string Next() {
    // The queue is looked at again after the wait, so messages that arrived before a close are
    // still handed out, in order. On an empty result, tests that read Next()[0] get a zero
    // character, which fails their comparison with 100.
    if (!PumpUntil([this] { return !m_received.empty() || m_closed; }) || m_received.empty()) return {};
    std::string message = m_received.front();
    m_received.pop_front();
    return message;
  }
  // Looks only at the close flag; messages not yet taken stay in m_received.
  bool SeesClose() { return PumpUntil([this] { return m_closed; }); }

  void OnConnect(ka_net::KA_NetClient*, int32_t result) override { m_result = result; }
  void OnReceive(ka_net::KA_NetClient*, KaMemPacket* packet) override {
    // The bytes are copied into a string of their own, so a queued message does not depend on the
    // packet after the callback returns.
    m_received.emplace_back(reinterpret_cast<const char*>(packet->GetBytes()),
                            static_cast<size_t>(packet->GetByteLength()));
  }
  void OnClose(ka_net::KA_NetClient*, int32_t) override { m_closed = true; }

 private:
  // Loopback answers within milliseconds; the bound only keeps a broken test from hanging.
  template <class Done>
  bool PumpUntil(Done done) {
    // The condition is tested before the first Tick, so a message already queued costs no wait. If
    // it never holds, the loop gives up after 5000 sleeps of 1 ms, at least five seconds.
    for (int i = 0; i < 5000 && !done(); ++i) {
      m_device.Tick(0);
      platform::SleepMs(1);
    }
    // Asked once more because the last Tick may have fulfilled it just as the count ran out.
    return done();
  }

  ka_net::KA_NetDeviceStd m_device;
  ka_net::KA_NetClient* m_link = nullptr;
  int32_t m_result = -1;
  bool m_closed = false;
  std::deque<std::string> m_received;
};

const std::string kPlain = "plain file content, long enough to be cut into several pieces";
// 3004 bytes, nearly all the same: the content packs well, yet its stream still exceeds the
// 10-byte pieces of the piece test.
const std::string kDeep = std::string(3000, 'q') + "deep";
const std::vector<std::pair<std::string, std::string>> kEntries = {{"map\\a.dat", "entry a"}, {"z.txt", "entry z"}};

// The messages of a login, as the client sends them.
const std::string kHello = Byte(120) + Long(100);
// The update server's log joins these texts with "|", so the empty last one shows as a trailing
// "|" in the expected login line.
const std::string kLogin = Byte(125) + Long(106) + Text("chs") + Text("cn") + Text("everyone") +
                           Text("d41d8cd98f00b204e9800998ecf8427e") + Text("");
const std::string kListRequest = Byte(121);

class ServerProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("served/sub");
    std::ofstream("served/a.txt", std::ios::binary) << kPlain;
    std::ofstream("served/sub/deep.bin", std::ios::binary) << kDeep;
    CPackManager packs;
    packs.RegisterDefaults();
    ASSERT_TRUE(packs.CreatePack("served/data.kap", false, 0));
    CPack* pack = packs.FindPack("served/data.kap");
    for (const auto& [name, content] : kEntries) {
      // The 3 and the 1234 come back in the entry records that PackComesEntryByEntry expects, so a
      // change here must be made there too.
      ASSERT_TRUE(pack->AddFileData(name, content.data(), static_cast<uint32_t>(content.size()),
                                    packs.GetCompress(3, 0), 1234, false));
    }
    pack->SetContentVersions("1.0", "7");
    // The same 100 and 300 appear in PackDigest(true) and in the pack header reply; all three
    // places must agree.
    pack->SetTimeRange(100, 300);
    ASSERT_TRUE(packs.ClosePack("served/data.kap"));
    ASSERT_TRUE(game.Load("served"));
  }

  // Tests fill in setup before this call, since the servers are built from it here.
  void StartServers() {
    servers = std::make_unique<TestServers>(game, setup);
    ASSERT_TRUE(servers->Start());
  }
  // The update server after a login and the file list.
  void LogIn() {
    // The three messages go out without waiting for a reply in between, so the first Next() after
    // LogIn is the file list, or the error text sent in its place.
    ASSERT_TRUE(client.Connect(servers->UpdatePort()));
    client.Send(kHello);
    client.Send(kLogin);
    client.Send(kListRequest);
  }
  // The log is read only after the servers have stopped. For a normal login its first four lines
  // are accept, hello, login and list, which is why some tests compare from begin() + 4.
  std::vector<std::string> StopAndLog() {
    servers->Stop();
    return servers->Update()->Log();
  }

  // The full pack digest worked out from the entries' contents and the time range.
  static std::string PackDigest(bool full) {
    // Joins the raw content digests in kEntries order, without the entry names, and digests the
    // result. The list server's version digest uses the form without the time range, the file list
    // the full form.
    std::string bytes;
    for (const auto& entry : kEntries) bytes += Md5(entry.second);
    return Md5(full ? bytes + Long(100) + Long(300) : bytes);
  }

  // Members are destroyed in reverse order: the client goes first, then the servers, and only then
  // the setup, the game they were built on and the folder.
  ka_base::KaScratchFolder folder;
  ServedGame game;
  TestServersSetup setup;
  std::unique_ptr<TestServers> servers;
  RawClient client;
};

TEST_F(ServerProtocolTest, ListServerAnswersTheServerListWithTheVersionDigest) {
  setup.list.servers = {{"10.0.0.5", 7001, 3}, {"10.0.0.6", 7002, 1}};
  StartServers();
  ASSERT_TRUE(client.Connect(servers->ListPort()));
  client.Send(Byte(11) + Byte(1));
  // The version digest covers the hex digests of the three files joined in the order in which the
  // reply names them: a.txt, data.kap, sub\deep.bin. The pack takes part with its short digest.
  const std::string digestText = Hex(Md5(Hex(Md5(kPlain)) + Hex(PackDigest(false)) + Hex(Md5(kDeep))));
  EXPECT_EQ(Hex(client.Next()), Hex(Byte(11) + Byte(2) + Text("10.0.0.5") + U16(7001) + Byte(3) + Text("10.0.0.6") +
                                    U16(7002) + Byte(1) + Text(digestText) + Byte(3) + Text("a.txt") +
                                    Text("data.kap") + Text("sub\\deep.bin")));
  servers->Stop();
  EXPECT_EQ(servers->List()->Log(), (std::vector<std::string>{"accept", "request"}));
}

TEST_F(ServerProtocolTest, ListServerOtherReplies) {
  struct Case {
    ListReply reply;
    uint8_t flag;
    std::string expected;
  };
  const Case cases[] = {
      {ListReply::kWebPage, 1, Byte(2) + Byte(1) + Text("http://127.0.0.1/notice.html")},
      {ListReply::kWebPage, 0, Byte(2) + Byte(0)},
      {ListReply::kMaintenance, 1, Byte(13) + Byte(1)},
      {ListReply::kOtherType, 1, Byte(5) + Byte(1)},
  };
  for (const Case& c : cases) {
    setup.list.reply = c.reply;
    setup.list.flag = c.flag;
    // The reply is built directly, with no connection or running server. A web page reply carries
    // its address only with flag 1; with flag 0 it ends after the flag.
    ListTestServer list(game, setup.list);
    EXPECT_EQ(Hex(list.Reply()), Hex(c.expected));
  }
  // No update server: nothing follows the count.
  setup.list = ListServerBehaviour();
  EXPECT_EQ(Hex(ListTestServer(game, setup.list).Reply()), Hex(Byte(11) + Byte(0)));
}

TEST_F(ServerProtocolTest, LoginGivesTheFileListInParts) {
  setup.update.listPart = 2;
  StartServers();
  LogIn();
  const std::string a = Long(1) + Long(static_cast<int32_t>(kPlain.size())) + Text("a.txt") + Binary(Md5(kPlain));
  int32_t packSize = 0;
  // A pack is listed with the sum of its entries' packed sizes, not the size of the pack file.
  for (const ServedEntry& entry : game.Find("data.kap")->entries) packSize += static_cast<int32_t>(entry.info.SizeInPack);
  const std::string pack = Long(2) + Long(packSize) + Text("data.kap") + Binary(PackDigest(true));
  const std::string deep =
      Long(1) + Long(static_cast<int32_t>(kDeep.size())) + Text("sub\\deep.bin") + Binary(Md5(kDeep));
  // With two files to a part, three files make parts of 2 and 1. The closing Long is 1 while
  // another part follows and 0 in the last.
  EXPECT_EQ(Hex(client.Next()), Hex(Byte(100) + Long(2) + a + pack + Long(1)));
  EXPECT_EQ(Hex(client.Next()), Hex(Byte(100) + Long(1) + deep + Long(0)));
  client.Send(Byte(124));
  EXPECT_TRUE(client.SeesClose());
  EXPECT_EQ(StopAndLog(), (std::vector<std::string>{"accept", "hello 100",
                                                    "login 106 chs|cn|everyone|d41d8cd98f00b204e9800998ecf8427e|",
                                                    "list", "done", "closed"}));
}

TEST_F(ServerProtocolTest, PlainFileComesInPiecesOfOneZlibStream) {
  setup.update.pieceSize = 10;
  StartServers();
  LogIn();
  ASSERT_EQ(client.Next()[0], 100);
  client.Send(Byte(122) + Text("sub\\deep.bin"));
  EXPECT_EQ(client.Next(), Byte(101));
  client.Send(Byte(123));
  std::string stream;
  std::string message;
  int pieces = 0;
  // Stops at the first message that is not a 102 piece, or at an empty one when nothing came. That
  // message must then be the 103 with the unpacked size, 3004.
  for (message = client.Next(); !message.empty() && message[0] == 102; message = client.Next(), ++pieces) {
    WireReader in(message);
    in.Byte();
    const std::string piece = in.Binary();
    ASSERT_TRUE(in.AtEnd());
    EXPECT_LE(piece.size(), 10u);
    stream += piece;
  }
  EXPECT_GT(pieces, 1);
  EXPECT_EQ(Hex(message), Hex(Byte(103) + Long(static_cast<int32_t>(kDeep.size()))));
  EXPECT_EQ(Inflate(stream, kDeep.size()), kDeep);
  // A name the server does not have: 104 with a size of 0.
  client.Send(Byte(122) + Text("nothing.here"));
  EXPECT_EQ(Hex(client.Next()), Hex(Byte(104) + Long(0)));
  const std::vector<std::string> log = StopAndLog();
  // A probe is logged as the hex of the client's answer: 123 is 7b, and the pack test's 123 and
  // 127 are 7b7f.
  EXPECT_EQ(std::vector<std::string>(log.begin() + 4, log.end()),
            (std::vector<std::string>{"file sub\\deep.bin", "probe 7b", "file nothing.here"}));
}

// Inside a pack, each client message starts with 123 and each reply with 102, followed by an inner
// command that reuses the outer numbers: 121 asks for the list, 122 for an entry, 124 ends. The
// end is answered by a bare 103 outside the wrapping.
TEST_F(ServerProtocolTest, PackComesEntryByEntry) {
  StartServers();
  LogIn();
  ASSERT_EQ(client.Next()[0], 100);
  client.Send(Byte(122) + Text("data.kap"));
  EXPECT_EQ(client.Next(), Byte(101));
  client.Send(Byte(123) + Byte(127));
  EXPECT_EQ(Hex(client.Next()), Hex(Byte(102) + Byte(108) + Text("1.0") + Text("7") + Long(100) + Long(300)));
  client.Send(Byte(123) + Byte(121));
  std::string records;
  // Order, offsets and packed sizes depend on how the pack was written, so they come from the
  // loaded game; the digest is worked out from the content.
  for (const ServedEntry& entry : game.Find("data.kap")->entries) {
    const FileInfo& info = entry.info;
    EXPECT_EQ(info.OriginSize, entry.content.size());
    records += Text(info.Name) + Long(static_cast<int32_t>(info.Offset)) + Long(static_cast<int32_t>(info.SizeInPack)) +
               Long(static_cast<int32_t>(info.OriginSize)) + Long(3) + Long(0) + Long(1234) +
               Binary(Md5(entry.content));
  }
  EXPECT_EQ(Hex(client.Next()), Hex(Byte(102) + Byte(100) + Long(2) + records + Long(0)));
  client.Send(Byte(123) + Byte(122) + Text("z.txt"));
  const std::string piece = client.Next();
  // Has to be fatal: substr(2) below throws when the message is shorter than two bytes.
  ASSERT_EQ(piece.substr(0, 2), Byte(102) + Byte(102));
  const std::string body = piece.substr(2);
  WireReader in(body);
  EXPECT_EQ(Inflate(in.Binary(), 7), "entry z");
  EXPECT_EQ(client.Next(), Byte(102) + Byte(103));
  client.Send(Byte(123) + Byte(122) + Text("not in the pack"));
  EXPECT_EQ(client.Next(), Byte(102) + Byte(104));
  client.Send(Byte(123) + Byte(124));
  EXPECT_EQ(client.Next(), Byte(103));
  client.Send(Byte(124));
  EXPECT_TRUE(client.SeesClose());
  const std::vector<std::string> log = StopAndLog();
  EXPECT_EQ(std::vector<std::string>(log.begin() + 4, log.end()),
            (std::vector<std::string>{"file data.kap", "probe 7b7f", "header", "entry z.txt", "entry not in the pack",
                                      "entries done", "done", "closed"}));
}

// 79 is the hex of 121, the list request sent too early. In the last case 123 with 127 is the
// answer for a pack, while a.txt is a plain file and takes a bare 123.
TEST_F(ServerProtocolTest, MessagesOutOfOrderAreViolations) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{Byte(121)}, "violation expected 120: 79"},
      {{kHello, kListRequest}, "violation expected 125: 79"},
      {{kHello, kLogin, kListRequest, Byte(122) + Text("a.txt"), Byte(123) + Byte(127)},
       "violation expected the answer to 101: 7b7f"},
  };
  for (const auto& [messages, violation] : cases) {
    // Each case needs fresh servers and a fresh client, as a violation ends the connection.
    servers = std::make_unique<TestServers>(game, setup);
    ASSERT_TRUE(servers->Start());
    RawClient raw;
    ASSERT_TRUE(raw.Connect(servers->UpdatePort()));
    for (const std::string& message : messages) raw.Send(message);
    EXPECT_TRUE(raw.SeesClose());
    const std::vector<std::string> log = StopAndLog();
    // "closed" is the last line, so the violation stands just before it; the size check keeps the
    // index from wrapping on a short log.
    EXPECT_EQ(log.size() >= 2 ? log[log.size() - 2] : "", violation);
  }
}

TEST_F(ServerProtocolTest, HostileServerSpoilsStreamsCountsAndDrops) {
  setup.update.target = "a.txt";
  setup.update.stream = StreamFault::kTruncated;
  setup.update.announcedSize = 0x7FFFFFFF;
  setup.update.listCount = 1000000;
  setup.update.probe = false;
  // The three messages are the list, one piece and the 103. With the probe off no 101 comes first,
  // so the piece directly answers the file request.
  setup.update.dropAfter = 3;
  StartServers();
  LogIn();
  const std::string list = client.Next();
  WireReader in(list);
  EXPECT_EQ(in.Byte(), 100);
  EXPECT_EQ(in.Long(), 1000000);
  EXPECT_EQ(in.Long(), 1);
  EXPECT_EQ(in.Long(), 0x7FFFFFFF);
  client.Send(Byte(122) + Text("a.txt"));
  const std::string piece = client.Next();
  // One command byte, the two bytes Binary adds, and half of the zlib stream.
  EXPECT_EQ(piece.size(), 1 + 2 + ZlibBytes(kPlain).size() / 2);
  EXPECT_EQ(Hex(client.Next()), Hex(Byte(103) + Long(0x7FFFFFFF)));
  // The third message was the last: the server drops the connection.
  EXPECT_TRUE(client.SeesClose());
  const std::vector<std::string> log = StopAndLog();
  EXPECT_EQ(log.back(), "closed");
  EXPECT_EQ(log[log.size() - 2], "drop");
}

}  // namespace
}  // namespace update_test

namespace update_test {
namespace {

TEST_F(ServerProtocolTest, ErrorTextInPlaceOfTheListThenAClose) {
  setup.update.errorCommand = 105;
  setup.update.errorText = "msg_client_language_version_err";
  StartServers();
  LogIn();
  EXPECT_EQ(Hex(client.Next()), Hex(Byte(105) + Text("msg_client_language_version_err")));
  EXPECT_TRUE(client.SeesClose());
}

}  // namespace
}  // namespace update_test
