// The hook for a background preloader: something that reads files ahead on threads of its own and
// keeps the finished ones until the file system asks for them. The disk's OpenRead asks first
// (unless kBypassCache), so a file read ahead is answered from memory.
//
// No preloader is installed by the engine itself; until one is, PreloadFile answers null.
#pragma once

namespace ka_base {

class KaArchive;

class KaFilePreloader {
 public:
  virtual ~KaFilePreloader() = default;
  // A loading archive over the file of exactly that name when it has been read, taken out of the
  // preloader's list (the caller owns it); null when it is not (yet) there. Called from any thread.
  virtual KaArchive* TakeFinished(const char* name) = 0;
  // Stops the reading threads and waits for them; called before the preloader is deleted.
  virtual void Stop() = 0;
};

// Installs the process-wide preloader, which the file system then owns; a previous one is stopped
// and deleted. Null just removes the current one.
void kaSetFilePreloader(KaFilePreloader* preloader);

// The preloaded archive of that name (logged as "Preload succeed: %s\n" to the root logger), or
// null when there is no preloader or it does not have the file.
KaArchive* PreloadFile(const char* name);

}  // namespace ka_base
