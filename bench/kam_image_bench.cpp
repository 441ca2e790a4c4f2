// Decoding speed of skin-sized images (1024 x 1024) in each format KaImage reads, in megapixels a
// second, from memory so that only the decoder is measured. After the usual table the program
// prints the JPEG decode's time as a fraction of libjpeg-turbo's own decode of the same file
// (same settings, R, G, B rows into one buffer).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench_ratio.h"
#include "ka_memory_archive.h"
#include "math/kam_image.h"
#include "tests/kam_jpeg_writer.h"

namespace {

constexpr uint32_t kSide = 1024;

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A loading archive over bytes it does not own.
class InputArchive : public ka_base::KaMemoryArchive {
 public:
  explicit InputArchive(const std::string& bytes) {
    dataStart = cursor = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
    length = capacity = static_cast<int32_t>(bytes.size());
  }
  ~InputArchive() override { dataStart = cursor = nullptr; }
};

// A skin-like picture: smooth gradients with a noisy band, components bytes a pixel.
std::vector<uint8_t> Picture(int components) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * components);
  std::mt19937 rng(7);
  size_t i = 0;
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint32_t noise = (y / 64) % 4 == 0 ? rng() & 31 : 0;
      for (int c = 0; c < components; ++c) pixels[i++] = static_cast<uint8_t>((x >> 2) + (y >> (c + 1)) + noise);
    }
  }
  return pixels;
}

std::string Tga() {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = kSide & 0xFF;
  out[13] = kSide >> 8;
  out[14] = kSide & 0xFF;
  out[15] = kSide >> 8;
  out[16] = 32;
  out[17] = 0x28;
  const std::vector<uint8_t> pixels = Picture(4);
  return out + std::string(pixels.begin(), pixels.end());
}

std::string Bmp() {
  std::string out = "BM";
  Put32(out, 54 + kSide * kSide * 3);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, kSide);
  Put32(out, kSide);
  Put16(out, 1);
  Put16(out, 24);
  out += std::string(24, '\0');
  const std::vector<uint8_t> pixels = Picture(3);
  return out + std::string(pixels.begin(), pixels.end());
}

std::string Dxt5() {
  std::string out = "DDS ";
  Put32(out, 124);
  Put32(out, 0x1007);
  Put32(out, kSide);
  Put32(out, kSide);
  out += std::string(56, '\0');  // pitch, depth, mipmaps, reserved
  Put32(out, 32);
  Put32(out, 0x4);
  out += "DXT5";
  out += std::string(40, '\0');
  std::mt19937 rng(11);
  for (uint32_t i = 0; i < kSide / 4 * kSide / 4 * 16; ++i) out += static_cast<char>(rng());
  return out;
}

std::string Jpeg() { return ka_base::EncodeJpeg(Picture(3), kSide, kSide, 3, JCS_RGB); }

void CountPixels(benchmark::State& state) {
  state.counters["Mpixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSide * kSide / 1e6,
                                                   benchmark::Counter::kIsRate);
}

void BM_KaImage(benchmark::State& state, const char* name, std::string (*make)()) {
  const std::string file = make();
  for (auto _ : state) {
    InputArchive archive(file);
    ka_base::KaImage image;
    if (!image.Load(name, &archive)) {
      state.SkipWithError("the image was refused");
      break;
    }
    benchmark::DoNotOptimize(image.GetPixels());
  }
  CountPixels(state);
}
BENCHMARK_CAPTURE(BM_KaImage, TGA, "skin.tga", Tga);
BENCHMARK_CAPTURE(BM_KaImage, BMP, "skin.bmp", Bmp);
BENCHMARK_CAPTURE(BM_KaImage, DXT5, "skin.dds", Dxt5);
BENCHMARK_CAPTURE(BM_KaImage, JPEG, "skin.jpg", Jpeg);

// libjpeg-turbo reading the same file from memory with the loader's settings.
void BM_Libjpeg(benchmark::State& state, std::string (*make)()) {
  const std::string file = make();
  std::vector<uint8_t> rgb(static_cast<size_t>(kSide) * kSide * 3);
  for (auto _ : state) {
    jpeg_decompress_struct decoder;
    jpeg_error_mgr error;
    decoder.err = jpeg_std_error(&error);
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jpeg_read_header(&decoder, TRUE);
    decoder.do_fancy_upsampling = TRUE;
    decoder.do_block_smoothing = TRUE;
    jpeg_start_decompress(&decoder);
    while (decoder.output_scanline < decoder.output_height) {
      JSAMPROW row = rgb.data() + static_cast<size_t>(decoder.output_scanline) * kSide * 3;
      jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    benchmark::DoNotOptimize(rgb.data());
  }
  CountPixels(state);
}
BENCHMARK_CAPTURE(BM_Libjpeg, JPEG, Jpeg);

}  // namespace

// A time ratio above 1 is what KaImage adds to libjpeg-turbo: reading through an archive and
// widening every pixel to four bytes.
int main(int argc, char** argv) {
  return bench::RunAndCompare(argc, argv, {{"BM_KaImage/", "BM_Libjpeg/", "KaImage / libjpeg-turbo JPEG time"}});
}
