// The end-to-end fixture: a scratch folder holding the client's game folder ("game", the current
// directory while the test runs, with the base started over it and its "net" engine) and the
// folder the test servers serve ("served"); an update thread of its own; a run that starts an
// update, follows the status the skin would poll, and ends the thread; and the checks every
// update must pass whatever the servers did: nothing written outside the game folder, every
// plain file as it was or as served, every pack opening with each entry old or new.
//
// Time limits run on a fake clock (both the millisecond counter and the calendar seconds) that
// the test moves forward while it waits, so a 30-second limit passes in a few real milliseconds.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ka_base.h"
#include "pack.h"
#include "pack_manager.h"
#include "platform/clock.h"
#include "platform/sleep.h"
#include "served_game.h"
#include "test_servers.h"
#include "update_status.h"
#include "update_thread.h"

namespace update_test {

using Entries = std::map<std::string, std::string>;

// The fake clock: milliseconds since its start, added to the real clocks' values at that start.
inline std::atomic<uint64_t> g_fakeMs{0};
inline uint32_t g_fakeMilliBase = 0;
inline int64_t g_fakeSecondsBase = 0;
inline uint32_t FakeMilli() { return g_fakeMilliBase + static_cast<uint32_t>(g_fakeMs.load()); }
inline int64_t FakeSeconds() { return g_fakeSecondsBase + static_cast<int64_t>(g_fakeMs.load() / 1000); }

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Makes a pack with those entries (zlib-stored), versions and time range.
inline void MakePack(const std::filesystem::path& path, const Entries& entries, const std::string& mainVersion,
                     uint32_t start, uint32_t end) {
  std::filesystem::create_directories(path.parent_path());
  CPackManager packs;
  packs.RegisterDefaults();
  ASSERT_TRUE(packs.CreatePack(path.string(), false, 0));
  CPack* pack = packs.FindPack(path.string());
  for (const auto& [name, content] : entries) {
    ASSERT_TRUE(pack->AddFileData(name, content.data(), static_cast<uint32_t>(content.size()), packs.GetCompress(3, 0),
                                  1000, false));
  }
  pack->SetContentVersions(mainVersion, "sub");
  pack->SetTimeRange(start, end);
  ASSERT_TRUE(packs.ClosePack(path.string()));
}

// The entries of a pack; false when it does not open or an entry does not read.
inline bool ReadPack(const std::filesystem::path& path, Entries& entries) {
  CPackManager packs;
  packs.RegisterDefaults();
  if (!packs.OpenPackFile(path.string(), 0, "rb", false)) return false;
  bool ok = true;
  for (FileInfo* info : packs.FindPack(path.string())->GetFileList()) {
    std::string content(info->OriginSize, '\0');
    ok = ok && packs.FindPack(path.string())->ReadEntryData(info, content.data());
    entries[info->Name] = content;
  }
  packs.ClosePack(path.string());
  return ok;
}

// One status the skin saw.
struct Seen {
  int32_t status;
  std::string text;
  bool operator==(const Seen&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << seen.status << " " << seen.text;
}

class UpdateE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_fakeClock = false;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    m_previous = std::filesystem::current_path();
    root = std::filesystem::temp_directory_path() /
           (std::string("ka_e2e_") + test->test_suite_name() + "_" + test->name() + "_" +
            std::to_string(std::hash<std::filesystem::path>()(m_previous)));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "game");
    std::filesystem::create_directories(root / "served");
    std::filesystem::current_path(root / "game");
  }
  void TearDown() override {
    EndThread();
    if (servers) servers->Stop();
    ka_base::kaBaseRelease();
    platform::SetTestClock(nullptr);
    std::filesystem::current_path(m_previous);
    std::filesystem::remove_all(root);
  }

  // Moves both clocks onto the fake clock; time then passes only while a run waits. Called
  // before the base starts.
  static void UseFakeClock() {
    g_fakeMs = 0;
    g_fakeMilliBase = platform::MilliCounter();
    g_fakeSecondsBase = platform::SystemSeconds();
    static const platform::TestClock clock = {&FakeMilli, &FakeSeconds};
    platform::SetTestClock(&clock);
    m_fakeClock = true;
  }

  // Starts the base with the "net" engine over the game folder and the update thread.
  void StartClient() {
    ASSERT_TRUE(ka_base::kaBaseInit("+[base.engine]\nNet = \"local,KA_NetDeviceStd\"\n", nullptr, 0));
    UpdateStatus().Set(0, "");
    thread = std::make_unique<CUpdateThread>();
    ASSERT_TRUE(thread->Start());
  }
  void EndThread() {
    if (!thread) return;
    thread->PostStop(true);
    thread->Stop(0);
    thread.reset();
  }

  // Loads the served folder and starts servers with that setup.
  void StartServers(const TestServersSetup& setup = TestServersSetup()) {
    if (served.Files().empty()) ASSERT_TRUE(served.Load((root / "served").string()));
    servers = std::make_unique<TestServers>(served, setup);
    ASSERT_TRUE(servers->Start());
  }
  // Stops the servers; their logs stay readable.
  std::vector<std::string> StopServers() {
    servers->Stop();
    std::vector<std::string> log = servers->Update() ? servers->Update()->Log() : std::vector<std::string>();
    for (const std::string& line : log) EXPECT_NE(line.rfind("violation", 0), 0u) << line;
    if (servers->List()) {
      for (const std::string& line : servers->List()->Log()) EXPECT_NE(line.rfind("violation", 0), 0u) << line;
    }
    return log;
  }

  // Starts an update against the list server and follows the status until it is 8 or 9 (or,
  // with until, until that holds); answers every status seen, in order, once each.
  std::vector<Seen> Run(const std::function<bool(const Seen&)>& until = nullptr) {
    UpdateStatus().Set(0, "");
    thread->PostStart("test list", "127.0.0.1", servers->ListPort());
    std::vector<Seen> seen;
    for (int i = 0; i < 60000; ++i) {
      Seen now{UpdateStatus().GetStatus(), UpdateStatus().GetText()};
      if (seen.empty() || !(seen.back() == now)) seen.push_back(now);
      if (until ? until(now) : now.status == 8 || now.status == 9) break;
      if (m_fakeClock && !m_clockStands) g_fakeMs += 250;
      platform::SleepMs(1);
    }
    return seen;
  }

  // Run with the fake clock left where it is: an honest run needs no time to pass, and a clock
  // racing ahead of a loaded machine would end it with the idle limit.
  std::vector<Seen> RunOnAStandingClock() {
    m_clockStands = true;
    std::vector<Seen> seen = Run();
    m_clockStands = false;
    return seen;
  }

  // The status numbers of a run, each once, in order.
  static std::vector<int32_t> Numbers(const std::vector<Seen>& seen) {
    std::vector<int32_t> numbers;
    for (const Seen& s : seen) {
      if (numbers.empty() || numbers.back() != s.status) numbers.push_back(s.status);
    }
    return numbers;
  }

  // What the game folder holds before the update, remembered for the checks.
  void Local(const std::string& name, const std::string& content) {
    WriteFile(root / "game" / name, content);
    m_oldFiles[name] = content;
  }
  void LocalPack(const std::string& name, const Entries& entries, uint32_t start, uint32_t end) {
    MakePack(root / "game" / name, entries, "1.0", start, end);
    m_oldPacks[name] = entries;
    m_oldRanges[name] = {start, end};
  }
  void Served(const std::string& name, const std::string& content) {
    WriteFile(root / "served" / name, content);
    m_newFiles[name] = content;
  }
  void ServedPack(const std::string& name, const Entries& entries, uint32_t start, uint32_t end) {
    MakePack(root / "served" / name, entries, "1.0", start, end);
    m_newPacks[name] = entries;
  }

  // The game of most tests: locally an old plain file, the running launcher and a pack; served a
  // newer plain file, one that is not there yet (in a folder), a new launcher (a program of this
  // machine), the pack with one entry the same, one changed, one new and one gone, and a pack
  // that does not exist locally.
  void MakeScenario() {
    Local("readme.txt", "old readme");
    Local("game.exe", "the running launcher");
    LocalPack("data.kap", {{"a", "same a"}, {"b", "old b"}, {"c", "gone c"}}, 100, 200);
    Served("readme.txt", "new readme, a little longer than the old one");
    Served("bin/tool.dat", Noise(200000, 1));
    Served("game.exe", ReadFile(RECORD_CLIENT));
    ServedPack("data.kap", {{"a", "same a"}, {"b", "new b"}, {"d", Noise(150000, 2)}}, 100, 300);
    ServedPack("new.kap", {{"x", "x content"}, {"maps\\y", Noise(70000, 3)}}, 50, 60);
  }
  // Bytes that do not shrink much, so a file takes several pieces.
  static std::string Noise(size_t n, uint32_t seed) {
    std::string bytes(n, '\0');
    for (char& c : bytes) {
      seed = seed * 1664525u + 1013904223u;
      c = static_cast<char>(seed >> 24);
    }
    return bytes;
  }

  // The game folder as the test expects it when the update completed.
  void ExpectFullyUpdated() {
    for (const auto& [name, content] : m_newFiles) {
      const std::string local = name == "game.exe" ? "game_new.tmp" : name;
      EXPECT_EQ(ReadFile(root / "game" / local), content) << name;
    }
    for (const auto& [name, entries] : m_newPacks) {
      Entries local;
      EXPECT_TRUE(ReadPack(root / "game" / name, local)) << name;
      EXPECT_EQ(local, entries) << name;
    }
  }
  // Whatever happened: nothing outside the game folder, no plain file other than old or new,
  // every pack opening with each entry old or new.
  void ExpectOldOrNew() {
    std::set<std::string> top;
    for (const auto& item : std::filesystem::directory_iterator(root)) top.insert(item.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"game", "served"}));
    for (const auto& [name, content] : m_newFiles) {
      const std::string local = name == "game.exe" ? "game_new.tmp" : name;
      const std::filesystem::path path = root / "game" / local;
      // A file that was there is never lost on the way.
      EXPECT_TRUE(std::filesystem::exists(path) || m_oldFiles.count(local) == 0) << name << " was lost";
      if (!std::filesystem::exists(path)) continue;
      const std::string now = ReadFile(path);
      const auto old = m_oldFiles.find(name);
      EXPECT_TRUE(now == content || (old != m_oldFiles.end() && now == old->second)) << name << " is neither";
    }
    if (m_oldFiles.count("game.exe") != 0) EXPECT_EQ(ReadFile(root / "game" / "game.exe"), m_oldFiles["game.exe"]);
    for (const auto& [name, entries] : m_newPacks) {
      const std::filesystem::path path = root / "game" / name;
      if (!std::filesystem::exists(path)) continue;
      Entries local;
      EXPECT_TRUE(ReadPack(path, local)) << name << " does not open";
      static const Entries kNone;
      const auto before = m_oldPacks.find(name);
      const Entries& old = before == m_oldPacks.end() ? kNone : before->second;
      for (const auto& [entry, content] : old) {
        EXPECT_TRUE(local.count(entry) != 0 || entries.count(entry) == 0) << name << ": " << entry << " was lost";
      }
      for (const auto& [entry, content] : local) {
        const auto fresh = entries.find(entry);
        const auto before = old.find(entry);
        EXPECT_TRUE((fresh != entries.end() && fresh->second == content) ||
                    (before != old.end() && before->second == content))
            << name << ": " << entry << " is neither";
      }
    }
  }

  // A file ("readme.txt") or pack entry ("data.kap:b") is as it was before the run: the old
  // content, or still absent.
  void ExpectUntouched(const std::string& target) {
    const size_t colon = target.find(':');
    if (colon == std::string::npos) {
      const auto old = m_oldFiles.find(target);
      if (old == m_oldFiles.end()) {
        EXPECT_FALSE(std::filesystem::exists(root / "game" / target)) << target;
      } else {
        EXPECT_EQ(ReadFile(root / "game" / target), old->second) << target;
      }
      return;
    }
    const std::string pack = target.substr(0, colon);
    const std::string entry = target.substr(colon + 1);
    Entries local;
    if (!std::filesystem::exists(root / "game" / pack)) return;
    EXPECT_TRUE(ReadPack(root / "game" / pack, local)) << pack;
    const auto before = m_oldPacks.find(pack);
    const bool existed = before != m_oldPacks.end() && before->second.count(entry) != 0;
    if (!existed) {
      EXPECT_EQ(local.count(entry), 0u) << target;
    } else {
      EXPECT_EQ(local[entry], before->second.at(entry)) << target;
    }
  }
  // Puts the game folder back as it was before any run (the update thread must be idle).
  void ResetGameFolder() {
    std::filesystem::current_path(root);
    std::filesystem::remove_all(root / "game");
    std::filesystem::create_directories(root / "game");
    std::filesystem::current_path(root / "game");
    for (const auto& [name, content] : m_oldFiles) WriteFile(root / "game" / name, content);
    for (const auto& [name, entries] : m_oldPacks) {
      MakePack(root / "game" / name, entries, "1.0", m_oldRanges[name].first, m_oldRanges[name].second);
    }
  }

  std::filesystem::path root;
  ServedGame served;
  std::unique_ptr<TestServers> servers;
  std::unique_ptr<CUpdateThread> thread;

 private:
  std::filesystem::path m_previous;
  std::map<std::string, std::string> m_oldFiles;
  std::map<std::string, std::string> m_newFiles;
  std::map<std::string, Entries> m_oldPacks;
  std::map<std::string, std::pair<uint32_t, uint32_t>> m_oldRanges;
  std::map<std::string, Entries> m_newPacks;
  static inline bool m_fakeClock = false;
  static inline bool m_clockStands = false;  // see RunOnAStandingClock
};

}  // namespace update_test
