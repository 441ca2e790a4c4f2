// game.exe: the launcher and updater of the game, run from the game's folder.
#include "command_tail.h"
#include "startup.h"

int main(int argc, char** argv) { return WinMain(MakeCommandTail(argc, argv)); }
