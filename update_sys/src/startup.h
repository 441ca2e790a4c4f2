// The start of the launcher: the checks before anything is shown, the hand-over to a new copy of
// the launcher, the desktop, the file systems over the game folder and "game.kap", and the base
// library with its engines.
#pragma once
#include <string>

namespace ka_base {
class KaFile;
}

// Set by "--dumpinfo": the update then writes the digests it compares to "upc_dump.txt". Written
// before the update thread starts, only read afterwards.
extern bool g_dumpInfo;

// Takes the instance lock named after the executable's file name. False after a box
// ("msg_create_mutex_false", or "msg_exe_already_run" when another launcher of that name runs).
// waitForPrevious gives a launcher that is still ending a few seconds to let go.
bool CheckSingleInstance(const char* exeFileName, bool waitForPrevious);

// The current directory, its drive and its free room. False when start-up must end (after a box
// said why); the warnings of a removable or network drive let it go on.
bool CheckWorkingFolder();

// The file systems a normal run reads through: the game folder in front of the pack "game.kap".
class LauncherFileSystems {
 public:
  LauncherFileSystems();
  ~LauncherFileSystems();
  LauncherFileSystems(const LauncherFileSystems&) = delete;
  LauncherFileSystems& operator=(const LauncherFileSystems&) = delete;

  // The combined file system; null when the disk file system could not be made.
  ka_base::KaFile* Combined() const { return m_combined; }

 private:
  ka_base::KaFile* m_disk = nullptr;
  ka_base::KaFile* m_combined = nullptr;  // owns the pack file system
};

// The launcher's entry: the command-line tail (the arguments after the program name, joined by
// blanks). Answers the process exit code: 0 on every early end.
int WinMain(const std::string& tail);
