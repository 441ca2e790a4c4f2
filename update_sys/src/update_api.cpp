/*
 * Carries out the script's calls by passing them to the update thread's queue, the update status,
 * the pack manager and the platform's process and library services. Start parameters, log server,
 * native module and slots are plain file-level variables without a lock, so callers must stay on
 * one thread. SetLogServer and ParseStartParams have to run before a game start, since
 * BuildGameCommandLine joins what they stored. In the same way LoadDll comes before SetAPI1 and
 * SetAPI2, and those before the calls through the slots.
 */
#include "update_api.h"

#include <cstdio>
#include <cstring>

#include "game_res_table.h"
#include "ka_pack_manager.h"
#include "ka_split.h"
#include "ka_str.h"
#include "kac_list.h"
#include "pack_manager.h"
#include "platform/files.h"
#include "platform/native_library.h"
#include "platform/process_start.h"
#include "plugin_host.h"
#include "ui_requests.h"
#include "update_status.h"
#include "update_thread.h"

namespace {

// Compared with "less than", so 509 characters is the longest text kept.
constexpr size_t kStartParamsLimit = 510;
constexpr size_t kLogServerLimit = 127;
// Compared with the size plus one, so the longest accepted line has 1,022 characters.
constexpr size_t kCommandLineLimit = 1023;
constexpr const char* kClient = "client.exe";

std::string startParams;
std::string logServer;
std::string statusCopy;

void* nativeModule = nullptr;
using TextFunction = void (*)(const char*);
using AnswerFunction = int32_t (*)();
// Addresses of functions inside nativeModule, valid only while that module stays loaded.
void* slot1 = nullptr;
void* slot2 = nullptr;

// A text that may stand as one value of the client's "key=value;..." parameters.
bool IsParameterValue(const char* text) {
  // Read as unsigned, since bytes from 0x80 up, as in Chinese names, could otherwise be negative
  // and pass for control characters below 0x20. An empty text is accepted.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p) {
    if (*p == ';' || *p == '=' || *p < 0x20 || *p == 0x7F) return false;
  }
  return true;
}

// "client.exe" is there as a file this launcher can start.
bool ClientIsThere() {
  platform::FileStatus status;
  return platform::GetFileStatus(kClient, status) && status.isRegular;
}

void RequestBox(const std::string& text, int type, bool quitAfter) {
  if (CUiRequests* ui = GetUiRequests()) ui->RequestErrorBox(text, GetLanString("msg_error"), type, quitAfter);
}

std::string MissingClientText() {
  return std::string(GetLanString("msg_file_not_find_1")) + kClient + GetLanString("msg_file_not_find_2");
}

// Starts the client with line as its one argument; false (with the system's error number) when it
// does not start.
bool StartClient(const std::string& line, int& error) {
  // The line travels as a single argument after the program name, so spaces in it do not split it.
  return platform::StartProcessWithArguments(kClient, {kClient, line}, nullptr, &error);
}

// A double holds whole numbers up to 2^53 exactly; null becomes 0, which the script can test for.
double AddressNumber(void* address) { return static_cast<double>(reinterpret_cast<uintptr_t>(address)); }

}  // namespace

int32_t GetUpdateStatus() { return UpdateStatus().GetStatus(); }

const char* GetUpdateInfo() {
  statusCopy = UpdateStatus().GetText();
  return statusCopy.c_str();
}

void StartUpdate(const char* name, const char* ip, int32_t port) { TheUpdateThread().PostStart(name, ip, port); }
void StopUpdate() { TheUpdateThread().PostStop(false); }
void WindowClose() { TheUpdateThread().PostStop(true); }

// Null clears the server. The cut counts bytes, not characters.
void SetLogServer(const char* text) { logServer = std::string(text != nullptr ? text : "").substr(0, kLogServerLimit); }

// "/a:1 x /b:2:3" becomes ";a=1;b=2:3": the first colon divides key from value, and words without
// a leading slash or a colon are passed over.
void ParseStartParams(const std::string& tail) {
  std::string result;
  ka_base::KaList<ka_base::KaStr> pieces;
  ka_base::SplitString(tail.c_str(), " \t\r\n", pieces, true);
  for (int i = 0; i < pieces.Num(); ++i) {
    const std::string piece = pieces[i].c_str();
    const size_t colon = piece.find(':');
    if (piece.empty() || piece[0] != '/' || colon == std::string::npos) continue;
    result += ";" + piece.substr(1, colon - 1) + "=" + piece.substr(colon + 1);
  }
  // A result that is too long is dropped whole, so no half parameter remains; startParams then
  // keeps the value it had.
  if (result.size() < kStartParamsLimit) startParams = result;
}

const char* GetGameStartParams() { return startParams.c_str(); }

bool BuildGameCommandLine(const char* name, const char* ip, int32_t port, std::string& line) {
  const char* safeName = name != nullptr ? name : "";
  const char* safeIp = ip != nullptr ? ip : "";
  if (!IsParameterValue(safeName) || !IsParameterValue(safeIp) || !IsParameterValue(logServer.c_str())) return false;
  line = std::string("ur;name=") + safeName + ";ip=" + safeIp + ";port=" + std::to_string(port);
  if (!logServer.empty()) line += ";ra=" + logServer;
  line += startParams;
  return line.size() + 1 <= kCommandLineLimit;
}

void StartGame(const char* name, const char* ip, int32_t port) {
  if (!ClientIsThere()) {
    RequestBox(MissingClientText(), CUiRequests::kKeepType, true);
    return;
  }
  NotifyPluginsStartGame();
  if (CUiRequests* ui = GetUiRequests()) ui->PostQuit();
  std::string line;
  // Preset because a refused command line skips StartClient, and the box still needs a number to
  // show.
  int error = platform::kStartFailed;
  if (!BuildGameCommandLine(name, ip, port, line) || !StartClient(line, error)) {
    char text[64];
    std::snprintf(text, sizeof text, "CreateProcess failed (%d).\n", error);
    RequestBox(text, CUiRequests::kInformation, false);
  }
}

void StartGame_old(const char* name, const char* ip, int32_t port) {
  if (!ClientIsThere()) {
    RequestBox(MissingClientText(), CUiRequests::kInformation, false);
    return;
  }
  if (CUiRequests* ui = GetUiRequests()) ui->PostQuit();
  std::string line;
  int error = 0;
  if (BuildGameCommandLine(name, ip, port, line)) StartClient(line, error);
}

bool MergerPack(const char* target, const char* update) {
  if (target == nullptr || update == nullptr || TheUpdateThread().IsUpdating()) return false;
  // A manager of its own keeps the packs opened for the merge apart from those in the shared one.
  CPackManager packs;
  packs.RegisterDefaults();
  return packs.MergePackFiles(NormalizePackPath(target), NormalizePackPath(update), true, false, false);
}

double LoadDll(const char* path) {
  void* module = platform::LoadNativeLibrary(path);
  // A failed load answers 0 and leaves the earlier module and both slots in use.
  if (module != nullptr) nativeModule = module;
  return AddressNumber(module);
}

int32_t UnloadDll() {
  if (nativeModule == nullptr) return 0;
  platform::UnloadNativeLibrary(nativeModule);
  nativeModule = nullptr;
  // The slots point into the module just unloaded; calling through them afterwards would jump to
  // code that is gone.
  slot1 = nullptr;
  slot2 = nullptr;
  return 1;
}

double SetAPI1(const char* name) {
  if (nativeModule != nullptr) slot1 = platform::FindNativeSymbol(nativeModule, name);
  return AddressNumber(slot1);
}

double SetAPI2(const char* name) {
  if (nativeModule != nullptr) slot2 = platform::FindNativeSymbol(nativeModule, name);
  return AddressNumber(slot2);
}

int32_t CallAPI1(const char* text) {
  if (slot1 == nullptr) return 0;
  // The cast is not checked: the named function must take one C string and return nothing.
  reinterpret_cast<TextFunction>(slot1)(text != nullptr ? text : "");
  return 1;
}

// An answer of 0 can mean an unset slot or a function that returned 0.
int32_t CallAPI2() {
  if (slot2 == nullptr) return 0;
  return reinterpret_cast<AnswerFunction>(slot2)();
}
