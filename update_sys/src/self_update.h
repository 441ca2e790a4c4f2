// The hand-over between the running launcher and a new copy of it that the update wrote as
// "game_new.tmp":
//   1. "game.exe" finds "game_new.tmp", starts it with " -copynew" and ends;
//   2. the new copy puts itself over "game.exe" and starts that with " -nochecknew", and ends;
//   3. the new "game.exe" removes the temporary names and runs normally.
// The names are the game folder's (the current directory's).
#pragma once
#include <string>

enum class HandOffResult {
  kContinue,  // go on with the normal start
  kEnd,       // start-up ends here (another process took over, or a box said why not)
};

// The name a "game_new.tmp" that cannot be started is moved to, so it is not tried at every start.
extern const char kRefusedNewExecutable[];

// The local file an update compares with the server's file of that name: a waiting
// "game_new.tmp" stands for "game.exe"; every other name stands for itself.
std::string LocalFileFor(const std::string& serverName);

// Runs the hand-over step the tail's switches ask for (see above).
HandOffResult RunSelfUpdateHandOff(const std::string& tail);
