// Shared pieces of the renderer's tests: a running base over a scratch folder (the engine's file
// system, encodings and root logger, whose lines the test reads), decoded images made by hand,
// and a look at a surface's pixels.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ka_base.h"
#include "ka_log.h"
#include "math/kam_image.h"
#include "render/device_2d.h"
#include "tests/ka_log_recording_output.h"
#include "tests/ka_scratch_folder.h"

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ka_base::kaBaseInit("+[script]\n", nullptr, 0)) << ka_base::kaGetLastBaseError();
    output = new ka_base::RecordingOutput("capture");
    ka_base::kaGetBase()->GetLog()->AddOutput(ka_base::SmartPtr<ka_base::KaLogOutput>(output));
  }
  void TearDown() override { ka_base::kaBaseRelease(); }

  std::vector<std::string>& Lines() { return output->lines; }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  ka_base::KaScratchFolder folder;
  ka_base::RecordingOutput* output = nullptr;  // owned by the root logger
};

// A decoded image of width x height pixels, each of the R, G, B, A bytes rgba gives for it.
template <typename PixelOf>
std::unique_ptr<ka_base::KaImage> MakeImage(int width, int height, PixelOf rgbaAt) {
  auto image = std::make_unique<ka_base::KaImage>();
  EXPECT_TRUE(image->AllocatePixels(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1));
  uint8_t* p = image->GetPixels();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, p += 4) {
      const uint32_t rgba = rgbaAt(x, y);
      p[0] = static_cast<uint8_t>(rgba >> 24);
      p[1] = static_cast<uint8_t>(rgba >> 16);
      p[2] = static_cast<uint8_t>(rgba >> 8);
      p[3] = static_cast<uint8_t>(rgba);
    }
  }
  return image;
}

// A decoded image of one colour, given as 0xRRGGBBAA.
inline std::unique_ptr<ka_base::KaImage> SolidImage(int width, int height, uint32_t rgba) {
  return MakeImage(width, height, [rgba](int, int) { return rgba; });
}

// The pixels of rectangle area (clipped to the surface) that differ from expected, as text.
inline std::string PixelsOtherThan(const CDevice2D& surface, const CRect& area, uint32_t expected) {
  const CRect on = Intersect(area, {0, 0, surface.GetWidth(), surface.GetHeight()});
  std::string wrong;
  for (int y = on.top; y < on.bottom; ++y) {
    for (int x = on.left; x < on.right; ++x) {
      if (surface.PixelAt(x, y) != expected && wrong.size() < 200) {
        char text[48];
        std::snprintf(text, sizeof text, "(%d,%d)=%08X ", x, y, surface.PixelAt(x, y));
        wrong += text;
      }
    }
  }
  return wrong;
}
