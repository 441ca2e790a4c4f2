// The cost of loading a message table from memory (reading the text, both parse passes) and of
// the lookups the message map makes: by column name and by text.
#include <benchmark/benchmark.h>

#include <string>

#include "ka_csv.h"
#include "ka_encoding_mgr.h"
#include "ka_memory_archive.h"

namespace ka_base {
namespace {

// A loading archive over a text it does not own.
class TextArchive : public KaMemoryArchive {
 public:
  explicit TextArchive(const std::string& text) {
    dataStart = cursor = reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()));
    length = capacity = static_cast<int32_t>(text.size());
  }
};

// A table of 2,000 messages in the form of "message.csv", some quoted with separators inside.
std::string MessageTable() {
  std::string text = "STRID,LAN\r\n";
  for (int i = 0; i < 2000; ++i) {
    const std::string id = "msg_" + std::to_string(i);
    text += i % 3 == 0 ? id + ",\"Text of " + id + ", with a \"\"quote\"\"\"\r\n"
                       : id + ",Text of " + id + "\r\n";
  }
  return text;
}

class Encodings {
 public:
  Encodings() {
    manager.InitBuiltins();
    kaSetEncodingMgr(&manager);
  }
  ~Encodings() {
    kaSetEncodingMgr(nullptr);
    manager.Clear();
  }

 private:
  KaEncodingMgr manager;
};

void BM_LoadMessageTable(benchmark::State& state) {
  Encodings encodings;
  const std::string text = MessageTable();
  for (auto _ : state) {
    TextArchive archive(text);
    KaCsv table;
    benchmark::DoNotOptimize(table.Load(&archive, nullptr, nullptr));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LoadMessageTable);

void BM_CellByColumnName(benchmark::State& state) {
  Encodings encodings;
  const std::string text = MessageTable();
  TextArchive archive(text);
  KaCsv table;
  table.Load(&archive, nullptr, nullptr);
  int32_t row = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.GetCellByColumnName(row, "LAN"));
    row = row % 2000 + 1;
  }
}
BENCHMARK(BM_CellByColumnName);

void BM_FindRowOfLastId(benchmark::State& state) {
  Encodings encodings;
  const std::string text = MessageTable();
  TextArchive archive(text);
  KaCsv table;
  table.Load(&archive, nullptr, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(table.FindRowOf("msg_1999"));
}
BENCHMARK(BM_FindRowOfLastId);

}  // namespace
}  // namespace ka_base

BENCHMARK_MAIN();
