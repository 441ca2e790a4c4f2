#include "self_update.h"

#include <string>

#include "command_tail.h"
#include "lan_message_box.h"
#include "platform/file_copy.h"
#include "platform/files.h"
#include "process_tools.h"

const char kRefusedNewExecutable[] = "game_new.bad";

namespace {

constexpr const char* kExecutable = "game.exe";
constexpr const char* kNewExecutable = "game_new.tmp";
constexpr const char* kOlderNewExecutable = "game_new.exe";
constexpr const char* kCopyFailed = "Copy new Update exe fail!";

bool Exists(const char* name) {
  platform::FileStatus status;
  return platform::GetFileStatus(name, status);
}

void ShowCopyFailure(const std::string& reason) {
  platform::ShowMessageBox(reason.empty() ? kCopyFailed : reason.c_str(), "Error",
                           platform::MessageIcon::kInformation);
}

// This process is the new copy: put it over "game.exe" and start that. The old launcher stays in
// place until a whole copy has been renamed over it.
HandOffResult CopyNewOverOld() {
  if (Exists(kNewExecutable) || Exists(kOlderNewExecutable)) {
    // What would keep the old launcher from being deleted also keeps it from being replaced.
    platform::FileStatus status;
    if (platform::GetFileStatus(kExecutable, status) && !status.ownerWrite &&
        platform::SetWritable(kExecutable, true) != platform::FileError::kNone) {
      if (!ForceDeleteFile(kExecutable)) return HandOffResult::kEnd;
    }
  }
  std::string reason;
  if (platform::CopyFileOver(kNewExecutable, kExecutable, true, &reason) != platform::FileError::kNone &&
      platform::CopyFileOver(kOlderNewExecutable, kExecutable, true, &reason) != platform::FileError::kNone) {
    ShowCopyFailure(reason);
    return HandOffResult::kEnd;
  }
  if (!StartProcess(kExecutable, " -nochecknew")) ShowCopyFailure(std::string());
  return HandOffResult::kEnd;
}

}  // namespace

std::string LocalFileFor(const std::string& serverName) {
  return serverName == kExecutable && Exists(kNewExecutable) ? kNewExecutable : serverName;
}

HandOffResult RunSelfUpdateHandOff(const std::string& tail) {
  const bool noCheck = HasSwitch(tail, "-nochecknew");
  if (noCheck) {
    ForceDeleteFile(kNewExecutable);
    ForceDeleteFile(kOlderNewExecutable);
  }
  if (HasSwitch(tail, "-copynew")) return CopyNewOverOld();
  if (!noCheck && Exists(kNewExecutable)) {
    if (StartProcess(kNewExecutable, " -copynew")) return HandOffResult::kEnd;
    // A new copy that cannot run must not keep the launcher from starting, now or next time.
    platform::RenameFile(kNewExecutable, kRefusedNewExecutable, true);
  }
  return HandOffResult::kContinue;
}
