/*
 * Starts programs, opens files and addresses, reads and writes registry strings, and shows or
 * queues message boxes. OpenUrl goes through ShellExecute, which sends its target to the
 * platform's URL call, to StartLogged or to the desktop's opener. ExecEx also starts through
 * StartLogged, but it alone queues an error box when a start fails; ShellExecute only logs and
 * answers false. GetRegString and InstallPathKey answer pointers into static storage that their
 * next call overwrites, so a caller that needs the text longer must copy it.
 */
#include "system_api.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game_res_table.h"
#include "ka_log.h"
#include "lan_message_box.h"
#include "platform/desktop/message_box.h"
#include "platform/files.h"
#include "platform/open_url.h"
#include "platform/process_start.h"
#include "platform/registry.h"
#include "render/native_cut.h"
#include "ui_requests.h"

namespace {

using ka_base::GetEngineLog;
using ka_base::KaLog;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

constexpr const char* kOpener = "/usr/bin/xdg-open";
constexpr const char* kInstallPathPrefix = "SOFTWARE\\Corvel\\Mekt\\Settings\\";
constexpr const char* kInstallPathValue = "InstallPath";
// The longest current directory the install path takes (the game reads it into that room).
constexpr size_t kInstallPathRoom = 260;
// Texts of an error request keep at most this many bytes.
constexpr size_t kErrorTextLimit = 1023;
// The Windows error number of a parameter that is refused.
constexpr int kInvalidParameter = 87;

const char* TextOr(const char* text, const char* otherwise) { return text != nullptr ? text : otherwise; }
bool IsEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

// Does nothing while no UI requests object is set. The text is cut at 1023 bytes, so a very long
// program name can push the error number out of it.
void QueueStartFailure(const char* program, int error) {
  char text[kErrorTextLimit + 1];
  std::snprintf(text, sizeof text, "CreateProcess '%s' failed (%d).\n", TextOr(program, ""), error);
  if (CUiRequests* requests = GetUiRequests()) {
    requests->RequestErrorBox(text, GetLanString("msg_error"), CUiRequests::kInformation, false);
  }
}

// Starts program with arguments and logs the start or its failure; error gets the failure.
bool StartLogged(const char* program, const std::vector<std::string>& arguments, const char* directory, int& error) {
  std::string shown;
  // The quoted form is for the log only. The words reach the new process as a list, so a blank
  // inside one does not split it.
  for (const std::string& word : arguments) shown += (shown.empty() ? "'" : " '") + word + "'";
  error = 0;
  const bool started = platform::StartProcessWithArguments(program, arguments, directory, &error);
  if (started) {
    KaLog::Info(GetEngineLog(), "started '%s' with %s in '%s'", program, shown.c_str(), TextOr(directory, "."));
  } else {
    KaLog::Warn(GetEngineLog(), "could not start '%s' with %s in '%s' (%d)", program, shown.c_str(),
                TextOr(directory, "."), error);
  }
  return started;
}

// Hands a document, folder or web address to the desktop's opener as its one argument.
bool OpenWithOpener(const std::string& target) {
  int error = 0;
  return StartLogged(kOpener, {"xdg-open", target}, nullptr, error);
}

MessageButtons ButtonsOfType(int32_t type) {
  // The low four bits choose the buttons and the next four the icon: 0x24 gives 4 here, yes and
  // no, and 0x20 in IconOfType, the question icon. A value without a case, such as 2, falls back
  // to a plain OK.
  switch (type & 0x0F) {
    case 1:
      return MessageButtons::kOkCancel;
    case 3:
      return MessageButtons::kYesNoCancel;
    case 4:
      return MessageButtons::kYesNo;
    case 5:
      return MessageButtons::kRetryCancel;
    default:
      return MessageButtons::kOk;
  }
}

MessageIcon IconOfType(int32_t type) {
  switch (type & 0xF0) {
    case 0x10:
      return MessageIcon::kError;
    case 0x20:
      return MessageIcon::kQuestion;
    case 0x30:
      return MessageIcon::kExclamation;
    case 0x40:
      return MessageIcon::kInformation;
    default:
      return MessageIcon::kNone;
  }
}

}  // namespace

// A null key gives the empty text, so the result can be used as a string without a test.
const char* Lan(const char* key) { return key != nullptr ? GetLanString(key) : ""; }

bool ExecEx(const char* program, const char* commandLine, const char* directory) {
  const char* line = TextOr(commandLine, "");
  // The line is copied into a buffer of fixed room: a line that does not fit is refused whole,
  // since a cut one would start the program with other arguments than asked.
  if (std::strlen(line) >= static_cast<size_t>(kExecCommandLineRoom)) {
    KaLog::Warn(GetEngineLog(), "could not start '%s': its command line is longer than %d characters",
                TextOr(program, ""), kExecCommandLineRoom - 1);
    QueueStartFailure(program, kInvalidParameter);
    return false;
  }
  std::vector<std::string> arguments = platform::SplitCommandLine(line, true);
  std::string file = TextOr(program, "");
  // Without a program name the line's first word names the program. It also stays in the list,
  // whose first entry is the name the program sees as its own, as in OpenWithOpener.
  if (file.empty() && !arguments.empty()) file = arguments.front();
  int error = 0;
  // With no file at all the start is never tried and error is still 0, which is why the box below
  // then gets kStartFileNotFound instead.
  if (file.empty() || !StartLogged(file.c_str(), arguments, IsEmpty(directory) ? nullptr : directory, error)) {
    QueueStartFailure(program != nullptr ? program : file.c_str(), file.empty() ? platform::kStartFileNotFound : error);
    return false;
  }
  return true;
}

// Tries the target in a fixed order: an address, then an existing path, which is either run as a
// program or handed to the opener. True means that the start or hand-over succeeded, not that the
// document was shown.
bool ShellExecute(const char* verb, const char* file, const char* parameters, const char* directory, int32_t show) {
  (void)show;
  if (IsEmpty(file)) return false;
  const std::string action = TextOr(verb, "");
  // An empty or null verb counts as "open"; other verbs, such as "print", are logged and refused
  // before the target is looked at.
  if (!action.empty() && action != "open" && action != "explore") {
    KaLog::Warn(GetEngineLog(), "'%s' of '%s' is not done here", action.c_str(), file);
    return false;
  }
  if (platform::IsOpenableUrl(file)) {
    KaLog::Info(GetEngineLog(), "opening the address '%s'", file);
    return platform::OpenUrl(file);
  }
  std::string path;
  std::error_code failed;
  // The error_code form of exists does not throw: a path that cannot be examined counts as missing
  // and is refused like one that is not there.
  if (!platform::ResolvePath(file, path) || !std::filesystem::exists(path, failed)) {
    KaLog::Warn(GetEngineLog(), "could not open '%s': no such file or address", file);
    return false;
  }
  // The verb "explore" skips this branch, so a runnable file is then handed to the opener instead
  // of being started.
  if (action != "explore" && platform::IsRunnableProgram(file)) {
    std::vector<std::string> arguments = platform::SplitCommandLine(TextOr(parameters, ""), false);
    // The parameters hold no program name, so the resolved path goes in front: "-a b" becomes the
    // path, "-a" and "b".
    arguments.insert(arguments.begin(), path);
    int error = 0;
    return StartLogged(file, arguments, IsEmpty(directory) ? nullptr : directory, error);
  }
  // An absolute path: a name beginning with "-" must not read as an option of the opener.
  return OpenWithOpener(std::filesystem::absolute(path, failed).string());
}

bool OpenUrl(const char* url, int32_t show) {
  if (url == nullptr) return false;
  return ShellExecute("open", url, nullptr, nullptr, show);
}

const char* GetRegString(const char* key, const char* name) {
  static char buffer[kRegStringRoom];
  // Cleared first, so a null key, a failed read or a value too long for the room gives the empty
  // text and not the previous call's value.
  buffer[0] = '\0';
  std::string value;
  // The strict comparison leaves room for the terminator, which the copy's extra byte brings
  // along. A longer value is dropped whole, not cut.
  if (key != nullptr && platform::ReadRegistryString(key, name, value) && value.size() < sizeof buffer) {
    std::memcpy(buffer, value.c_str(), value.size() + 1);
  }
  return buffer;
}

bool SetRegString(const char* key, const char* name, const char* data) {
  return platform::WriteRegistryString(key, name, data);
}

const char* InstallPathKey() {
  // Static, so the pointer outlives the call; it holds until the next call builds the key anew.
  // With the texts "a" and "b" the key ends in "a_b", which gives each pair of language texts its
  // own install path.
  static std::string key;
  key = std::string(kInstallPathPrefix) + GetLanString("local") + "_" + GetLanString("language");
  return key.c_str();
}

bool WriteInstallPathToReg() {
  const std::string directory = platform::CurrentDirectory();
  // A path of 260 bytes is already refused, since the terminator needs the last place; 259 is the
  // longest one written.
  if (directory.empty() || directory.size() >= kInstallPathRoom) {
    ShowLanMessageBox("msg_dir_wrong", "msg_error", MessageIcon::kInformation);
    return false;
  }
  return SetRegString(InstallPathKey(), kInstallPathValue, directory.c_str());
}

// True only for a Yes to a question; the plain information box answers false even when it is
// confirmed.
bool ShowMessage(const char* caption, const char* message, bool question) {
  if (!question) {
    platform::AskMessageBox(message, caption, MessageIcon::kInformation, MessageButtons::kOk);
    return false;
  }
  return platform::AskMessageBox(message, caption, MessageIcon::kQuestion, MessageButtons::kYesNo) ==
         MessageAnswer::kYes;
}

int32_t ShowErrorMsg(const char* message, const char* caption, int32_t type) {
  // The answer is the numeric value of MessageAnswer, so callers that compare numbers depend on
  // that enumeration's values.
  return static_cast<int32_t>(platform::AskMessageBox(message, caption, IconOfType(type), ButtonsOfType(type)));
}

void PostErrorMsg(const char* message, const char* caption, int32_t kind) {
  CUiRequests* requests = GetUiRequests();
  if (requests == nullptr) return;
  // Queues the box without waiting for an answer. Kind 0 asks for the information type, and other
  // kinds keep the type; only negative ones also set the last flag, so 1 gives kKeepType with
  // false and -1 gives kKeepType with true.
  requests->RequestErrorBox(CutNativeText(TextOr(message, ""), kErrorTextLimit),
                            CutNativeText(TextOr(caption, ""), kErrorTextLimit),
                            kind == 0 ? CUiRequests::kInformation : CUiRequests::kKeepType, kind < 0);
}
