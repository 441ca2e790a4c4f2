// The update against servers that misbehave: names that leave the game folder, huge counts and
// sizes, compressed streams cut short or wrong, wrong digests, pieces without end, a server that
// drops the connection after any message, servers that stay silent, server error texts and a
// reset. Each run ends with its status and text, writes nothing outside the game folder and
// leaves every file and pack entry as it was or as served; a later honest run completes the
// update.
#include <gtest/gtest.h>

#include <functional>

#include "ka_settings.h"

#include "update_e2e_fixture.h"

namespace update_test {
namespace {

class HostileServers : public UpdateE2ETest {
 protected:
  void SetUp() override {
    UpdateE2ETest::SetUp();
    MakeScenario();
  }
  // One run against servers of that setup, checked for the invariants; answers every status.
  std::vector<Seen> RunAgainst(const TestServersSetup& setup) {
    StartServers(setup);
    if (!thread) StartClient();
    const std::vector<Seen> seen = Run();
    StopServers();
    ExpectOldOrNew();
    return seen;
  }
  void ExpectHonestRunCompletes() {
    StartServers();
    EXPECT_EQ(RunOnAStandingClock().back(), (Seen{9, "msg_you_already_last_version"}));
    StopServers();
    ExpectFullyUpdated();
    ExpectOldOrNew();
  }
  // Runs an honest update of the scenario and answers how many messages the server sent.
  int32_t MessagesOfAWholeUpdate() {
    StartServers();
    StartClient();
    EXPECT_EQ(Run().back(), (Seen{9, "msg_you_already_last_version"}));
    StopServers();
    EXPECT_GT(servers->Update()->MessagesSent(), 10);
    return servers->Update()->MessagesSent();
  }
  // From the scenario's game folder, a run whose update server drops the connection after that
  // many messages.
  void RunWithDrop(int32_t drop) {
    ResetGameFolder();
    TestServersSetup setup;
    setup.update.dropAfter = drop;
    EXPECT_EQ(RunAgainst(setup).back(), (Seen{8, "msg_update_fail"}));
  }
  // Whether the update server saw a login.
  bool UpdateServerReached() const {
    for (const std::string& line : servers->Update()->Log()) {
      if (line.rfind("login", 0) == 0) return true;
    }
    return false;
  }
};

const Seen kUpToDate{9, "msg_you_already_last_version"};
const Seen kUpdateFailed{8, "msg_update_fail"};
const Seen kNoListServer{8, "msg_can_not_connect_server"};

// A misbehaving update server. A file or entry it spoils is left as it was (untouched: a file
// name, or pack:entry); the other files are updated, and a failed file does not fail the run.
struct UpdateCase {
  const char* what;
  std::function<void(UpdateServerBehaviour&)> setup;
  Seen end;
  const char* untouched;
};

const UpdateCase kUpdateCases[] = {
    {"TruncatedPlainStream", [](UpdateServerBehaviour& b) { b.target = "readme.txt"; b.stream = StreamFault::kTruncated; }, kUpToDate, "readme.txt"},
    {"GarbagePlainStream", [](UpdateServerBehaviour& b) { b.target = "bin\\tool.dat"; b.stream = StreamFault::kGarbage; }, kUpToDate, "bin/tool.dat"},
    {"FlippedPlainStream", [](UpdateServerBehaviour& b) { b.target = "readme.txt"; b.stream = StreamFault::kFlipped; }, kUpToDate, "readme.txt"},
    {"TruncatedEntryStream", [](UpdateServerBehaviour& b) { b.target = "d"; b.stream = StreamFault::kTruncated; }, kUpToDate, "data.kap:d"},
    {"GarbageEntryStream", [](UpdateServerBehaviour& b) { b.target = "b"; b.stream = StreamFault::kGarbage; }, kUpToDate, "data.kap:b"},
    {"FlippedEntryStream", [](UpdateServerBehaviour& b) { b.target = "maps\\y"; b.stream = StreamFault::kFlipped; }, kUpToDate, "new.kap:maps\\y"},
    {"WrongPlainDigest", [](UpdateServerBehaviour& b) { b.target = "readme.txt"; b.wrongDigest = true; }, kUpToDate, "readme.txt"},
    {"WrongEntryDigest", [](UpdateServerBehaviour& b) { b.target = "b"; b.wrongDigest = true; }, kUpToDate, "data.kap:b"},
    {"HugePlainSize", [](UpdateServerBehaviour& b) { b.target = "readme.txt"; b.announcedSize = ka_settings::kDownloadMaxBytes + 1; }, kUpToDate, "readme.txt"},
    {"NegativePlainSize", [](UpdateServerBehaviour& b) { b.target = "readme.txt"; b.announcedSize = -5; }, kUpToDate, "readme.txt"},
    {"ShortPlainSize", [](UpdateServerBehaviour& b) { b.target = "readme.txt"; b.announcedSize = 3; }, kUpToDate, "readme.txt"},
    {"HugeEntrySize", [](UpdateServerBehaviour& b) { b.target = "d"; b.entrySize = 0x7FFFFFF0u; }, kUpToDate, "data.kap:d"},
    {"HugeListCount", [](UpdateServerBehaviour& b) { b.listCount = 0x7FFFFFFF; }, kUpToDate, ""},
    {"HugeEntryCount", [](UpdateServerBehaviour& b) { b.target = "data.kap"; b.entryCount = 0x7FFFFFFF; }, kUpToDate, ""},
    {"MissingPlainFile", [](UpdateServerBehaviour& b) { b.target = "readme.txt"; b.missing = true; }, kUpToDate, "readme.txt"},
    {"MissingEntry", [](UpdateServerBehaviour& b) { b.target = "d"; b.missing = true; }, kUpToDate, "data.kap:d"},
    {"EndlessPlainPieces", [](UpdateServerBehaviour& b) { b.target = "readme.txt"; b.endless = true; }, kUpdateFailed, "readme.txt"},
    {"EndlessEntryPieces", [](UpdateServerBehaviour& b) { b.target = "b"; b.endless = true; }, kUpdateFailed, "data.kap:b"},
    {"LanguageVersionText", [](UpdateServerBehaviour& b) { b.errorCommand = 105; b.errorText = "msg_client_language_version_err"; }, {8, "msg_client_language_version_err"}, "readme.txt"},
    {"ServerText", [](UpdateServerBehaviour& b) { b.errorCommand = 106; b.errorText = "the server says no"; }, {8, "the server says no"}, "readme.txt"},
};

class HostileUpdateServer : public HostileServers, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(HostileUpdateServer, EndsWithItsStatusAndLeavesFilesOldOrNew) {
  TestServersSetup setup;
  GetParam().setup(setup.update);
  EXPECT_EQ(RunAgainst(setup).back(), GetParam().end);
  if (*GetParam().untouched != '\0') ExpectUntouched(GetParam().untouched);
  ExpectHonestRunCompletes();
}
INSTANTIATE_TEST_SUITE_P(Cases, HostileUpdateServer, ::testing::ValuesIn(kUpdateCases),
                         [](const auto& info) { return std::string(info.param.what); });

// A misbehaving list server: the run ends before any update server is asked.
struct ListCase {
  const char* what;
  std::function<void(ListServerBehaviour&)> setup;
  Seen end;
};

const ListCase kListCases[] = {
    {"NoUpdateServer", [](ListServerBehaviour& b) { b.serverCount = 0; b.cutTo = 2; }, {8, "msg_not_update_server"}},
    {"Maintenance", [](ListServerBehaviour& b) { b.reply = ListReply::kMaintenance; }, {8, "msg_server_maintenance"}},
    {"MaintenanceFlagZero", [](ListServerBehaviour& b) { b.reply = ListReply::kMaintenance; b.flag = 0; }, kNoListServer},
    {"ReplyOfAnotherType", [](ListServerBehaviour& b) { b.reply = ListReply::kOtherType; }, kNoListServer},
    {"HugeServerCount", [](ListServerBehaviour& b) { b.serverCount = 255; }, kNoListServer},
    {"HugeNameCount", [](ListServerBehaviour& b) { b.nameCount = 255; }, kNoListServer},
    {"ReplyCutShort", [](ListServerBehaviour& b) { b.cutTo = 20; }, kNoListServer},
    {"DropOnRequest", [](ListServerBehaviour& b) { b.reply = ListReply::kClose; }, kNoListServer},
};

class HostileListServer : public HostileServers, public ::testing::WithParamInterface<ListCase> {};

TEST_P(HostileListServer, EndsWithItsStatusBeforeAnyUpdate) {
  TestServersSetup setup;
  GetParam().setup(setup.list);
  EXPECT_EQ(RunAgainst(setup).back(), GetParam().end);
  EXPECT_FALSE(UpdateServerReached());
  ExpectUntouched("readme.txt");
  ExpectUntouched("data.kap:b");
  ExpectHonestRunCompletes();
}
INSTANTIATE_TEST_SUITE_P(Cases, HostileListServer, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.what); });

// A file listed as 2147483647 bytes beside others must not wrap the update's byte total.
TEST_F(HostileServers, ASizeOfTwoGigabytesBesideOtherFiles) {
  TestServersSetup setup;
  setup.update.target = "readme.txt";
  setup.update.announcedSize = 0x7FFFFFFF;
  EXPECT_EQ(RunAgainst(setup).back(), kUpToDate);
  ExpectUntouched("readme.txt");
}

TEST_F(HostileServers, NamesOutsideTheGameFolderAreNeverWritten) {
  ASSERT_TRUE(served.Load((root / "served").string()));
  const std::string absolute = (root / "absolute.txt").string();
  for (const std::string& name : {std::string("..\\outside.txt"), std::string("../outside2.txt"), absolute,
                                  std::string("C:\\drive.txt"), std::string("c:drive2.txt"),
                                  std::string("sub\\..\\..\\up.txt"), std::string("sub\\\\double.txt"),
                                  std::string("..\\evil.kap"), std::string("tab\there.txt")}) {
    ASSERT_TRUE(served.AddAlias(name, name.find(".kap") != std::string::npos ? "data.kap" : "readme.txt"));
  }
  const std::vector<Seen> seen = RunAgainst(TestServersSetup());
  EXPECT_EQ(seen.back(), kUpToDate);
  // Inside the game folder only what the honest names give.
  std::set<std::string> names;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root / "game")) {
    names.insert(std::filesystem::relative(item.path(), root / "game").string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"bin", "bin/tool.dat", "data.kap", "game.exe", "game_new.tmp", "new.kap",
                                          "readme.txt"}));
  ExpectFullyUpdated();
}

TEST_F(HostileServers, ADropAfterEachMessageLeavesFilesOldOrNew) {
  const int32_t messages = MessagesOfAWholeUpdate();
  for (int32_t drop = 1; drop < messages; ++drop) {
    SCOPED_TRACE("drop after message " + std::to_string(drop));
    RunWithDrop(drop);
  }
  ResetGameFolder();
  ExpectHonestRunCompletes();
}

// After a drop anywhere, a new honest run completes the update (a pack the cut-off run created
// must not be left with the header step's empty time range, which no later merge would meet).
TEST_F(HostileServers, ANewRunCompletesTheUpdateAfterADropAnywhere) {
  const int32_t messages = MessagesOfAWholeUpdate();
  for (int32_t drop = 1; drop < messages; ++drop) {
    SCOPED_TRACE("drop after message " + std::to_string(drop));
    RunWithDrop(drop);
    ExpectHonestRunCompletes();
  }
}

TEST_F(HostileServers, AResetEndsTheUpdateAndTheThread) {
  TestServersSetup setup;
  setup.update.reset = true;
  EXPECT_EQ(RunAgainst(setup).back(), kUpdateFailed);
  bool ended = false;
  for (int i = 0; i < 5000 && !ended; ++i) {
    ended = !thread->IsRunning();
    platform::SleepMs(1);
  }
  EXPECT_TRUE(ended);
  ExpectUntouched("readme.txt");
}

// Servers that stay silent: the waits end on the (fake) clock.
class SilentServers : public HostileServers {
 protected:
  void SetUp() override {
    HostileServers::SetUp();
    UseFakeClock();
  }
};

TEST_F(SilentServers, ListServerThatNeverSeedsIsTriedThreeTimes) {
  TestServersSetup setup;
  setup.silentList = true;
  const std::vector<Seen> seen = RunAgainst(setup);
  EXPECT_EQ(seen.back(), kNoListServer);
  EXPECT_EQ(seen[1], (Seen{1, "msg_connect_server"}));
  EXPECT_EQ(seen[2], (Seen{1, "msg_connect_server_retry"}));
  EXPECT_EQ(Numbers(seen), (std::vector<int32_t>{0, 1, 8}));
}

TEST_F(SilentServers, ListServerThatNeverAnswers) {
  TestServersSetup setup;
  setup.list.reply = ListReply::kNone;
  const std::vector<Seen> seen = RunAgainst(setup);
  EXPECT_EQ(seen.back(), kNoListServer);
  EXPECT_EQ(Numbers(seen), (std::vector<int32_t>{0, 1, 2, 1, 2, 1, 2, 8}));
}

TEST_F(SilentServers, UpdateServerThatNeverSeeds) {
  TestServersSetup setup;
  setup.silentUpdate = true;
  const std::vector<Seen> seen = RunAgainst(setup);
  EXPECT_EQ(seen.back(), (Seen{8, "msg_can_not_connect_update_server"}));
  EXPECT_EQ(Numbers(seen), (std::vector<int32_t>{0, 1, 2, 3, 8}));
  ExpectUntouched("readme.txt");
}

TEST_F(SilentServers, UpdateServerFallingSilentMidway) {
  // After the file list, and in the middle of a file's pieces: the idle limit ends the run.
  for (const int32_t freeze : {1, 4, 9}) {
    SCOPED_TRACE("silent after message " + std::to_string(freeze));
    ResetGameFolder();
    TestServersSetup setup;
    setup.update.freezeAfter = freeze;
    setup.update.pieceSize = 20000;
    EXPECT_EQ(RunAgainst(setup).back(), kUpdateFailed);
  }
  ExpectHonestRunCompletes();
}

}  // namespace
}  // namespace update_test
