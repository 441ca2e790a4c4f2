/*
 * Builds two records of the machine: a small processor record taken straight from the platform's
 * feature flags and clock, and a fuller one filled through an owned provider. Refresh has the
 * provider collect first, then takes its fixed fields in one call and its drives index by index
 * into parallel arrays.
 */
#include "ka_system_info.h"

#include <cstring>

#include "ka_assert.h"
#include "ka_system_info_linux.h"
#include "platform/machine_info.h"

namespace ka_base {

void kaReadProcessorInfo(KaHardwareInfo& info) {
  info = KaHardwareInfo{};
  const platform::ProcessorFeatures features = platform::ReadProcessorFeatures();
  info.mmx = features.mmx ? 1 : 0;
  info.amd3DNow = features.amd3DNow ? 1 : 0;
  info.sse = features.sse ? 1 : 0;
  info.sse2 = features.sse2 ? 1 : 0;
  info.mhz = platform::ReadProcessorMhz(platform::MachineRoots());
}

void kaCopyInfoText(char* field, int size, const char* text) {
  if (size <= 0) return;
  if (!text) text = "";
  // Counting stops at size - 1 to keep room for the terminator: size 4 with "abcdef" copies "abc"
  // and ends at index 3.
  int length = 0;
  while (length < size - 1 && text[length] != '\0') ++length;
  std::memcpy(field, text, static_cast<size_t>(length));
  field[length] = '\0';
}

KaSystemInfo::KaSystemInfo() : KaSystemInfo(new KaSystemInfoImplLinux()) {}

KaSystemInfo::KaSystemInfo(IKaSystemInfoImpl* provider) : m_info{}, m_provider(provider) {}

KaSystemInfo::~KaSystemInfo() { delete m_provider; }

bool KaSystemInfo::Refresh() {
  if (!m_provider || !m_provider->Collect()) return false;
  // Zeroing clears slots that a longer earlier drive list had filled.
  m_info = KaSystemInfoData{};
  m_provider->GetInfo(m_info);
  const int count = m_provider->GetDriveCount();
  m_info.nDriveCount = count > 0 ? static_cast<uint32_t>(count) : 0;
  KA_ASSERT(m_info.nDriveCount < MAX_DRIVE_COUNT);
  for (int i = 0; i < static_cast<int>(m_info.nDriveCount); ++i) {
    kaCopyInfoText(m_info.driveRoots[i], kDriveRootSize, m_provider->GetDriveName(i));
    m_info.driveTypes[i] = m_provider->GetDriveType(i);
    m_info.driveSizes[i] = m_provider->GetDriveTotalSize(i);
    m_info.driveFree[i] = m_provider->GetDriveFreeSize(i);
  }
  return true;
}

}  // namespace ka_base
