/*
 * Sorts a folder into a drive kind by its file system's magic number, asking sysfs about the block
 * device only when that number does not settle it. Free space comes from statvfs. Callers reach
 * both answers through function pointers held in atomics, which start at the system versions and
 * can be swapped or put back.
 */
#include "platform/drive_info.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <fstream>
#include <string>

#include "platform/files.h"

namespace platform {
namespace {

// File-system magic numbers that linux/magic.h does not name on every system.
constexpr long kUdfMagic = 0x15013346;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;

// True when the block device under the folder is marked removable (a partition asks its disk).
bool IsRemovableDevice(dev_t device) {
  const std::string base =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  // A partition's sysfs directory has no removable file of its own and lies inside its disk's, so
  // ".." reaches the disk's flag. The first file that yields a number decides; a device with
  // neither file counts as not removable.
  for (const char* file : {"/removable", "/../removable"}) {
    std::ifstream in(base + file);
    int flag = 0;
    if (in >> flag) return flag == 1;
  }
  return false;
}

DriveType SystemDriveType(const char* folder) {
  std::string path;
  struct statfs info;
  if (!ResolvePath(folder, path) || statfs(path.c_str(), &info) != 0) return DriveType::kUnknown;
  switch (static_cast<long>(info.f_type)) {
    case ISOFS_SUPER_MAGIC:
    case kUdfMagic:
      return DriveType::kCdRom;
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case kCifsMagic:
    case kSmb2Magic:
      return DriveType::kRemote;
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
      return DriveType::kRamDisk;
    default:
      break;
  }
  struct stat status;
  if (stat(path.c_str(), &status) == 0 && IsRemovableDevice(status.st_dev)) return DriveType::kRemovable;
  return DriveType::kFixed;
}

bool SystemDiskSpace(const char* folder, DiskSpace& space) {
  std::string path;
  struct statvfs info;
  if (!ResolvePath(folder, path) || statvfs(path.c_str(), &info) != 0) return false;
  // f_bavail counts units of f_frsize, not f_bsize, and leaves out blocks reserved for root. 1000
  // available units of 4096 bytes mean 4,096,000 bytes.
  space.unitBytes = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  space.availableUnits = info.f_bavail;
  return true;
}

std::atomic<DriveTypeQuery> driveTypeQuery{SystemDriveType};
std::atomic<DiskSpaceQuery> diskSpaceQuery{SystemDiskSpace};

}  // namespace

DriveType QueryDriveType(const char* folder) { return driveTypeQuery.load()(folder); }

bool QueryDiskSpace(const char* folder, DiskSpace& space) { return diskSpaceQuery.load()(folder, space); }

void SetDriveQueries(DriveTypeQuery driveType, DiskSpaceQuery diskSpace) {
  driveTypeQuery = driveType != nullptr ? driveType : SystemDriveType;
  diskSpaceQuery = diskSpace != nullptr ? diskSpace : SystemDiskSpace;
}

}  // namespace platform
