// The update's throughput over loopback. A set of four changed files of 1, 10 or 20 MB each
// (text-like bytes that zlib halves) is served by the test list and update servers:
//   BM_Update/<MB>        the update thread brings the game folder from the old files to the
//                         served ones, from the start of the update to its end (status 9);
//   BM_InflateWrite/<MB>  the least the client must do with the same bytes: inflate each file's
//                         zlib stream, as it arrives, and write the file.
// The ratio "inflate and write / update" is the share of the update spent on that work (the goal
// is 0.8 or more for files of 10 MB and more). The comparison with rsync needs the rsync program,
// which this machine lacks: that ratio prints as skipped.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ansi_file.h"
#include "bench_ratio.h"
#include "ka_base.h"
#include "ka_compress.h"
#include "platform/process_start.h"
#include "platform/sleep.h"
#include "served_game.h"
#include "test_servers.h"
#include "update_status.h"
#include "update_thread.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 4;

// Bytes from a 16-letter alphabet: zlib stores them in about half their size.
std::string TextLike(size_t n, uint32_t seed) {
  static const char kLetters[] = "etaoinshrdlu cmf";
  std::string bytes(n, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = kLetters[seed >> 28];
  }
  return bytes;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string FileName(int i) { return "data" + std::to_string(i) + ".bin"; }

// The scratch folder: the game folder (the current directory, where the base runs) and one
// served folder for each size. Made once, removed at exit.
class Scratch {
 public:
  Scratch() : m_root(fs::temp_directory_path() / "ka_update_bench") {
    fs::remove_all(m_root);
    fs::create_directories(Game());
    m_previous = fs::current_path();
    fs::current_path(Game());
    m_started = ka_base::kaBaseInit("+[base.engine]\nNet = \"local,KA_NetDeviceStd\"\n", nullptr, 0);
    if (m_started) {
      m_thread = std::make_unique<CUpdateThread>();
      m_started = m_thread->Start();
    }
  }
  ~Scratch() {
    if (m_thread) {
      m_thread->PostStop(true);
      m_thread->Stop(0);
    }
    ka_base::kaBaseRelease();
    fs::current_path(m_previous);
    fs::remove_all(m_root);
  }

  bool Started() const { return m_started; }
  fs::path Game() const { return m_root / "game"; }
  fs::path Served(int megabytes) const { return m_root / ("served" + std::to_string(megabytes)); }
  CUpdateThread& Thread() { return *m_thread; }

  // The served files of that size, made on first use.
  const std::vector<std::string>& Contents(int megabytes) {
    std::vector<std::string>& contents = m_contents[megabytes];
    if (contents.empty()) {
      for (int i = 0; i < kFiles; ++i) {
        contents.push_back(TextLike(static_cast<size_t>(megabytes) << 20, 100u * megabytes + i));
        WriteBytes(Served(megabytes) / FileName(i), contents.back());
      }
    }
    return contents;
  }
  // The game folder holding only the old files.
  void ResetGame() {
    for (const auto& item : fs::directory_iterator(Game())) fs::remove_all(item.path());
    for (int i = 0; i < kFiles; ++i) WriteBytes(Game() / FileName(i), "old content " + std::to_string(i));
  }

 private:
  fs::path m_root;
  fs::path m_previous;
  bool m_started = false;
  std::unique_ptr<CUpdateThread> m_thread;
  std::map<int, std::vector<std::string>> m_contents;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

void BM_Update(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  Scratch& scratch = TheScratch();
  const std::vector<std::string>& contents = scratch.Contents(megabytes);
  update_test::ServedGame game;
  if (!scratch.Started() || !game.Load(scratch.Served(megabytes).string())) {
    state.SkipWithError("the client or the served folder did not start");
    return;
  }
  update_test::TestServers servers(game, update_test::TestServersSetup());
  if (!servers.Start()) {
    state.SkipWithError("the servers do not listen");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    scratch.ResetGame();
    UpdateStatus().Set(0, "");
    state.ResumeTiming();
    scratch.Thread().PostStart("bench", "127.0.0.1", servers.ListPort());
    int32_t status = 0;
    while (status != 8 && status != 9) {
      platform::SleepMs(1);
      status = UpdateStatus().GetStatus();
    }
    if (status != 9) {
      state.SkipWithError("the update failed");
      break;
    }
  }
  servers.Stop();
  // The last run's files, checked once: a run that wrote something else measured nothing.
  for (int i = 0; i < kFiles; ++i) {
    std::ifstream in(scratch.Game() / FileName(i), std::ios::binary);
    const std::string local((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (local != contents[static_cast<size_t>(i)]) state.SkipWithError("the update wrote other bytes");
  }
  state.SetBytesProcessed(state.iterations() * kFiles * (int64_t{megabytes} << 20));
}

void BM_InflateWrite(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  Scratch& scratch = TheScratch();
  std::vector<std::string> packed;
  for (const std::string& content : scratch.Contents(megabytes)) packed.push_back(update_test::ZlibBytes(content));
  std::string buffer(static_cast<size_t>(megabytes) << 20, '\0');
  const fs::path out = scratch.Game() / "inflated";
  fs::create_directories(out);
  for (auto _ : state) {
    for (int i = 0; i < kFiles; ++i) {
      const std::string& stream = packed[static_cast<size_t>(i)];
      uint32_t size = static_cast<uint32_t>(buffer.size());
      CAnsiFile file;
      if (!ka_base::kaUncompressZlib(stream.data(), static_cast<uint32_t>(stream.size()), buffer.data(), &size) ||
          !file.Create((out / FileName(i)).string().c_str()) ||
          file.Write(buffer.data(), static_cast<int32_t>(size)) != static_cast<int32_t>(size)) {
        state.SkipWithError("inflating or writing failed");
      }
      file.Close();
    }
  }
  state.SetBytesProcessed(state.iterations() * kFiles * (int64_t{megabytes} << 20));
}

BENCHMARK(BM_Update)->Arg(1)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InflateWrite)->Arg(1)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const int result = bench::RunAndCompare(
      argc, argv, {{"BM_InflateWrite/", "BM_Update/", "inflate and write / update (goal >= 0.8 from 10 MB)"}});
  if (!platform::IsRunnableProgram("/usr/bin/rsync")) std::printf("update / rsync: skipped, rsync is not installed\n");
  return result;
}
