/*
 * Exercises CUpdateThread from the test's own thread: commands are posted and popped directly, and
 * server-list replies are built byte by byte and handed to OnServerList. The queue tests show how
 * waiting starts and stops cancel or replace each other. The fixture tests need a running ka_base
 * and a scratch folder, because the thread hashes files there, writes its dump there and looks at
 * the data pack.
 */
#include "update_thread.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ka_base.h"
#include "ka_md5.h"
#include "ka_mem_packet.h"
#include "pack_manager.h"
#include "pack_synchro_client_file.h"
#include "shared/pack_stream.h"
#include "startup.h"
#include "tests/fixtures/wire_bytes.h"
#include "tests/ka_scratch_folder.h"
#include "update_status.h"

namespace {

using Command = CUpdateThread::UpdateCommand;

using update_test::Text;
std::string Port(uint16_t port) { return update_test::U16(port); }
std::string Byte(int value) { return update_test::Byte(static_cast<uint8_t>(value)); }
std::string HexMd5(const std::string& text) {
  Md5Value value;
  Md5OfString(value, text);
  return Md5HexDigest(value, "");
}

// Two starts in a row leave one command, the later one; the second pop finds the queue empty.
TEST(UpdateCommands, AStartReplacesAWaitingStart) {
  CUpdateThread thread;
  thread.PostStart("one", "10.0.0.1", 1);
  thread.PostStart("two", "10.0.0.2", 2);
  std::unique_ptr<Command> command = thread.PopCommand();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->iCmdID, CUpdateThread::kStart);
  EXPECT_EQ(command->name, "two");
  EXPECT_EQ(command->portOrClose, 2);
  EXPECT_EQ(thread.PopCommand(), nullptr);
}

// A start followed by a stop leaves nothing to pop, whichever close flag the stop has. Of two
// stops the first is kept with its own flag, so the later PostStop(false) does not turn the
// waiting 1 into 0.
TEST(UpdateCommands, AStopWithdrawsAWaitingStartAndNeverDoubles) {
  CUpdateThread thread;
  thread.PostStart("one", "10.0.0.1", 1);
  thread.PostStop(false);
  EXPECT_EQ(thread.PopCommand(), nullptr);
  thread.PostStart("one", "10.0.0.1", 1);
  thread.PostStop(true);
  EXPECT_EQ(thread.PopCommand(), nullptr);
  thread.PostStop(true);
  thread.PostStop(false);
  std::unique_ptr<Command> command = thread.PopCommand();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->iCmdID, CUpdateThread::kStop);
  EXPECT_EQ(command->portOrClose, 1);
  EXPECT_EQ(thread.PopCommand(), nullptr);
}

// Longer text is cut, not refused: 80 and 70 characters both come out as 59.
TEST(UpdateCommands, FieldsKeepFiftyNineCharacters) {
  CUpdateThread thread;
  thread.PostStart(std::string(80, 'n').c_str(), std::string(70, '1').c_str(), 7000);
  std::unique_ptr<Command> command = thread.PopCommand();
  EXPECT_EQ(command->name.size(), 59u);
  EXPECT_EQ(command->ip.size(), 59u);
}

// A running base over a scratch game folder.
class ServerListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ka_base::kaBaseInit("+[script]\n", nullptr, 0)); }
  void TearDown() override {
    // The dump switch is a global, so a test that turned it on must not leave it on for the next
    // one.
    g_dumpInfo = false;
    ka_base::kaBaseRelease();
  }

  bool Reply(CUpdateThread& thread, const std::string& bytes) {
    ka_base::KaMemPacket packet;
    packet.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, 0);
    return thread.OnServerList(packet);
  }
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // thread reads the file.
  static void WriteFile(const char* name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

  // As a member it is made before SetUp and destroyed after TearDown, so the base is released
  // while the folder still exists.
  ka_base::KaScratchFolder folder;
};

// For "game.exe" the waiting "game_new.tmp" is hashed instead, "missing.dat" is skipped, and the
// hex digests are joined in list order. The server's digest is the MD5 of that joined text, here
// of HexMd5("new") + HexMd5("bee").
TEST_F(ServerListTest, TheVersionDigestCoversTheNamedFilesThatExist) {
  WriteFile("game.exe", "old");
  WriteFile("game_new.tmp", "new");
  WriteFile("b.dat", "bee");
  const std::string digestText = HexMd5("new") + HexMd5("bee");
  // Layout: server count, then address, port and one byte for each server, then the digest, the
  // name count and the names.
  const std::string reply = Byte(2) + Text("10.0.0.5") + Port(7001) + Byte(5) + Text("10.0.0.1") + Port(7002) +
                            Byte(1) + Text(HexMd5(digestText)) + Byte(3) + Text("game.exe") + Text("missing.dat") +
                            Text("b.dat");
  g_dumpInfo = true;
  CUpdateThread thread;
  ASSERT_TRUE(Reply(thread, reply));
  EXPECT_TRUE(thread.IsDone());
  EXPECT_EQ(ka_base::KaScratchFolder::Read("upc_dump.txt"),
            "game_new.tmp\t" + HexMd5("new") + "\nb.dat\t" + HexMd5("bee") + "\n");
  // The reply is well formed but its digest differs, so reading succeeds and the thread is not
  // done.
  CUpdateThread other;
  ASSERT_TRUE(Reply(other, Byte(1) + Text("10.0.0.5") + Port(7001) + Byte(5) + Text("0000") + Byte(1) +
                               Text("b.dat")));
  EXPECT_FALSE(other.IsDone());
}

TEST_F(ServerListTest, NoServerEndsTheReadingAndACutReplyFails) {
  CUpdateThread thread;
  EXPECT_TRUE(Reply(thread, Byte(0)));
  EXPECT_FALSE(thread.IsDone());
  EXPECT_FALSE(Reply(thread, ""));
  // Two servers are announced, and the bytes end before the first one's last byte.
  EXPECT_FALSE(Reply(thread, Byte(2) + Text("10.0.0.5") + Port(7001)));
  EXPECT_FALSE(Reply(thread, Byte(1) + Text("10.0.0.5") + Port(7001) + Byte(5) + Text("digest") + Byte(2) +
                                 Text("a")));
}

TEST_F(ServerListTest, ADataPackLeftInRepairIsReportedBeforeAnything) {
  CPackManager& packs = GetPackManager();
  ASSERT_TRUE(packs.CreatePack("data.kap", false, 0));
  ASSERT_TRUE(packs.ClosePack("data.kap"));
  ASSERT_TRUE(packs.OpenPackFile("data.kap", 3, "rb+", false));  // a repair that never ended
  CUpdateThread thread;
  thread.CheckDataPack();
  EXPECT_EQ(UpdateStatus().GetStatus(), 6);
  EXPECT_EQ(UpdateStatus().GetText(), "msg_res_wrong_download_please");
  // The manager is reached by reference and outlives this test body, so the pack has to be closed
  // here.
  packs.ClosePack("data.kap");
}

}  // namespace
