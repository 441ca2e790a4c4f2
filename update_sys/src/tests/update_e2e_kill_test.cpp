// The launcher killed in the middle of an update: SIGKILL at each step that writes a plain file
// (the download into the scratch file, the staged file being written, the staged file complete
// before it is renamed) and a pack (entries into the temporary pack, the merge into the target,
// the target still open once the temporary pack is gone), then a new run. After the kill no file
// is lost and every pack opens with each entry old or new; the new run completes the update.
//
// The launcher runs in a forked copy of the test that watches the game folder while its update
// thread works and kills itself the moment the step's artefact appears, so the kill lands inside
// the step rather than before or after it. The servers run in a forked process of their own: the
// killed process shares no thread, lock or socket with them.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "pack_format.h"
#include "platform/forked_child.h"
#include "update_e2e_fixture.h"

namespace update_test {
namespace {

namespace fs = std::filesystem;

constexpr uintmax_t kBigFile = 12u << 20;  // a plain file that takes a few hundred pieces
constexpr uintmax_t kBigEntry = 6u << 20;  // a pack entry of the same kind
constexpr auto kRunLimit = std::chrono::seconds(120);  // a run that hangs fails instead

uintmax_t SizeOf(const fs::path& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}
bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}
// The kind tag a pack file opens with; kPackKindNone when it does not read.
int KindOf(const fs::path& path) {
  std::array<char, kPackTagRecordSize> record{};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(record.data(), record.size())) return kPackKindNone;
  return PackKindOfRecord(record.data(), record.size());
}

// The test servers in a forked process, started from a thread of this one (which only waits for
// the process), serving a folder until the control folder holds "stop". The process writes its
// list port to "ports" once it listens.
class ServersProcess {
 public:
  ~ServersProcess() { Stop(); }

  // False when the servers did not come up.
  bool Start(const fs::path& served, const fs::path& control) {
    m_control = control;
    m_thread = std::thread([this, served] {
      m_end = platform::RunInForkedChild([&] {
        ServedGame game;
        if (!game.Load(served.string())) throw std::runtime_error("the served folder does not load");
        TestServers servers(game, TestServersSetup());
        if (!servers.Start()) throw std::runtime_error("the servers do not listen");
        WriteFile(m_control / "ports.tmp", std::to_string(servers.ListPort()));
        fs::rename(m_control / "ports.tmp", m_control / "ports");
        while (!Exists(m_control / "stop")) platform::SleepMs(5);
        servers.Stop();
      });
      m_ended = true;
    });
    while (!m_ended && !Exists(m_control / "ports")) platform::SleepMs(2);
    if (m_ended) return false;
    m_listPort = static_cast<uint16_t>(std::stoul(ReadFile(m_control / "ports")));
    return true;
  }
  // Ends the process; true when it ended cleanly.
  bool Stop() {
    if (!m_thread.joinable()) return m_end == platform::ChildEnd::kExited;
    WriteFile(m_control / "stop", "");
    m_thread.join();
    return m_end == platform::ChildEnd::kExited;
  }
  uint16_t ListPort() const { return m_listPort; }

 private:
  fs::path m_control;
  std::thread m_thread;
  std::atomic<bool> m_ended{false};
  platform::ChildEnd m_end = platform::ChildEnd::kFailed;
  uint16_t m_listPort = 0;
};

// One write step: its name, and when the game folder shows the launcher is inside it. The
// predicate is polled without pause; it may keep state between calls (a fresh copy each run).
struct KillStep {
  const char* name;
  std::function<std::function<bool()>(uintmax_t packSize)> make;
};

class UpdateKill : public UpdateE2ETest {
 protected:
  void SetUp() override {
    UpdateE2ETest::SetUp();
    m_control = root.string() + "_control";
    fs::remove_all(m_control);
    fs::create_directories(m_control);
    // A large changed file between two small ones, and a pack with an entry the same, a large
    // one changed, one new and one the server no longer lists.
    Local("big.dat", Noise(2u << 20, 11));
    Local("a_small.txt", "old small a");
    Local("z_small.txt", "old small z");
    LocalPack("data.kap", {{"a", "same a"}, {"b", Noise(300000, 12)}, {"c", "gone c"}}, 100, 200);
    Served("big.dat", Noise(kBigFile, 13));
    Served("a_small.txt", "new small a, longer than the old one");
    Served("z_small.txt", "new small z");
    ServedPack("data.kap", {{"a", "same a"}, {"b", Noise(kBigEntry, 14)}, {"d", "new d"}}, 100, 300);
    ASSERT_TRUE(m_servers.Start(root / "served", m_control));
  }
  void TearDown() override {
    EXPECT_TRUE(m_servers.Stop());
    fs::remove_all(m_control);
    UpdateE2ETest::TearDown();
  }

  // Runs the launcher's update over the game folder in a forked child. With killWhen, the child
  // kills itself with SIGKILL as soon as killWhen holds; without, it must end with status 9.
  platform::ChildEnd RunLauncher(const std::function<bool()>& killWhen) {
    const uint16_t port = m_servers.ListPort();
    return platform::RunInForkedChild([&] {
      if (!ka_base::kaBaseInit("+[base.engine]\nNet = \"local,KA_NetDeviceStd\"\n", nullptr, 0)) {
        throw std::runtime_error("the base does not start");
      }
      UpdateStatus().Set(0, "");
      CUpdateThread update;
      if (!update.Start()) throw std::runtime_error("the update thread does not start");
      update.PostStart("test list", "127.0.0.1", port);
      const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
      int32_t status = 0;
      while (status != 8 && status != 9 && std::chrono::steady_clock::now() < deadline) {
        if (killWhen && killWhen()) platform::KillCurrentProcess();
        if (!killWhen) platform::SleepMs(1);
        status = UpdateStatus().GetStatus();
      }
      update.PostStop(true);
      update.Stop(0);
      WriteFile(m_control / "status", std::to_string(status) + " " + UpdateStatus().GetText());
      if (status != 9) throw std::runtime_error("the update did not complete");
    });
  }

  // For each step: a run killed inside it (tried again with a fresh folder when the poll missed
  // it), the folder checked, then a run to completion and the folder checked again.
  void KillAtEachStep(const std::vector<KillStep>& steps) {
    constexpr int kTries = 5;
    for (const KillStep& step : steps) {
      SCOPED_TRACE(step.name);
      platform::ChildEnd killed = platform::ChildEnd::kExited;
      for (int attempt = 0; attempt < kTries && killed == platform::ChildEnd::kExited; ++attempt) {
        ResetGameFolder();
        killed = RunLauncher(step.make(SizeOf(root / "game" / "data.kap")));
      }
      ASSERT_EQ(killed, platform::ChildEnd::kKilled) << "the step was never seen";
      // The pack is open for update from the moment the update list is made, so a kill anywhere
      // leaves its open tag, and the next start repairs it before it updates.
      EXPECT_EQ(KindOf(root / "game" / "data.kap"), kPackKindUpdate);
      ExpectOldOrNew();

      const platform::ChildEnd again = RunLauncher(nullptr);
      EXPECT_EQ(again, platform::ChildEnd::kExited) << ReadFile(m_control / "status");
      ExpectFullyUpdated();
      for (const char* leftover : {"_temp_temp_", "big.dat.~new", "data_temp.tmp"}) {
        EXPECT_FALSE(Exists(root / "game" / leftover)) << leftover;
      }
      EXPECT_EQ(KindOf(root / "game" / "data.kap"), kPackKindClosed);
    }
  }

  fs::path m_control;
  ServersProcess m_servers;
};

TEST_F(UpdateKill, APlainFileUpdateKilledAtEachWriteStepIsCompletedByTheNextRun) {
  const fs::path game = root / "game";
  KillAtEachStep({
      {"pieces arriving in the scratch file",
       [game](uintmax_t) { return [game] { return SizeOf(game / "_temp_temp_") >= kBigFile / 3; }; }},
      {"the staged file being written",
       [game](uintmax_t) { return [game] { return Exists(game / "big.dat.~new"); }; }},
      {"the staged file complete, not yet renamed",
       [game](uintmax_t) { return [game] { return SizeOf(game / "big.dat.~new") == kBigFile; }; }},
  });
}

TEST_F(UpdateKill, APackMergeKilledAtEachWriteStepIsCompletedByTheNextRun) {
  const fs::path game = root / "game";
  KillAtEachStep({
      {"entries arriving in the temporary pack",
       [game](uintmax_t) { return [game] { return SizeOf(game / "data_temp.tmp") >= kBigEntry / 3; }; }},
      {"the merge writing into the pack",
       [game](uintmax_t before) {
         return [game, before] { return Exists(game / "data_temp.tmp") && SizeOf(game / "data.kap") > before; };
       }},
      {"the pack still open once the temporary pack is gone",
       [game](uintmax_t) {
         return [game, seen = false]() mutable {
           seen = seen || SizeOf(game / "data_temp.tmp") >= kBigEntry;
           return seen && !Exists(game / "data_temp.tmp") && KindOf(game / "data.kap") == kPackKindUpdate;
         };
       }},
  });
}

}  // namespace
}  // namespace update_test
