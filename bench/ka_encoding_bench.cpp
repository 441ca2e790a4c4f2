// The cost of text conversion, which runs one character at a time: whole texts between GBK and
// UTF-8 both ways, counting the bytes of a conversion, and decoding single characters as the
// archives' character readers do.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ka_encoding.h"
#include "ka_encoding_mgr.h"

namespace ka_base {
namespace {

// A manager with UTF-8 as the native text, as a launcher with a UTF-8 code page runs.
class Manager {
 public:
  Manager() : m_mgr(std::make_unique<KaEncodingMgr>()) {
    m_mgr->InitBuiltins();
    m_mgr->SetDefaultCodePage("UTF-8");
  }
  ~Manager() { m_mgr->Clear(); }
  KaEncoding& Find(const char* name) { return *m_mgr->Find(name); }

 private:
  std::unique_ptr<KaEncodingMgr> m_mgr;
};

// A text of about 4 KB: Chinese characters and ASCII words in turn.
std::string GbkText() {
  std::string text;
  while (text.size() < 4096) text += "\xD6\xD0\xCE\xC4 text \xB2\xE2\xCA\xD4 ";
  return text;
}

void BM_GbkToUtf8(benchmark::State& state) {
  Manager mgr;
  KaEncoding& gbk = mgr.Find("GBK");
  const std::string text = GbkText();
  std::vector<char> out(text.size() * 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(gbk.ToNative(text.data(), static_cast<int32_t>(text.size()), out.data(),
                                          static_cast<int32_t>(out.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_GbkToUtf8);

void BM_Utf8ToGbk(benchmark::State& state) {
  Manager mgr;
  KaEncoding& gbk = mgr.Find("GBK");
  const std::string gbkText = GbkText();
  std::vector<char> utf8(gbkText.size() * 2);
  utf8.resize(static_cast<size_t>(gbk.ToNative(gbkText.data(), static_cast<int32_t>(gbkText.size()),
                                               utf8.data(), static_cast<int32_t>(utf8.size()))));
  std::vector<char> out(gbkText.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(gbk.FromNative(utf8.data(), static_cast<int32_t>(utf8.size()), out.data(),
                                            static_cast<int32_t>(out.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(utf8.size()));
}
BENCHMARK(BM_Utf8ToGbk);

void BM_NativeLengthOfGbk(benchmark::State& state) {
  Manager mgr;
  KaEncoding& gbk = mgr.Find("GBK");
  const std::string text = GbkText();
  for (auto _ : state) {
    benchmark::DoNotOptimize(gbk.GetNativeLength(text.data(), static_cast<int32_t>(text.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_NativeLengthOfGbk);

void BM_DecodeUtf8Char(benchmark::State& state) {
  Manager mgr;
  KaEncoding& utf8 = mgr.Find("UTF-8");
  uint32_t packed = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(utf8.DecodeChar("\xE4\xB8\xAD", 3, packed));
    benchmark::DoNotOptimize(packed);
  }
}
BENCHMARK(BM_DecodeUtf8Char);

}  // namespace
}  // namespace ka_base

BENCHMARK_MAIN();
