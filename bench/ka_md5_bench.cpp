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

#include "bench_ratio.h"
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

}  // namespace

// A time ratio below 1 means KaMD5 digests faster than OpenSSL; its throughput ratio is the inverse.
int main(int argc, char** argv) {
  return bench::RunAndCompare(argc, argv, {{"BM_KaMD5/", "BM_OpenSSLMD5/", "KaMD5 / OpenSSL MD5 time"}});
}
