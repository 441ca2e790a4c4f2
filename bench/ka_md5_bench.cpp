// MD5 throughput of KaMD5 against OpenSSL's MD5 over the same buffers, one core. After the
// usual table the program prints KaMD5's throughput as a fraction of OpenSSL's for each size.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ka_md5.h"

namespace {

// The sizes the engine digests: a short key, a network frame, one file block, a whole file.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t size : {64, 1024, 10240, 1 << 20}) b->Arg(size);
}

const std::vector<uint8_t>& Buffer(size_t size) {
  static std::map<size_t, std::vector<uint8_t>> buffers;
  std::vector<uint8_t>& buffer = buffers[size];
  if (buffer.size() != size) {
    std::mt19937 rng(static_cast<uint32_t>(size));
    buffer.resize(size);
    for (auto& b : buffer) b = static_cast<uint8_t>(rng());
  }
  return buffer;
}

void KaDigest(const std::vector<uint8_t>& data, uint8_t* digest) {
  ka_base::KaMD5 md5;
  md5.Update(data.data(), data.size());
  md5.Final();
  md5.GetDigest(digest);
}

// OpenSSL's MD5 through EVP with the algorithm fetched once and one reused context, so that
// only the digest itself is measured.
class OpenSSLDigest {
 public:
  OpenSSLDigest() : m_md(EVP_MD_fetch(nullptr, "MD5", nullptr)), m_ctx(EVP_MD_CTX_new()) {}
  ~OpenSSLDigest() {
    EVP_MD_CTX_free(m_ctx);
    EVP_MD_free(m_md);
  }
  OpenSSLDigest(const OpenSSLDigest&) = delete;
  OpenSSLDigest& operator=(const OpenSSLDigest&) = delete;

  bool Digest(const std::vector<uint8_t>& data, uint8_t* digest) {
    unsigned int length = 0;
    return m_md != nullptr && m_ctx != nullptr && EVP_DigestInit_ex2(m_ctx, m_md, nullptr) == 1 &&
           EVP_DigestUpdate(m_ctx, data.data(), data.size()) == 1 &&
           EVP_DigestFinal_ex(m_ctx, digest, &length) == 1;
  }

 private:
  EVP_MD* m_md;
  EVP_MD_CTX* m_ctx;
};

void BM_KaMD5(benchmark::State& state) {
  const std::vector<uint8_t>& data = Buffer(static_cast<size_t>(state.range(0)));
  uint8_t ours[ka_base::kMD5DigestSize];
  uint8_t theirs[ka_base::kMD5DigestSize];
  OpenSSLDigest reference;
  KaDigest(data, ours);
  if (!reference.Digest(data, theirs) || std::memcmp(ours, theirs, sizeof(ours)) != 0) {
    state.SkipWithError("KaMD5 and OpenSSL disagree");
    return;
  }
  for (auto _ : state) {
    KaDigest(data, ours);
    benchmark::DoNotOptimize(ours);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_KaMD5)->Apply(Sizes);

void BM_OpenSSLMD5(benchmark::State& state) {
  const std::vector<uint8_t>& data = Buffer(static_cast<size_t>(state.range(0)));
  uint8_t digest[ka_base::kMD5DigestSize];
  OpenSSLDigest reference;
  for (auto _ : state) {
    if (!reference.Digest(data, digest)) {
      state.SkipWithError("OpenSSL MD5 failed");
      break;
    }
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_OpenSSLMD5)->Apply(Sizes);

// The console table, then KaMD5's throughput divided by OpenSSL's for every size both ran.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Plain columns: the table usually ends up in a log, where colour codes are noise.
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto rate = run.counters.find("bytes_per_second");
      if (run.error_occurred || run.run_type != Run::RT_Iteration || rate == run.counters.end()) continue;
      Mean& mean = m_rates[std::stoll(run.run_name.args)][run.run_name.function_name];
      mean.sum += rate->second.value;
      ++mean.count;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [size, rates] : m_rates) {
      const auto ours = rates.find("BM_KaMD5");
      const auto theirs = rates.find("BM_OpenSSLMD5");
      if (ours == rates.end() || theirs == rates.end()) continue;
      std::printf("KaMD5 / OpenSSL MD5 throughput, %lld bytes: %.3f\n", size,
                  ours->second.Value() / theirs->second.Value());
    }
  }

 private:
  struct Mean {
    double sum = 0;
    int count = 0;
    double Value() const { return sum / count; }
  };
  std::map<long long, std::map<std::string, Mean>> m_rates;  // size -> benchmark -> bytes/s
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
