/*
 * Turns a size or a skin image into the launcher's main window. For an image, the pixels are
 * copied into 32-bit values, reduced to rectangles and handed to Create as the window's shape.
 * Centring comes just before Create in both paths, since it needs the final width and height. The
 * image checks come before Create too, so an image that fails one leaves the current window as it
 * is.
 */
#include "render/window_create.h"

#include <cstring>

#include "ka_base.h"
#include "ka_file.h"
#include "ka_log.h"
#include "main_window.h"
#include "math/kam_image.h"

using platform::ShapeRect;

// Example with width 3 and rows 110, 110, 011 (1 for non-zero): the runs are {0,0,2,1}, {0,1,2,2}
// and {1,2,3,3}. The second extends the first to {0,0,2,2}; the third has other edges and stays
// alone.
std::vector<ShapeRect> ShapeFromPixels(const uint32_t* pixels, int width, int height) {
  std::vector<ShapeRect> rects;
  if (pixels == nullptr || width <= 0 || height <= 0) return rects;
  // Each row's runs, first to last, and where each row's runs begin in rects.
  std::vector<size_t> rowStart(static_cast<size_t>(height) + 1);
  for (int y = 0; y < height; ++y) {
    rowStart[y] = rects.size();
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    int x = 0;
    while (x < width) {
      if (row[x] == 0) {
        ++x;
        continue;
      }
      const int left = x;
      while (x < width && row[x] != 0) ++x;
      rects.push_back({left, y, x, y + 1});
    }
  }
  // The extra last entry lets rowStart[y + 1] end the last row's runs as well.
  rowStart[height] = rects.size();
  // A rectangle grows down over the rows below while each has a run with the same edges; the
  // runs it takes are dropped.
  std::vector<bool> taken(rects.size(), false);
  std::vector<ShapeRect> merged;
  for (int y = 0; y < height; ++y) {
    for (size_t i = rowStart[y]; i < rowStart[y + 1]; ++i) {
      if (taken[i]) continue;
      ShapeRect rect = rects[i];
      for (int below = y + 1; below < height; ++below) {
        bool found = false;
        for (size_t j = rowStart[below]; j < rowStart[below + 1]; ++j) {
          if (!taken[j] && rects[j].left == rect.left && rects[j].right == rect.right) {
            taken[j] = true;
            rect.bottom = rects[j].bottom;
            found = true;
            break;
          }
        }
        if (!found) break;
      }
      merged.push_back(rect);
    }
  }
  return merged;
}

void CentreOnScreen(int width, int height, int& x, int& y) {
  platform::WindowSystem* system = TheMainWindow().GetSystem();
  int screenWidth = 0, screenHeight = 0;
  if (system == nullptr || !system->GetScreenSize(screenWidth, screenHeight)) return;
  // Widened to 64 bits so that a very negative width cannot overflow. A window wider than the
  // screen gets a negative corner: (1024 - 1101) / 2 is -38.
  x = static_cast<int>((int64_t{screenWidth} - width) / 2);
  y = static_cast<int>((int64_t{screenHeight} - height) / 2);
}

bool WindowCreateImpl(int width, int height, int x, int y, bool centre) {
  // The main window has no frame: its window rectangle is its client rectangle.
  if (centre) CentreOnScreen(width, height, x, y);
  return TheMainWindow().Create({x, y, width, height}, {});
}

bool WindowCreateFromImgImpl(const char* name, int x, int y, bool centre, const ArchiveImageLookup& archiveImages) {
  if (name == nullptr) return false;
  const std::string path = std::string("ucfile/") + name;
  ka_base::KaFile* files = ka_base::kaGetBase()->GetFileSystem();
  ka_base::KaImage loaded;
  const ka_base::KaImage* image = nullptr;
  if (files != nullptr && files->IsFile(path.c_str())) {
    // A file that exists but does not load ends the attempt; the archive is not asked for the same
    // name.
    if (!loaded.LoadFile(path.c_str())) return false;
    image = &loaded;
  } else if (archiveImages) {
    image = archiveImages(name);
  }
  if (image == nullptr || image->GetPixels() == nullptr || image->GetWidth() <= 0 || image->GetHeight() <= 0) {
    return false;
  }
  const int width = image->GetWidth(), height = image->GetHeight();
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // With fewer than four bytes a pixel, the memcpy below would read past the image's data.
  if (image->GetDataSize() < count * 4) return false;
  // The shape looks at whole 32-bit pixels: any non-zero byte keeps a pixel.
  std::vector<uint32_t> pixels(count);
  std::memcpy(pixels.data(), image->GetPixels(), count * 4);
  const std::vector<ShapeRect> shape = ShapeFromPixels(pixels.data(), width, height);
  ka_base::KaLog::Info(ka_base::kaGetBaseLog(), " REG %d\n", static_cast<int>(shape.size()));
  if (shape.empty()) return false;
  if (centre) CentreOnScreen(width, height, x, y);
  return TheMainWindow().Create({x, y, width, height}, shape);
}
