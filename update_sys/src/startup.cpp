#include "startup.h"

#include <memory>
#include <string>

#include "builtin_config.h"
#include "command_tail.h"
#include "ka_base.h"
#include "ka_file.h"
#include "ka_pack_and_ansi_manager.h"
#include "ka_pack_manager.h"
#include "lan_message_box.h"
#include "main_window.h"
#include "platform/desktop/desktop.h"
#include "platform/drive_info.h"
#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/sleep.h"
#include "platform/system_info.h"
#include "plugin_host.h"
#include "render/render.h"
#include "report_mode.h"
#include "report_request.h"
#include "self_update.h"
#include "ui_requests.h"
#include "update_api.h"
#include "update_thread.h"

bool g_dumpInfo = false;

namespace {

using platform::MessageIcon;

constexpr size_t kMaxExecutablePath = 1023;
constexpr size_t kMaxCurrentDirectory = 260;
constexpr double kMinFreeKilobytes = 102400;
// How long a launcher started by the hand-over waits for the one that started it to end.
constexpr int kPreviousLauncherWaitMs = 5000;
constexpr int kLockRetryMs = 100;

}  // namespace

bool CheckSingleInstance(const char* exeFileName, bool waitForPrevious) {
  int waited = 0;
  while (true) {
    switch (platform::AcquireInstanceLock(exeFileName)) {
      case platform::InstanceLockResult::kAcquired:
        return true;
      case platform::InstanceLockResult::kFailed:
        ShowLanMessageBox("msg_create_mutex_false", "msg_error", MessageIcon::kInformation);
        return false;
      case platform::InstanceLockResult::kHeldElsewhere:
        if (!waitForPrevious || waited >= kPreviousLauncherWaitMs) {
          ShowLanMessageBox("msg_exe_already_run", "msg_error", MessageIcon::kInformation);
          return false;
        }
        platform::SleepMs(kLockRetryMs);
        waited += kLockRetryMs;
        break;
    }
  }
}

bool CheckWorkingFolder() {
  const std::string folder = platform::CurrentDirectory();
  if (folder.empty() || folder.size() >= kMaxCurrentDirectory) {
    ShowLanMessageBox("msg_dir_wrong", "msg_error", MessageIcon::kInformation);
    return false;
  }
  switch (platform::QueryDriveType(folder.c_str())) {
    case platform::DriveType::kUnknown:
      ShowLanMessageBox("msg_driver_wrong", "msg_warning", MessageIcon::kExclamation);
      break;
    case platform::DriveType::kRemovable:
      ShowLanMessageBox("msg_move_disk_wrong", "msg_warning", MessageIcon::kExclamation);
      break;
    case platform::DriveType::kRemote:
      ShowLanMessageBox("msg_remote_drive_wrong", "msg_warning", MessageIcon::kExclamation);
      break;
    case platform::DriveType::kCdRom:
      ShowLanMessageBox("msg_cdrom_disk_wrong", "msg_warning", MessageIcon::kInformation);
      return false;
    default:
      break;
  }
  platform::DiskSpace space;
  const bool known = platform::QueryDiskSpace(folder.c_str(), space);
  // Kilobytes a unit times the units, rounded down; a double holds any disk's figure closely
  // enough for the comparison.
  const double freeKilobytes = static_cast<double>(space.unitBytes) / 1024.0 * static_cast<double>(space.availableUnits);
  if (!known || static_cast<uint64_t>(freeKilobytes) < kMinFreeKilobytes) {
    ShowLanMessageBox("msg_disk_not_enough", "msg_error", MessageIcon::kInformation);
    return false;
  }
  return true;
}

LauncherFileSystems::LauncherFileSystems() {
  m_disk = ka_base::kaCreateFileSystem();
  if (m_disk == nullptr) return;
  auto* packs = new CKaPackManager();
  // A missing or broken "game.kap" leaves the packs empty; the disk still serves.
  packs->AddPack("game.kap", false, false);
  m_combined = new CKaPackAndAnsiManager(packs, m_disk);
}

LauncherFileSystems::~LauncherFileSystems() {
  delete m_combined;
  delete m_disk;
}

int WinMain(const std::string& tail) {
  const int reportAt = FindReportSwitch(tail.c_str());
  if (reportAt >= 0) {
    // A malformed report line ends the process without a word.
    ReportRequest request;
    if (ParseReportRequest(tail.c_str(), reportAt, request)) RunReportMode(tail.c_str(), request);
    return 0;
  }
  if (HasSwitch(tail, "--dumpinfo")) g_dumpInfo = true;

  const std::string executable = platform::ExecutablePath().substr(0, kMaxExecutablePath);
  const std::string exeFileName = executable.substr(executable.find_last_of('/') + 1);
  if (!CheckSingleInstance(exeFileName.c_str(), HasSwitch(tail, "-nochecknew"))) return 0;
  if (!CheckWorkingFolder()) return 0;
  if (RunSelfUpdateHandOff(tail) == HandOffResult::kEnd) return 0;
  if (!platform::OpenDesktop()) {
    ShowLanMessageBox("msg_ole_init_failed", "msg_error", MessageIcon::kInformation);
    return 0;
  }

  LauncherFileSystems files;
  if (files.Combined() == nullptr) return 0;
  // A failed start leaves its reason in the base's last-error text only: this configuration
  // gives the loggers no output; the renderer then finds no script host and says so. Every end
  // after this point goes through RunLauncher's one shutdown and kaBaseRelease, which is safe
  // after a failed start too.
  ka_base::kaBaseInit(kNormalConfig, files.Combined(), 0);
  ParseStartParams(tail);
  CMainWindow& window = TheMainWindow();
  CRender& renderer = TheRender();
  window.Attach(platform::GetDesktopWindowSystem(), &renderer);
  // The script API's boxes and the quit after the game start reach the window from here on.
  SetUiRequests(&window);
  const std::unique_ptr<CUpdateWorker> updateWorker = MakeUpdateWorker(TheUpdateThread(), window);
  const int exitCode = RunLauncher(window, renderer, *updateWorker);
  SetUiRequests(nullptr);
  window.Attach(nullptr, nullptr);
  ka_base::kaBaseRelease();
  // Last: the plug-ins saw the launcher's shutdown before theirs, and their modules are unloaded
  // while their own statics still stand.
  ShutdownPlugins();
  return exitCode;
}
