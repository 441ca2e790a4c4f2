#include "platform/machine_info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define KA_PLATFORM_X86 1
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

// The whole text of a file; empty when it cannot be read.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  return text.str();
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

// The first line of a file, trimmed.
std::string ReadLine(const std::string& path) {
  const std::string text = ReadText(path);
  return Trimmed(text.substr(0, text.find('\n')));
}

// An unsigned number at the start of text (decimal, or hexadecimal after "0x"); 0 for none.
uint64_t Number(const std::string& text) {
  const std::string trimmed = Trimmed(text);
  const bool hex = trimmed.size() > 2 && trimmed[0] == '0' && (trimmed[1] == 'x' || trimmed[1] == 'X');
  return std::strtoull(trimmed.c_str(), nullptr, hex ? 16 : 10);
}

// The value of the first "key : value" line of a /proc file whose key is exactly key.
std::string ProcValue(const std::string& text, const char* key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos && Trimmed(line.substr(0, colon)) == key) return Trimmed(line.substr(colon + 1));
  }
  return std::string();
}

// A value of os-release: KEY=value, the value possibly quoted, with backslash escapes inside
// double quotes.
std::string OsReleaseValue(const std::string& text, const char* key) {
  std::istringstream lines(text);
  const std::string prefix = std::string(key) + "=";
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::string value = Trimmed(line.substr(prefix.size()));
    if (value.size() < 2 || (value[0] != '"' && value[0] != '\'') || value.back() != value[0]) return value;
    const char quote = value[0];
    std::string plain;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
      if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
      plain += value[i];
    }
    return plain;
  }
  return std::string();
}

// A field of the mount table, its octal escapes ("\040" for a blank) decoded.
std::string MountField(const std::string& field) {
  std::string plain;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && std::all_of(field.begin() + i + 1, field.begin() + i + 4,
                                                                [](char c) { return c >= '0' && c <= '7'; })) {
      plain += static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      plain += field[i];
    }
  }
  return plain;
}

bool IsOneOf(const std::string& text, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (text == name) return true;
  return false;
}

// The kind of a mounted file system; kUnknown for one that is no drive (the kernel's pseudo
// file systems, RAM disks, anything not backed by a device or a share).
DriveType MountType(const std::string& source, const std::string& type, const MachineRoots& roots) {
  if (IsOneOf(type, {"iso9660", "udf"})) return DriveType::kCdRom;
  if (IsOneOf(type, {"nfs", "nfs4", "cifs", "smb3", "smbfs"})) return DriveType::kRemote;
  if (type == "overlay") return DriveType::kFixed;  // the root of a container
  if (source.compare(0, 5, "/dev/") != 0) return DriveType::kUnknown;
  // A partition's removable flag is its disk's, one level up in the device tree.
  const std::string block = roots.sys + "/class/block/" + fs::path(source).filename().string();
  std::string removable = ReadLine(block + "/removable");
  if (removable.empty()) removable = ReadLine(block + "/../removable");
  return removable == "1" ? DriveType::kRemovable : DriveType::kFixed;
}

std::vector<MountedDrive> ReadDrives(const MachineRoots& roots) {
  std::vector<MountedDrive> drives;
  std::istringstream lines(ReadText(roots.proc + "/mounts"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string source, mountPoint, type;
    if (!(fields >> source >> mountPoint >> type)) continue;
    MountedDrive drive;
    drive.mountPoint = MountField(mountPoint);
    drive.type = MountType(MountField(source), type, roots);
    // Files mounted over files (a container's host names, say) are no drives.
    std::error_code error;
    if (drive.type == DriveType::kUnknown || !fs::is_directory(drive.mountPoint, error)) continue;
    const bool seen = std::any_of(drives.begin(), drives.end(),
                                  [&](const MountedDrive& d) { return d.mountPoint == drive.mountPoint; });
    if (seen) continue;
    struct statvfs space;
    if (drive.type == DriveType::kFixed && statvfs(drive.mountPoint.c_str(), &space) == 0) {
      drive.totalBytes = static_cast<uint64_t>(space.f_blocks) * space.f_frsize;
      drive.availableBytes = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
    }
    drives.push_back(std::move(drive));
  }
  return drives;
}

// The number of a DRM card entry ("card3" -> 3); -1 for the connector entries and the rest.
int CardNumber(const std::string& name) {
  if (name.size() <= 4 || name.compare(0, 4, "card") != 0) return -1;
  if (!std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
  return std::atoi(name.c_str() + 4);
}

GraphicsDevice ReadGraphics(const MachineRoots& roots) {
  std::vector<std::pair<int, fs::path>> cards;
  std::error_code error;
  for (fs::directory_iterator it(roots.sys + "/class/drm", error), end; !error && it != end; it.increment(error)) {
    const int number = CardNumber(it->path().filename().string());
    if (number >= 0) cards.emplace_back(number, it->path() / "device");
  }
  GraphicsDevice graphics;
  if (cards.empty()) return graphics;
  // Of several cards, the last one describes the machine.
  const fs::path device = std::max_element(cards.begin(), cards.end())->second;
  const uint64_t vendor = Number(ReadLine((device / "vendor").string()));
  const uint64_t model = Number(ReadLine((device / "device").string()));
  if (vendor != 0) {
    char text[32];
    std::snprintf(text, sizeof text, "PCI %04X:%04X", static_cast<unsigned>(vendor & 0xFFFF),
                  static_cast<unsigned>(model & 0xFFFF));
    graphics.description = text;
  }
  const fs::path driver = fs::canonical(device / "driver", error);
  if (!error) graphics.driver = driver.filename().string();
  graphics.memoryBytes = Number(ReadLine((device / "mem_info_vram_total").string()));
  const uint64_t used = Number(ReadLine((device / "mem_info_vram_used").string()));
  graphics.freeMemoryBytes = used <= graphics.memoryBytes ? graphics.memoryBytes - used : 0;
  return graphics;
}

}  // namespace

ProcessorFeatures ReadProcessorFeatures() {
  ProcessorFeatures features;
#ifdef KA_PLATFORM_X86
  unsigned int eax, ebx, ecx, edx;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    features.timeStampCounter = (edx & (1u << 4)) != 0;
    features.mmx = (edx & (1u << 23)) != 0;
    features.sse = (edx & (1u << 25)) != 0;
    features.sse2 = (edx & (1u << 26)) != 0;
  }
  if (__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx)) features.amd3DNow = (edx & (1u << 31)) != 0;
#endif
  return features;
}

uint32_t ReadProcessorMhz(const MachineRoots& roots) {
  const std::string cpufreq = roots.sys + "/devices/system/cpu/cpu0/cpufreq/";
  for (const char* file : {"base_frequency", "cpuinfo_max_freq"}) {
    const uint64_t kilohertz = Number(ReadLine(cpufreq + file));
    if (kilohertz != 0) return static_cast<uint32_t>(kilohertz / 1000);
  }
  return static_cast<uint32_t>(std::strtoul(ProcValue(ReadText(roots.proc + "/cpuinfo"), "cpu MHz").c_str(), nullptr, 10));
}

MachineFacts ReadMachineFacts(const MachineRoots& roots) {
  MachineFacts facts;
  facts.osName = OsReleaseValue(ReadText(roots.etc + "/os-release"), "PRETTY_NAME");
  facts.processorName = ProcValue(ReadText(roots.proc + "/cpuinfo"), "model name");
  facts.processorMhz = ReadProcessorMhz(roots);
  const std::string meminfo = ReadText(roots.proc + "/meminfo");
  facts.memoryBytes = Number(ProcValue(meminfo, "MemTotal")) * 1024;
  facts.availableMemoryBytes = Number(ProcValue(meminfo, "MemAvailable")) * 1024;
  facts.computerName = ReadLine(roots.proc + "/sys/kernel/hostname");
  facts.graphics = ReadGraphics(roots);
  facts.drives = ReadDrives(roots);
  return facts;
}

std::vector<NetworkInterface> ListNetworkInterfaces() {
  std::vector<NetworkInterface> interfaces;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return interfaces;
  auto find = [&](const char* name) -> NetworkInterface* {
    for (NetworkInterface& known : interfaces)
      if (known.name == name) return &known;
    return nullptr;
  };
  // The packet entries (one an interface, with its hardware address) come before the addresses.
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || !entry->ifa_name || entry->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    if (find(entry->ifa_name)) continue;
    NetworkInterface added;
    added.name = entry->ifa_name;
    added.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    added.hardwareAddressLength = std::min<int>(link->sll_halen, sizeof added.hardwareAddress);
    std::memcpy(added.hardwareAddress, link->sll_addr, static_cast<size_t>(added.hardwareAddressLength));
    interfaces.push_back(std::move(added));
  }
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || !entry->ifa_name || entry->ifa_addr->sa_family != AF_INET) continue;
    NetworkInterface* known = find(entry->ifa_name);
    if (!known || !known->ipv4Address.empty()) continue;
    char text[INET_ADDRSTRLEN];
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) known->ipv4Address = text;
    if (entry->ifa_netmask && inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr,
                                        text, sizeof text))
      known->ipv4Mask = text;
  }
  freeifaddrs(list);
  return interfaces;
}

}  // namespace platform
