// What the machine is: processor, memory, operating system, graphics device, network interfaces
// and disks, read from the kernel's and the system's own files, for the system information that
// report mode uploads and the processor record of the base.
//
// Contract:
//  - Only real sources are read: cpuid, /proc (cpuinfo, meminfo, mounts, the host name), /sys
//    (cpufreq, the DRM devices, block devices), /etc/os-release, getifaddrs and statvfs. What a
//    source does not say stays empty or 0; a missing or unreadable file is never an error.
//  - The folders standing for /proc, /sys and /etc can be replaced (MachineRoots), so that the
//    readers are tested over a tree laid out by the test.
//  - Every function is safe from any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/drive_info.h"

namespace platform {

// The folders the facts are read from.
struct MachineRoots {
  std::string proc = "/proc";
  std::string sys = "/sys";
  std::string etc = "/etc";
};

// Features the processor reports through cpuid; all false where there is no cpuid.
struct ProcessorFeatures {
  bool mmx = false;
  bool amd3DNow = false;
  bool sse = false;
  bool sse2 = false;
  bool timeStampCounter = false;
};

ProcessorFeatures ReadProcessorFeatures();

// The processor's rated clock in MHz: cpufreq's base frequency of cpu0, else its highest
// frequency, else the "cpu MHz" of /proc/cpuinfo (cut to whole MHz); 0 when none says.
uint32_t ReadProcessorMhz(const MachineRoots& roots);

// A mounted file system that holds files of its own (a disk, a network share, a CD-ROM); the
// kernel's pseudo file systems and RAM disks are not listed.
struct MountedDrive {
  std::string mountPoint;
  DriveType type = DriveType::kUnknown;
  // Only for fixed drives (0 for every other type): the size and the room this user may take.
  uint64_t totalBytes = 0;
  uint64_t availableBytes = 0;
};

// The graphics device: the last DRM card in /sys/class/drm.
struct GraphicsDevice {
  std::string description;  // "PCI vvvv:dddd" from its vendor and device numbers; empty if unknown
  std::string driver;       // the kernel driver bound to it
  uint64_t memoryBytes = 0;      // dedicated video memory, where the driver reports it
  uint64_t freeMemoryBytes = 0;
};

struct MachineFacts {
  std::string osName;         // PRETTY_NAME of os-release
  std::string processorName;  // the first "model name" of cpuinfo
  uint32_t processorMhz = 0;  // ReadProcessorMhz
  uint64_t memoryBytes = 0;   // MemTotal of meminfo
  uint64_t availableMemoryBytes = 0;  // MemAvailable of meminfo
  std::string computerName;   // the kernel's host name
  GraphicsDevice graphics;
  std::vector<MountedDrive> drives;  // in the order of the mount table, each mount point once
};

MachineFacts ReadMachineFacts(const MachineRoots& roots);

// A network interface that has a hardware address, with its first IPv4 address and mask
// (dotted text, empty when it has none).
struct NetworkInterface {
  std::string name;
  uint8_t hardwareAddress[8] = {};
  int hardwareAddressLength = 0;  // at most 8
  std::string ipv4Address;
  std::string ipv4Mask;
  bool loopback = false;
};

// The interfaces in the system's order; empty when they cannot be listed.
std::vector<NetworkInterface> ListNetworkInterfaces();

}  // namespace platform
