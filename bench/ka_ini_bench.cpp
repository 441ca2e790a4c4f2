// The INI reader over a configuration of the size the base and its engines read at start-up and
// larger: sections of items of every value kind, parsed from memory, then looked up key by key.
#include <benchmark/benchmark.h>

#include <string>

#include "ka_encoding_mgr.h"
#include "ka_ini.h"

namespace {

std::string MakeDocument(int sections, int items) {
  std::string text = "; generated\n";
  for (int s = 0; s < sections; ++s) {
    text += "[section" + std::to_string(s) + "]\n";
    for (int i = 0; i < items; ++i) {
      const std::string key = "key" + std::to_string(i);
      switch (i % 5) {
        case 0:
          text += key + " = " + std::to_string(i * 37) + "\n";
          break;
        case 1:
          text += key + " = 0x" + std::to_string(i) + "F  ; hex\n";
          break;
        case 2:
          text += key + " = \"a quoted text with \\\"escapes\\\"\"\n";
          break;
        case 3:
          text += key + " = plain_value_" + std::to_string(i) + "\n";
          break;
        default:
          text += key + " = -" + std::to_string(i) + ".25 // real\n";
          break;
      }
    }
  }
  return text;
}

// The parser reads with the default encoding of an installed manager, made once for the run.
void InstallEncodings() {
  static ka_base::KaEncodingMgr* const manager = [] {
    ka_base::KaEncodingMgr* m = new ka_base::KaEncodingMgr;
    m->InitBuiltins();
    ka_base::kaSetEncodingMgr(m);
    return m;
  }();
  (void)manager;
}

void Parse(benchmark::State& state) {
  InstallEncodings();
  const std::string text = MakeDocument(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    ka_base::KaIni ini;
    benchmark::DoNotOptimize(ini.LoadFromBuffer(text.c_str()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(Parse)->Args({4, 16})->Args({40, 25})->Args({4, 400});

void Lookup(benchmark::State& state) {
  InstallEncodings();
  const int sections = static_cast<int>(state.range(0));
  const int items = static_cast<int>(state.range(1));
  ka_base::KaIni ini;
  ini.LoadFromBuffer(MakeDocument(sections, items).c_str());
  const std::string section = "section" + std::to_string(sections - 1);
  const std::string key = "key" + std::to_string(items - 1);
  for (auto _ : state) benchmark::DoNotOptimize(ini.GetValue(section.c_str(), key.c_str()));
}
BENCHMARK(Lookup)->Args({4, 16})->Args({40, 25});

}  // namespace

BENCHMARK_MAIN();
