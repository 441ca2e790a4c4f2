// What kind of disk a folder lies on and how much room is left there: the launcher warns when it
// runs from a removable, network or CD-ROM drive and refuses to update onto a full disk.
//
// Contract:
//  - The kind comes from the file-system type of the folder's mount: ISO 9660 and UDF are CD-ROM;
//    NFS, SMB and CIFS are remote; tmpfs and ramfs are RAM disks; any other file system on a block
//    device the system marks removable is removable; every other local file system (overlay and
//    container roots included) is fixed. Unknown only when the folder's file system cannot be
//    read at all.
//  - Both queries can be replaced (SetDriveQueries), so callers' rules are tested for every kind
//    and size on any machine. Replacing is meant for tests, before other threads ask.
#pragma once
#include <cstdint>

namespace platform {

// The drive kinds, numbered as the launcher's checks name them.
enum class DriveType : int {
  kUnknown = 0,
  kNoRoot = 1,
  kRemovable = 2,
  kFixed = 3,
  kRemote = 4,
  kCdRom = 5,
  kRamDisk = 6,
};

// Free room as the disk counts it: allocation units of a size, and how many of them this user
// may still take.
struct DiskSpace {
  uint64_t unitBytes = 0;
  uint64_t availableUnits = 0;
};

using DriveTypeQuery = DriveType (*)(const char* folder);
using DiskSpaceQuery = bool (*)(const char* folder, DiskSpace& space);

// The kind of drive the folder (a native-text name under the rules of files.h) lies on.
DriveType QueryDriveType(const char* folder);
// The free room where the folder lies; false when it cannot be read.
bool QueryDiskSpace(const char* folder, DiskSpace& space);

// Replaces the queries above (null restores the system's).
void SetDriveQueries(DriveTypeQuery driveType, DiskSpaceQuery diskSpace);

}  // namespace platform
