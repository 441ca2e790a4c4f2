// The command-line tail of the launcher: everything after the program name, its words separated
// by blanks. Switches count only as whole words, so a start parameter meant for the game client
// ("/...") never reads as one of the launcher's own.
#pragma once
#include <string>

// True when word is one of the tail's blank-separated words.
bool HasSwitch(const std::string& tail, const char* word);

// The tail made of the program's arguments (argv[1] on), joined by single blanks as they are.
std::string MakeCommandTail(int argc, const char* const* argv);
