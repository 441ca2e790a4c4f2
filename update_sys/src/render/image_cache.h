// CImageCache: the skin's images by name. Each name the skin draws or loads is decoded once into
// a surface and kept; a name that cannot be loaded maps to the default image (one magenta
// pixel), so a missing picture shows as a visible stand-in instead of failing the frame.
//
// Images come from "ucfile\<name>" through the engine's file system first (a loose or packed
// file wins over the skin archive), and else from the images decoded out of the skin archive at
// start-up, which the renderer hands over with AddArchiveImage.
//
// Contract:
//  - The cache owns every surface and archive image. Several names may map to the default
//    image; it is never deleted by UnloadImageSurface, only by Clear.
//  - An archive image stays in the archive map when a surface is made from it (the pixels are
//    copied), so a name unloaded with UnloadImageSurface can be loaded again.
//  - Names are compared exactly (with case).
//  - Used on the UI thread only.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "render/device_2d.h"

namespace ka_base {
class KaImage;
}

class CImageCache {
 public:
  // An empty cache whose default image is still empty.
  CImageCache();
  // Clear.
  ~CImageCache();
  CImageCache(const CImageCache&) = delete;
  CImageCache& operator=(const CImageCache&) = delete;

  // Makes the default image a 1 x 1 surface of 0xFFFF00FF (done once, before the first frame).
  void CreateDefaultImage();
  // The stand-in of every image that cannot be loaded.
  CDevice2D* GetDefaultImage() { return &m_default; }

  // Takes an image decoded from the skin archive under its file name; one already there is
  // replaced. A null image is ignored.
  void AddArchiveImage(const std::string& fileName, std::unique_ptr<ka_base::KaImage> image);
  // The archive image of that file name, or null; it stays the cache's.
  const ka_base::KaImage* FindArchiveImage(const std::string& fileName) const;

  // Loads name afresh (file first, then archive image, else the default image), caches the
  // result under the name and answers it; a surface cached before under the name is replaced.
  CDevice2D* LoadImageSurface(const char* name);
  // The cached surface of name, else LoadImageSurface; never null.
  CDevice2D* GetImageSurface(const char* name);
  // Forgets name and deletes its surface, unless that is the default image.
  void UnloadImageSurface(const char* name);
  // Whether "ucfile\<name>" is a file, or name is cached or an archive image.
  bool UcFileExists(const char* name) const;

  // Deletes every surface and archive image and empties the default image (at shutdown).
  void Clear();

 private:
  // Deletes a cached surface unless it is the default image.
  void Delete(CDevice2D* surface);

  std::map<std::string, CDevice2D*> m_images;
  std::map<std::string, std::unique_ptr<ka_base::KaImage>> m_archiveImages;
  CDevice2D m_default;
};
