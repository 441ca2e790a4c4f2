/*
 * Drives CUpdateClient through its message protocol with hand-built bytes, so neither a server nor
 * a socket is involved. Receive hands one message to the client, the recording network client
 * keeps each reply for comparison, and finished files are read back from a scratch folder. A
 * download test follows a fixed order: deliver the file list until it is complete, compare it with
 * the local files through BuildAll, then call StartNextFile once. From there the incoming messages
 * move the client on, and it asks for the following file by itself.
 */
#include "update_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "game_res_table.h"
#include "ka_base.h"
#include "ka_compress.h"
#include "ka_md5.h"
#include "ka_mem_packet.h"
#include "net_connector.h"
#include "recording_net_client.h"
#include "tests/content_forms.h"
#include "tests/fixtures/wire_bytes.h"
#include "tests/ka_scratch_folder.h"
#include "update_status.h"

namespace {

using ka_base::KaMemPacket;

using update_test::Binary;
using update_test::Long;
using update_test::Text;

// A negative size means the true length of the content. Passing one makes the listed size disagree
// with the digest, which is still taken from the content: "body" with 999 lists 999 bytes beside
// the digest of 4.
std::string Record(int32_t kind, const std::string& name, const std::string& content, int32_t size = -1) {
  return Long(kind) + Long(size >= 0 ? size : static_cast<int32_t>(content.size())) + Text(name) +
         Binary(Md5Of(content));
}
std::string Byte(int value) { return update_test::Byte(static_cast<uint8_t>(value)); }

// An update connector over a recording client.
class TestConnector : public CNetUpdateConnector {
 public:
  explicit TestConnector(ka_net::KA_NetClient* client) { mpClient = client; }
  // The recording client belongs to the fixture, so the pointer is cleared before the base
  // destructor runs.
  ~TestConnector() override { mpClient = nullptr; }
};

class UpdateClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ka_base::kaBaseInit("+[script]\n", nullptr, 0));
    client.SetConnector(&connector);
  }
  void TearDown() override {
    // The list is emptied while the base is still up; the client member itself is destroyed only
    // after TearDown.
    client.ClearSynchroList();
    ka_base::kaBaseRelease();
  }

  bool Receive(const std::string& bytes) {
    KaMemPacket packet;
    packet.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, 0);
    return client.OnServerPacket(packet);
  }
  // Examines the whole list as the update thread's wait steps do; true when it completed.
  bool BuildAll() {
    // The bound turns a list that never finishes into a failed test instead of a hang.
    for (int step = 0; step < 100; ++step) {
      if (client.BuildUpdateList()) return true;
    }
    return false;
  }
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // client compares them.
  static void WriteFile(const char* name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

  // Declaration order matters: the connector takes the address of network, and the client, which
  // is given the connector, is destroyed before both.
  ka_base::KaScratchFolder folder;
  RecordingNetClient network;
  TestConnector connector{&network};
  CUpdateClient client;
};

TEST_F(UpdateClientTest, ARunStartsWithHelloLoginAndListRequest) {
  client.RequestFileList();
  ASSERT_EQ(network.sent.size(), 3u);
  EXPECT_EQ(network.sent[0], Byte(120) + Long(100));
  EXPECT_EQ(network.sent[1], Byte(125) + Long(106) + Text("language") + Text("local") + Text("everyone") +
                                 Text("d41d8cd98f00b204e9800998ecf8427e") + Text(""));
  EXPECT_EQ(network.sent[2], Byte(121));
}

// The number after the records tells whether more parts follow: 1 keeps the list open, 0 closes
// it. The parts add up, 1 + 1 + 2 = 4.
TEST_F(UpdateClientTest, AListInThreePartsCompletesWithTheLast) {
  EXPECT_TRUE(Receive(Byte(100) + Long(1) + Record(1, "a.dat", "a") + Long(1)));
  EXPECT_TRUE(Receive(Byte(100) + Long(1) + Record(1, "b.dat", "b") + Long(1)));
  EXPECT_FALSE(client.IsListComplete());
  EXPECT_TRUE(Receive(Byte(100) + Long(2) + Record(1, "c.dat", "c") + Record(1, "d.dat", "d") + Long(0)));
  EXPECT_TRUE(client.IsListComplete());
  ASSERT_TRUE(BuildAll());
  EXPECT_EQ(client.UpdateCount(), 4u);
  client.StartNextFile();
  EXPECT_EQ(network.sent.back(), Byte(122) + Text("a.dat"));
}

TEST_F(UpdateClientTest, ALauncherThatDiffersGoesFirstAndEqualFilesStay) {
  WriteFile("same.dat", "same");
  WriteFile("resized.dat", "body");
  WriteFile("game.exe", "old launcher");
  Receive(Byte(100) + Long(5) + Record(1, "same.dat", "same") + Record(1, "resized.dat", "body", 999) +
          Record(1, "new.dat", "n") + Record(1, "..\\outside.dat", "x") + Record(1, "game.exe", "new launcher") +
          Long(0));
  ASSERT_TRUE(BuildAll());
  // The two are new.dat and game.exe. resized.dat stays because its digest matches despite the
  // listed 999 bytes, and the name leading out of the folder is dropped.
  EXPECT_EQ(client.UpdateCount(), 2u);
  client.StartNextFile();
  EXPECT_EQ(network.sent.back(), Byte(122) + Text("game.exe"));
}

// game_new.tmp stands in for game.exe in the comparison, so a launcher already downloaded is not
// fetched again.
TEST_F(UpdateClientTest, AWaitingNewLauncherIsWhatGetsCompared) {
  WriteFile("game.exe", "old launcher");
  WriteFile("game_new.tmp", "new launcher");
  Receive(Byte(100) + Long(1) + Record(1, "game.exe", "new launcher") + Long(0));
  ASSERT_TRUE(BuildAll());
  EXPECT_EQ(client.UpdateCount(), 0u);
  // Nothing differs: the first request is the end.
  client.StartNextFile();
  EXPECT_EQ(network.sent.back(), Byte(124));
  EXPECT_TRUE(client.IsDone());
}

TEST_F(UpdateClientTest, FilesArriveOneAfterAnother) {
  WriteFile("a.dat", "old a");
  Receive(Byte(100) + Long(2) + Record(1, "a.dat", "new a") + Record(1, "sub\\b.dat", "new b") + Long(0));
  ASSERT_TRUE(BuildAll());
  client.StartNextFile();
  EXPECT_TRUE(Receive(Byte(101)));
  EXPECT_EQ(network.sent.back(), Byte(123));
  const std::string packed = Zlib("new a");
  // The compressed stream is split after 4 bytes, so unpacking must carry on across messages.
  EXPECT_TRUE(Receive(Byte(102) + Binary(packed.substr(0, 4))));
  EXPECT_TRUE(Receive(Byte(102) + Binary(packed.substr(4))));
  EXPECT_TRUE(Receive(Byte(103) + Long(5)));
  EXPECT_EQ(ka_base::KaScratchFolder::Read("a.dat"), "new a");
  EXPECT_EQ(network.sent.back(), Byte(122) + Text("sub\\b.dat"));
  // No 101 precedes this piece; the client accepts the data straight after its request.
  EXPECT_TRUE(Receive(Byte(102) + Binary(Zlib("new b"))));
  EXPECT_TRUE(Receive(Byte(103) + Long(5)));
  EXPECT_EQ(ka_base::KaScratchFolder::Read("sub/b.dat"), "new b");
  EXPECT_EQ(network.sent.back(), Byte(124));
  EXPECT_TRUE(client.IsDone());
}

TEST_F(UpdateClientTest, TheSkinArchiveEndsTheRequests) {
  Receive(Byte(100) + Long(2) + Record(1, "ucfile.kap", "skin") + Record(1, "z.dat", "z") + Long(0));
  ASSERT_TRUE(BuildAll());
  client.StartNextFile();
  // z.dat is still outstanding, yet the count must not grow: neither another request nor the
  // closing 124 may follow.
  const size_t sent = network.sent.size();
  Receive(Byte(102) + Binary(Zlib("skin")));
  Receive(Byte(103) + Long(4));
  EXPECT_TRUE(client.IsSkinUpdated());
  EXPECT_EQ(network.sent.size(), sent);
  EXPECT_EQ(ka_base::KaScratchFolder::Read("ucfile.kap"), "skin");
}

TEST_F(UpdateClientTest, APackAnswersWithTwoBytesAndAMissingFileEndsLikeOthers) {
  Receive(Byte(100) + Long(1) + Record(2, "data.kap", "digest of the pack") + Long(0));
  ASSERT_TRUE(BuildAll());
  client.StartNextFile();
  EXPECT_TRUE(Receive(Byte(101)));
  EXPECT_EQ(network.sent.back(), Byte(123) + Byte(127));
  // 104 drops the front file from the list, 1 to 0, and the client moves on as after a finished
  // one.
  EXPECT_TRUE(Receive(Byte(104)));
  EXPECT_EQ(client.UpdateCount(), 0u);
  EXPECT_EQ(network.sent.back(), Byte(124));
}

TEST_F(UpdateClientTest, ServerTextsAndUnknownCommands) {
  EXPECT_TRUE(Receive(Byte(105) + Text("msg_client_language_version_err")));
  EXPECT_STREQ(connector.GetText(), GetLanString("msg_client_language_version_err"));
  EXPECT_TRUE(Receive(Byte(106) + Text(std::string(300, 'e'))));
  // 300 characters arrive and the first 199 are kept.
  EXPECT_EQ(std::string(connector.GetText()), std::string(199, 'e'));
  // Messages about a front file while none is in transfer are ignored.
  for (int command : {101, 102, 103, 104}) EXPECT_TRUE(Receive(Byte(command))) << command;
  EXPECT_TRUE(network.sent.empty());
  // 99 and 108 lie just outside the accepted commands, 100 to 107.
  EXPECT_FALSE(Receive(Byte(99)));
  EXPECT_FALSE(Receive(Byte(108)));
  EXPECT_TRUE(Receive(Byte(107)));
  EXPECT_TRUE(client.IsReset());
}

TEST_F(UpdateClientTest, ARecordCutShortEndsTheList) {
  // The count claims a million records, but the second breaks off after its kind and size. The one
  // whole record is kept and the list counts as complete.
  EXPECT_TRUE(Receive(Byte(100) + Long(1000000) + Record(1, "a.dat", "a") + Long(1) + Long(2)));
  EXPECT_TRUE(client.IsListComplete());
  ASSERT_TRUE(BuildAll());
  EXPECT_EQ(client.UpdateCount(), 1u);
}

}  // namespace
