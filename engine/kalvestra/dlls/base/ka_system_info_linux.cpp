/*
 * Gathers the machine's facts in one Collect and answers later queries from that stored snapshot,
 * so the getters do not read the system again. Most facts come from the platform reader; the user
 * name, display mode and interfaces come through replaceable function pointers, where null counts
 * as a source with no answer. Collect has to succeed before a drive is asked for, because the list
 * is empty until then and the shared bounds check fails.
 */
#include "ka_system_info_linux.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#include "ka_assert.h"

namespace ka_base {

namespace {

constexpr const char* kUnknown = "Unknown";
constexpr uint64_t kMegabyte = 1024 * 1024;

// N comes from the array itself, so the cut matches the field; a plain char pointer would not
// compile.
template <int N>
void SetText(char (&field)[N], const std::string& text) {
  kaCopyInfoText(field, N, text.empty() ? kUnknown : text.c_str());
}

// Rounds down, so 1,572,864 bytes give 1, and holds at the 32-bit maximum instead of wrapping.
uint32_t Megabytes(uint64_t bytes) {
  const uint64_t megabytes = bytes / kMegabyte;
  return megabytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(megabytes);
}

}  // namespace

KaSystemInfoImplLinux::KaSystemInfoImplLinux(KaSystemSources sources)
    : m_sources(std::move(sources)), m_collected{} {
  KaSystemInfoData& info = m_collected;
  // Pointers to arrays of different lengths are different types and cannot share one list, hence
  // one loop for the 64-byte fields and another for the 32-byte ones.
  for (auto* text : {&info.osName, &info.processorName, &info.computerName, &info.userName, &info.displayAdapter})
    SetText(*text, kUnknown);
  for (auto* text : {&info.locale, &info.displayDriver, &info.displayMode}) SetText(*text, kUnknown);
  SetText(info.ipAddress, kUnknown);
  SetText(info.ipMask, kUnknown);
}

bool KaSystemInfoImplLinux::Collect() {
  const platform::MachineFacts facts = platform::ReadMachineFacts(m_sources.roots);
  KaSystemInfoData& info = m_collected;
  SetText(info.osName, facts.osName);
  SetText(info.processorName, facts.processorName);
  info.processorMhz = facts.processorMhz;
  info.physicalMemory = Megabytes(facts.memoryBytes);
  info.availableMemory = Megabytes(facts.availableMemoryBytes);
  SetText(info.locale, "Chinese (PRC)");
  SetText(info.computerName, facts.computerName);
  SetText(info.userName, m_sources.userName ? m_sources.userName() : std::string());
  SetText(info.displayAdapter, facts.graphics.description);
  SetText(info.displayDriver, facts.graphics.driver);
  info.videoMemory = Megabytes(facts.graphics.memoryBytes);
  info.freeVideoMemory = Megabytes(facts.graphics.freeMemoryBytes);

  platform::DisplayMode mode;
  if (m_sources.readDisplayMode && m_sources.readDisplayMode(mode)) {
    // The pixel format has no Linux number: 0.
    char text[sizeof info.displayMode];
    std::snprintf(text, sizeof text, "[%d*%d][%d][%d]", mode.width, mode.height, mode.refreshRate, 0);
    SetText(info.displayMode, text);
  } else {
    SetText(info.displayMode, kUnknown);
  }
  CollectNetwork();

  m_drives = facts.drives;
  if (m_drives.size() > static_cast<size_t>(kMaxListedDrives)) m_drives.resize(kMaxListedDrives);
  m_iDrivesCount = static_cast<int>(m_drives.size());
  return true;
}

void KaSystemInfoImplLinux::CollectNetwork() {
  KaSystemInfoData& info = m_collected;
  // Emptied first so that a repeated Collect does not keep the address of an adapter that has
  // gone.
  std::memset(info.adapterAddress, 0, sizeof info.adapterAddress);
  info.ipAddress[0] = '\0';
  info.ipMask[0] = '\0';
  if (!m_sources.listInterfaces) return;
  for (const platform::NetworkInterface& adapter : m_sources.listInterfaces()) {
    if (adapter.loopback) continue;
    const int length = adapter.hardwareAddressLength < 0 ? 0 : adapter.hardwareAddressLength;
    std::memcpy(info.adapterAddress, adapter.hardwareAddress,
                static_cast<size_t>(length < 8 ? length : 8));
    // SetText would turn an adapter's missing address into "Unknown"; this copy leaves it empty.
    kaCopyInfoText(info.ipAddress, sizeof info.ipAddress, adapter.ipv4Address.c_str());
    kaCopyInfoText(info.ipMask, sizeof info.ipMask, adapter.ipv4Mask.c_str());
    return;
  }
}

// Relies on the field order: a field declared behind nDriveCount in the record is not copied here.
void KaSystemInfoImplLinux::GetInfo(KaSystemInfoData& info) {
  // Everything up to the IP mask; the drives are the record's to ask for one by one.
  std::memcpy(&info, &m_collected, offsetof(KaSystemInfoData, nDriveCount));
}

const platform::MountedDrive& KaSystemInfoImplLinux::Drive(int index) const {
  KA_ASSERT(index >= 0);
  KA_ASSERT(index<m_iDrivesCount);
  return m_drives[static_cast<size_t>(index)];
}

// The pointer belongs to the stored list, so it must be used before the next Collect replaces that
// list.
const char* KaSystemInfoImplLinux::GetDriveName(int index) { return Drive(index).mountPoint.c_str(); }

uint32_t KaSystemInfoImplLinux::GetDriveType(int index) { return static_cast<uint32_t>(Drive(index).type); }

uint32_t KaSystemInfoImplLinux::GetDriveTotalSize(int index) { return Megabytes(Drive(index).totalBytes); }

uint32_t KaSystemInfoImplLinux::GetDriveFreeSize(int index) { return Megabytes(Drive(index).availableBytes); }

}  // namespace ka_base
