/*
 * Gives start-up code yes-or-no answers for deleting a file and launching a program, on top of the
 * platform layer. Failure is reported here, so callers need only the bool: a failed delete ends in
 * a message box, a failed start in a line on standard output.
 */
#include "process_tools.h"

#include <cstdio>
#include <string>

#include "game_res_table.h"
#include "lan_message_box.h"
#include "platform/files.h"
#include "platform/process_start.h"

namespace {

constexpr size_t kCommandLineLimit = 1023;
constexpr const char* kWriteTestFile = "testwrite.txt";

}  // namespace

bool ForceDeleteFile(const char* path) {
  platform::FileStatus status;
  if (!platform::GetFileStatus(path, status)) return true;
  if (platform::RemoveFile(path) == platform::FileError::kNone) return true;
  if (platform::SetWritable(path, true) == platform::FileError::kNone &&
      platform::RemoveFile(path) == platform::FileError::kNone) {
    return true;
  }
  // Reached only after both delete attempts failed. Whether a scratch file can be opened for
  // writing in the current folder picks the message, and the scratch file is closed before its
  // removal.
  std::FILE* probe = platform::OpenFile(kWriteTestFile, "wt", platform::FileShare::kDenyWrite, nullptr);
  if (probe == nullptr) {
    ShowLanMessageBox("msg_disk_full", "msg_error", platform::MessageIcon::kInformation);
    return false;
  }
  std::fclose(probe);
  platform::RemoveFile(kWriteTestFile);
  const std::string text = std::string(GetLanString("msg_delete_file_false")) + path;
  platform::ShowMessageBox(text.c_str(), GetLanString("msg_error"), platform::MessageIcon::kInformation);
  return false;
}

bool StartProcess(const char* program, const char* argumentText) {
  const std::string commandLine = std::string(argumentText).substr(0, kCommandLineLimit);
  int error = 0;
  if (platform::StartProcess(program, commandLine.c_str(), nullptr, &error)) return true;
  std::printf("CreateProcess failed (%d).\n", error);
  // Pushes the line out at once, even when standard output is buffered into a file or pipe.
  std::fflush(stdout);
  return false;
}
