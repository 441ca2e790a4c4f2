// What the program knows about the machine it runs on. The base keeps a processor record read once
// at start-up (KaBase::GetHardwareInfo); KaSystemInfo is the fuller record of the operating
// system, processor, memory, display, network adapter and drives that report mode uploads, filled
// on request by a provider (IKaSystemInfoImpl).
//
// Contract:
//  - Texts of the record are always terminated and cut to their fields; sizes in MB are bytes /
//    1,048,576, cut to whole numbers. What the machine does not tell is "Unknown" or 0 (an empty
//    address, mask and hardware address when there is no network adapter).
//  - The locale is always "Chinese (PRC)": the servers expect the system's own text.
//  - A KaSystemInfo is used by one thread; it owns its provider.
//  - Asking a provider for a drive outside 0..GetDriveCount()-1 fails an assertion (which throws).
#pragma once
#include <cstdint>

namespace ka_base {

// The processor record: eight words in this order. The three reserved words stay 0.
struct KaHardwareInfo {
  uint32_t mmx;
  uint32_t reserved[3];
  uint32_t amd3DNow;
  uint32_t sse;
  uint32_t sse2;
  uint32_t mhz;  // the rated clock; 0 when the system does not say
};

// Fills the processor record from the processor's features and rated clock.
void kaReadProcessorInfo(KaHardwareInfo& info);

// Drive slots of the record, and the drives a provider lists at most.
constexpr int MAX_DRIVE_COUNT = 26;
constexpr int kMaxListedDrives = 20;
// Bytes of a drive's root: a mount point, cut to 255 characters.
constexpr int kDriveRootSize = 256;

// The record's fields, in their order.
struct KaSystemInfoData {
  char osName[64];
  char processorName[64];
  uint32_t processorMhz;
  uint32_t physicalMemory;   // MB
  uint32_t availableMemory;  // MB
  char locale[32];
  char computerName[64];
  char userName[64];
  char displayAdapter[64];
  char displayDriver[32];
  uint32_t videoMemory;      // MB
  uint32_t freeVideoMemory;  // MB
  char displayMode[32];      // "[width*height][refresh rate][pixel format]"
  uint8_t adapterAddress[8];
  char ipAddress[16];
  char ipMask[16];
  uint32_t nDriveCount;
  char driveRoots[MAX_DRIVE_COUNT][kDriveRootSize];
  uint32_t driveTypes[MAX_DRIVE_COUNT];  // numbered as platform::DriveType
  uint32_t driveSizes[MAX_DRIVE_COUNT];  // MB, fixed drives only
  uint32_t driveFree[MAX_DRIVE_COUNT];   // MB this user may take, fixed drives only
};

// The source of a KaSystemInfo: gathers once in Collect, then answers from what it gathered.
class IKaSystemInfoImpl {
 public:
  virtual ~IKaSystemInfoImpl() = default;
  // Gathers everything; false when nothing could be gathered.
  virtual bool Collect() = 0;
  // The record's fields from the OS name to the IP mask (drives are asked one by one).
  virtual void GetInfo(KaSystemInfoData& info) = 0;
  virtual int GetDriveCount() = 0;
  // The drive's root (its mount point).
  virtual const char* GetDriveName(int index) = 0;
  virtual uint32_t GetDriveType(int index) = 0;
  // MB.
  virtual uint32_t GetDriveTotalSize(int index) = 0;
  virtual uint32_t GetDriveFreeSize(int index) = 0;
};

class KaSystemInfo {
 public:
  // With the provider for this system.
  KaSystemInfo();
  // With provider (owned; null: Refresh always fails).
  explicit KaSystemInfo(IKaSystemInfoImpl* provider);
  ~KaSystemInfo();
  KaSystemInfo(const KaSystemInfo&) = delete;
  KaSystemInfo& operator=(const KaSystemInfo&) = delete;

  // Collects through the provider and copies everything into the record. False without a
  // provider or when it cannot collect; the record is then as it was.
  bool Refresh();
  // The record; all zero before the first successful Refresh.
  const KaSystemInfoData& GetInfo() const { return m_info; }

 private:
  KaSystemInfoData m_info;
  IKaSystemInfoImpl* m_provider;
};

// Copies text into a field of size bytes: cut to size - 1 characters and terminated. Null is "".
void kaCopyInfoText(char* field, int size, const char* text);

}  // namespace ka_base
