// The script API's functions for updates, the game start, packs and native modules, as the skin
// calls them (the window registers them into the script). They run on the UI thread and reach the
// update thread only through its command queue and the update status's lock.
#pragma once
#include <cstdint>
#include <string>

// The update thread's status number and a copy of its text (at most 255 characters; the copy
// stays valid until the next call).
int32_t GetUpdateStatus();
const char* GetUpdateInfo();
// Queue a start with the list server's name, address and port; a stop; a stop that also ends the
// program.
void StartUpdate(const char* name, const char* ip, int32_t port);
void StopUpdate();
void WindowClose();

// The report server the game client is told of (at most 127 characters).
void SetLogServer(const char* text);
// The start parameters: ";key=value" for every "/key:value" word of the command-line tail, in
// order; left empty when they would reach 510 characters.
void ParseStartParams(const std::string& tail);
const char* GetGameStartParams();

// The client's command line after its program name: "ur;name=<name>;ip=<ip>;port=<port>", then
// ";ra=<log server>" when one is set, then the start parameters. False when a field holds ";",
// "=" or a control character (it would add keys of its own), or the line would not fit 1,023
// characters.
bool BuildGameCommandLine(const char* name, const char* ip, int32_t port, std::string& line);
// Starts "client.exe" from the game folder with that line as its one argument, and ends the
// launcher. Without "client.exe" (or when it is no executable file) a box says so and the
// launcher ends after it; nothing is started then.
void StartGame(const char* name, const char* ip, int32_t port);
// The same the older way: no plug-in is told, and a missing "client.exe" only shows its box.
void StartGame_old(const char* name, const char* ip, int32_t port);

// Merges the update pack into the target pack (names normalised as the pack file system does);
// refused while an update runs. True on success.
bool MergerPack(const char* target, const char* update);

// One native module and two function slots for the skin's own native calls. Addresses travel as
// numbers that hold them whole. LoadDll keeps the module (a module already loaded is not freed);
// UnloadDll frees it and clears both slots (1 when there was one); SetAPI1/SetAPI2 look a
// function up in the module (without one the slot stays) and answer the slot; CallAPI1 calls slot
// 1 with a text (1 when it was set), CallAPI2 answers slot 2's answer (0 when unset).
double LoadDll(const char* path);
int32_t UnloadDll();
double SetAPI1(const char* name);
double SetAPI2(const char* name);
int32_t CallAPI1(const char* text);
int32_t CallAPI2();
