// The launcher's update end to end over loopback: the update thread against the test list
// server and update server, bringing plain files, entries of an existing pack, a pack that does
// not exist yet and the launcher itself up to date; a second run that finds nothing to do; the
// status the skin polls, in order.
#include <gtest/gtest.h>

#include "update_e2e_fixture.h"

namespace update_test {
namespace {

class UpdateEndToEnd : public UpdateE2ETest {
 protected:
  void SetUp() override {
    UpdateE2ETest::SetUp();
    MakeScenario();
  }
};

TEST_F(UpdateEndToEnd, UpdatesPlainFilesPacksAndTheLauncherWithTheStatusInOrder) {
  StartServers();
  StartClient();
  const std::vector<Seen> seen = Run();
  EndThread();
  const std::vector<std::string> log = StopServers();

  EXPECT_EQ(Numbers(seen), (std::vector<int32_t>{0, 1, 2, 3, 4, 9}));
  std::map<int32_t, std::string> first;
  for (const Seen& s : seen) first.emplace(s.status, s.text);
  EXPECT_EQ(first[1], "msg_connect_server");
  EXPECT_EQ(first[2], "msg_compare_version");
  EXPECT_EQ(first[3], "msg_connect_update_server");
  EXPECT_EQ(first[4], "msg_updating");
  EXPECT_EQ(seen.back(), (Seen{9, "msg_you_already_last_version"}));
  // Progress lines while files arrive.
  bool progress = false;
  for (const Seen& s : seen) progress = progress || (s.status == 4 && s.text.rfind("file=", 0) == 0);
  EXPECT_TRUE(progress);

  ExpectFullyUpdated();
  ExpectOldOrNew();
  EXPECT_EQ(ReadFile(root / "game" / "game.exe"), "the running launcher");
  const auto mode = std::filesystem::status(root / "game" / "game_new.tmp").permissions();
  EXPECT_NE(mode & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  EXPECT_FALSE(std::filesystem::exists(root / "game" / "_temp_temp_"));
  EXPECT_FALSE(std::filesystem::exists(root / "game" / "data_temp.tmp"));

  // The launcher first, then the list's order; in the pack only what differs.
  std::vector<std::string> requests;
  for (const std::string& line : log) {
    if (line.rfind("file ", 0) == 0 || line.rfind("entry ", 0) == 0) requests.push_back(line);
  }
  EXPECT_EQ(requests, (std::vector<std::string>{"file game.exe", "file bin\\tool.dat", "file data.kap", "entry b",
                                                "entry d", "file new.kap", "entry maps\\y", "entry x",
                                                "file readme.txt"}));
  EXPECT_EQ(log.back(), "closed");
  EXPECT_EQ(log[log.size() - 2], "done");
}

TEST_F(UpdateEndToEnd, ASecondRunFindsNothingToDo) {
  StartServers();
  StartClient();
  ASSERT_EQ(Run().back().status, 9);
  const std::vector<Seen> again = Run();
  EndThread();
  const std::vector<std::string> log = StopServers();
  EXPECT_EQ(Numbers(again), (std::vector<int32_t>{0, 1, 2, 9}));
  EXPECT_EQ(again.back(), (Seen{9, "msg_you_already_last_version"}));
  // The update server saw one login only: the second run ended at the list server.
  int logins = 0;
  for (const std::string& line : log) logins += line.rfind("login ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(logins, 1);
  ExpectFullyUpdated();
}

TEST_F(UpdateEndToEnd, AWrongVersionDigestMeetsAnUpToDateFileList) {
  TestServersSetup setup;
  setup.list.digest = std::string(32, '0');
  StartServers(setup);
  StartClient();
  ASSERT_EQ(Run().back().status, 9);
  const std::vector<Seen> again = Run();
  EndThread();
  const std::vector<std::string> log = StopServers();
  // The second run asks the update server, finds every file equal and requests none.
  EXPECT_EQ(Numbers(again), (std::vector<int32_t>{0, 1, 2, 3, 4, 9}));
  EXPECT_EQ(log.back(), "closed");
  EXPECT_EQ(log[log.size() - 2], "done");
  EXPECT_EQ(log[log.size() - 3], "list");
  ExpectFullyUpdated();
}

TEST_F(UpdateEndToEnd, ListAndPacksInManySmallParts) {
  TestServersSetup setup;
  setup.update.listPart = 1;
  setup.update.entryPart = 1;
  setup.update.pieceSize = 1000;
  setup.update.probe = false;
  StartServers(setup);
  StartClient();
  EXPECT_EQ(Run().back(), (Seen{9, "msg_you_already_last_version"}));
  EndThread();
  StopServers();
  ExpectFullyUpdated();
}

}  // namespace
}  // namespace update_test
