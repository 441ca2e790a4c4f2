/*
 * Hands out surfaces by name, making each on first request from a file or from an image handed
 * over earlier. GetImageSurface falls back to LoadImageSurface, which stores whatever it got, the
 * default image included, so a failed name is not tried again until it is unloaded or loaded
 * afresh. Deletion goes through Delete, because slots may point at the member m_default.
 */
#include "render/image_cache.h"

#include <string>

#include "math/kam_image.h"

namespace {

constexpr uint32_t kDefaultImageColour = 0xFFFF00FF;

}  // namespace

CImageCache::CImageCache() = default;

CImageCache::~CImageCache() { Clear(); }

void CImageCache::CreateDefaultImage() { m_default.Resize(1, 1, kDefaultImageColour); }

void CImageCache::AddArchiveImage(const std::string& fileName, std::unique_ptr<ka_base::KaImage> image) {
  if (image != nullptr) m_archiveImages[fileName] = std::move(image);
}

const ka_base::KaImage* CImageCache::FindArchiveImage(const std::string& fileName) const {
  const auto found = m_archiveImages.find(fileName);
  return found != m_archiveImages.end() ? found->second.get() : nullptr;
}

void CImageCache::Delete(CDevice2D* surface) {
  if (surface != &m_default) delete surface;
}

CDevice2D* CImageCache::LoadImageSurface(const char* name) {
  if (name == nullptr) return &m_default;
  auto surface = std::make_unique<CDevice2D>();
  CDevice2D* result = &m_default;
  if (surface->LoadFromFile(name)) {
    result = surface.release();
  } else if (const ka_base::KaImage* image = FindArchiveImage(name);
             image != nullptr && surface->LoadFromImage(*image, name)) {
    result = surface.release();
  }
  CDevice2D*& slot = m_images[name];
  // A new name has a null slot here, which delete accepts. For a known name the old surface is
  // freed, so pointers to it from earlier calls become invalid.
  if (slot != result) Delete(slot);
  slot = result;
  return result;
}

CDevice2D* CImageCache::GetImageSurface(const char* name) {
  if (name == nullptr) return &m_default;
  const auto found = m_images.find(name);
  return found != m_images.end() ? found->second : LoadImageSurface(name);
}

void CImageCache::UnloadImageSurface(const char* name) {
  if (name == nullptr) return;
  const auto found = m_images.find(name);
  if (found == m_images.end()) return;
  Delete(found->second);
  m_images.erase(found);
}

bool CImageCache::UcFileExists(const char* name) const {
  if (name == nullptr) return false;
  if (m_images.count(name) != 0 || m_archiveImages.count(name) != 0) return true;
  return UcFileIsFile(name);
}

void CImageCache::Clear() {
  for (auto& [name, surface] : m_images) Delete(surface);
  m_images.clear();
  m_archiveImages.clear();
  // Being a member, the default image is emptied rather than deleted.
  m_default.Resize(0, 0, 0);
}
