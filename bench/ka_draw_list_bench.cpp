// One frame of a launcher skin through the draw list onto a 640 x 480 back buffer: a background,
// a frame skin of 8-pixel pieces with alpha, 24 buttons blended by their alpha, a progress bar
// and 12 lines of text. "Full" changes the background every frame, so everything is repainted;
// "Unchanged" repeats the frame, which costs only the comparisons; "Progress" moves the progress
// bar, which repaints its strip. The ratios print each against the full frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_ratio.h"
#include "math/kam_image.h"
#include "render/device_2d.h"
#include "render/draw_list.h"
#include "render/image_cache.h"
#include "render/render_font.h"

namespace {

std::unique_ptr<ka_base::KaImage> Image(int width, int height, uint8_t alpha) {
  auto image = std::make_unique<ka_base::KaImage>();
  image->AllocatePixels(width, height, 1);
  uint8_t* p = image->GetPixels();
  for (int i = 0; i < width * height; ++i, p += 4) {
    p[0] = static_cast<uint8_t>(i * 7);
    p[1] = static_cast<uint8_t>(i * 13);
    p[2] = static_cast<uint8_t>(i * 29);
    p[3] = alpha;
  }
  return image;
}

// The renderer's pieces with a skin's images loaded as if from its archive, for a back buffer of
// the benchmark's two arguments.
struct Skin {
  explicit Skin(const benchmark::State& state)
      : kWidth(static_cast<int>(state.range(0))), kHeight(static_cast<int>(state.range(1))) {
    images.CreateDefaultImage();
    images.AddArchiveImage("bg.jpg", Image(kWidth, kHeight, 255));
    for (const char* piece : {"_h", "_v", "_lt", "_lb", "_rt", "_rb", "_c"}) {
      images.AddArchiveImage(std::string("frame") + piece + ".tga", Image(8, 8, 200));
    }
    images.AddArchiveImage("button.tga", Image(80, 24, 160));
    images.AddArchiveImage("bar.tga", Image(4, 12, 255));
    fonts[0].Create(nullptr, false, 14, "Liberation Sans");
    back.Resize(kWidth, kHeight, 0xFFFFFFFF);
    list.State().clipWidth = kWidth;
    list.State().clipHeight = kHeight;
  }

  void Frame(int backgroundOffset, int progress) {
    list.BeginRenderFrame();
    list.State().blendMode = 0;
    list.AddDrawImg(0, 0, kWidth, kHeight, "bg.jpg", backgroundOffset, 0, 1.0f);
    list.State().blendMode = 3;
    list.AddDrawFrame("frame", 20, 20, kWidth - 20, kHeight - 60, 1.0f);
    for (int i = 0; i < 24; ++i) list.AddDrawImg(40 + (i % 6) * 96, 60 + (i / 6) * 40, 80, 24, "button.tga", 0, 0, 1.0f);
    list.AddDrawImg(40, kHeight - 40, progress, 12, "bar.tga", 0, 0, 1.0f);
    for (int i = 0; i < 12; ++i) {
      const CRect box{40, 230 + i * 16, 600, 246 + i * 16};
      list.AddDrawStr("Downloading update 3 of 12: data\\pack.kap", box, box, 1.0f);
    }
    list.EndRenderFrame(back, images, fonts);
  }

  const int kWidth;
  const int kHeight;
  CImageCache images;
  CRenderFont fonts[CDrawList::kFontSlots];
  CDevice2D back;
  CDrawList list;
};

void Full(benchmark::State& state) {
  Skin skin(state);
  int frame = 0;
  for (auto _ : state) skin.Frame(++frame & 1, 300);
  state.SetItemsProcessed(state.iterations());
}

void Unchanged(benchmark::State& state) {
  Skin skin(state);
  skin.Frame(0, 300);
  for (auto _ : state) skin.Frame(0, 300);
  state.SetItemsProcessed(state.iterations());
}

void Progress(benchmark::State& state) {
  Skin skin(state);
  int frame = 0;
  for (auto _ : state) skin.Frame(0, 100 + (++frame % 400));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Full)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);
BENCHMARK(Unchanged)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);
BENCHMARK(Progress)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAndCompare(argc, argv,
                              {{"Unchanged/", "Full/", "unchanged frame / full frame"},
                               {"Progress/", "Full/", "progress bar moved / full frame"}});
}
