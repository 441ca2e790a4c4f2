// KaSystemInfoImplLinux: the system information provider of a Linux machine. It reads what the
// kernel and the system tell (platform/machine_info.h), the display mode from the desktop when a
// display can be opened, and the first network interface that is not the loopback.
//
// Contract:
//  - Every text is "Unknown" until Collect; afterwards whatever no source told stays "Unknown"
//    (numbers 0). Fields Linux has no counterpart for are never filled with a Windows value: the
//    display's pixel format is 0 and the drives are mount points.
//  - Without a network interface the hardware address is zero and address and mask are empty;
//    a hardware address longer than 8 bytes is cut to 8.
//  - At most kMaxListedDrives drives, in the order of the mount table.
//  - Every source can be replaced (KaSystemSources), so that tests run over a tree of their own
//    and without a display or network.
#pragma once
#include <string>
#include <vector>

#include "ka_system_info.h"
#include "platform/display_info.h"
#include "platform/machine_info.h"
#include "platform/system_info.h"

namespace ka_base {

struct KaSystemSources {
  platform::MachineRoots roots;
  bool (*readDisplayMode)(platform::DisplayMode& mode) = &platform::ReadDisplayMode;
  std::vector<platform::NetworkInterface> (*listInterfaces)() = &platform::ListNetworkInterfaces;
  std::string (*userName)() = &platform::UserName;
};

class KaSystemInfoImplLinux : public IKaSystemInfoImpl {
 public:
  explicit KaSystemInfoImplLinux(KaSystemSources sources = KaSystemSources());

  bool Collect() override;
  void GetInfo(KaSystemInfoData& info) override;
  int GetDriveCount() override { return m_iDrivesCount; }
  const char* GetDriveName(int index) override;
  uint32_t GetDriveType(int index) override;
  uint32_t GetDriveTotalSize(int index) override;
  uint32_t GetDriveFreeSize(int index) override;

 private:
  // Fails its assertion for an index outside the drives listed.
  const platform::MountedDrive& Drive(int index) const;
  void CollectNetwork();

  KaSystemSources m_sources;
  KaSystemInfoData m_collected;  // the fields GetInfo answers
  std::vector<platform::MountedDrive> m_drives;
  int m_iDrivesCount = 0;
};

}  // namespace ka_base
