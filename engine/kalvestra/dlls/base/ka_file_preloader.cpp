#include "ka_file_preloader.h"

#include <mutex>

#include "ka_log.h"

namespace ka_base {
namespace {

// Held while the preloader is asked, so that it cannot be deleted under a caller.
std::mutex g_preloaderLock;
KaFilePreloader* g_preloader = nullptr;

}  // namespace

void kaSetFilePreloader(KaFilePreloader* preloader) {
  KaFilePreloader* previous;
  {
    std::lock_guard<std::mutex> guard(g_preloaderLock);
    previous = g_preloader;
    g_preloader = preloader;
  }
  if (previous != nullptr) {
    previous->Stop();
    delete previous;
  }
}

KaArchive* PreloadFile(const char* name) {
  KaArchive* archive = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_preloaderLock);
    if (g_preloader != nullptr) archive = g_preloader->TakeFinished(name);
  }
  if (archive != nullptr) KaLog::Info(GetEngineLog(), "Preload succeed: %s\n", name);
  return archive;
}

}  // namespace ka_base
