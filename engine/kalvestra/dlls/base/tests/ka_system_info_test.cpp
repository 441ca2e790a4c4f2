/*
 * Checks how the machine's description is gathered and copied into one record. The fixture writes
 * small proc, sys and etc trees into a scratch folder, and the provider reads them through
 * replaceable roots and function pointers, so the expected values do not depend on the real
 * machine. KaSystemInfo asks its provider to collect and then copies the answers, the drives one
 * by one; a scripted provider tests that copying alone. The last tests run on the real machine and
 * compare with what the platform functions report.
 */
#include "ka_system_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ka_base.h"
#include "ka_scratch_folder.h"
#include "ka_system_info_linux.h"
#include "ka_test_file_text.h"

namespace ka_base {
namespace {

namespace fs = std::filesystem;

// Assertions throw their report as text. The line break behind the expression makes the match
// reach its end, so a longer expression that starts the same way does not pass.
void ExpectAssertion(const std::function<void()>& action, const char* expression) {
  try {
    action();
    ADD_FAILURE() << "no assertion for " << expression;
  } catch (const char* report) {
    EXPECT_THAT(report, testing::HasSubstr(std::string("Assert: ") + expression + "\n"));
  }
}

bool Display1080p(platform::DisplayMode& mode) {
  mode.width = 1920;
  mode.height = 1080;
  mode.refreshRate = 60;
  return true;
}
bool NoDisplay(platform::DisplayMode&) { return false; }

// The loopback comes first and has an address of its own, so a provider that simply took the first
// interface would report 127.0.0.1.
std::vector<platform::NetworkInterface> TwoInterfaces() {
  platform::NetworkInterface loopback;
  loopback.name = "lo";
  loopback.loopback = true;
  loopback.hardwareAddressLength = 6;
  loopback.ipv4Address = "127.0.0.1";
  loopback.ipv4Mask = "255.0.0.0";
  platform::NetworkInterface ethernet;
  ethernet.name = "eth0";
  // The last two bytes lie beyond the length of 6 and must not reach the record, which has to show
  // zeros there.
  const uint8_t address[8] = {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02, 0x77, 0x88};
  std::memcpy(ethernet.hardwareAddress, address, 8);
  ethernet.hardwareAddressLength = 6;
  ethernet.ipv4Address = "192.168.1.20";
  ethernet.ipv4Mask = "255.255.255.0";
  return {loopback, ethernet};
}
std::vector<platform::NetworkInterface> NoInterfaces() { return {}; }
std::string Tester() { return "tester"; }
std::string NoUser() { return std::string(); }

// A machine laid out in a scratch folder: /proc, /sys and /etc as the kernel and the system
// write them, with folders standing for the mount points.
class FakeMachine : public testing::Test {
 protected:
  void SetUp() override {
    // The path is absolute, as the folders named in proc/mounts must be.
    m_top = fs::current_path();
    // The two processors have different names, and the record must show the first. The clock here,
    // 1996.248, is the last fallback and reads as 1996.
    Write("proc/cpuinfo",
          "processor\t: 0\nvendor_id\t: GenuineTest\nmodel name\t: Test CPU @ 3.20GHz\ncpu MHz\t\t: 1996.248\n\n"
          "processor\t: 1\nmodel name\t: Second CPU\n");
    // 64 GB, 1 GB of it available.
    Write("proc/meminfo", "MemTotal:       67108864 kB\nMemFree:          524288 kB\nMemAvailable:    1048576 kB\n");
    Write("proc/sys/kernel/hostname", "fakehost\n");
    // These files count in kHz: 3200000 is 3200 MHz.
    Write("sys/devices/system/cpu/cpu0/cpufreq/base_frequency", "3200000\n");
    Write("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "4500000\n");
    // NAME stands before PRETTY_NAME and also contains its closing letters, so the reader must
    // match the whole key to get the longer text.
    Write("etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    // Two cards and a connector; the last card describes the machine.
    Card("card0", "0x8086", "0x5917", "i915");
    Card("card1", "0x1002", "0x67df", "amdgpu");
    // The sizes are in bytes: 8589934592 is 8192 MB in total, and taking off the 1024 MB in use
    // leaves 7168 free.
    Write("sys/class/drm/card1/device/mem_info_vram_total", "8589934592\n");
    Write("sys/class/drm/card1/device/mem_info_vram_used", "1073741824\n");
    // The connector's name also begins with "card" and sorts after card1, but it has no device
    // folder; taken for the last card, it would leave the adapter unknown.
    fs::create_directories(Path("sys/class/drm/card1-DP-1"));
    // A USB stick: the partition's removable flag is its disk's.
    Write("sys/block/sdb/removable", "1\n");
    fs::create_directories(Path("sys/block/sdb/sdb1"));
    fs::create_directories(Path("sys/class/block"));
    // The link leads into the disk's folder, as in the real sys tree. Only through its target can
    // the partition sdb1 be traced to sdb, where the removable flag is.
    fs::create_symlink("../../block/sdb/sdb1", Path("sys/class/block/sdb1"));
    Write("sys/block/vda/removable", "0\n");
    fs::create_directories(Path("sys/class/block"));
    fs::create_symlink("../../block/vda", Path("sys/class/block/vda"));
    for (const char* folder : {"disk", "usb stick", "net", "cd", "tmp"}) fs::create_directories(Path(folder));
    Write("file", "a file mounted over a file\n");
  }

  std::string Path(const std::string& relative) const { return (m_top / relative).string(); }
  void Write(const std::string& relative, const std::string& text) const {
    // Opening a file for writing does not create missing folders, so they are made first.
    fs::create_directories(fs::path(Path(relative)).parent_path());
    WriteWholeFile(Path(relative), text);
  }
  // The vendor and device files hold hex numbers with a "0x" prefix. The driver has no file of its
  // own: its name is the last part of the path the driver link points to.
  void Card(const std::string& card, const char* vendor, const char* device, const std::string& driver) const {
    Write("sys/class/drm/" + card + "/device/vendor", std::string(vendor) + "\n");
    Write("sys/class/drm/" + card + "/device/device", std::string(device) + "\n");
    fs::create_directories(Path("sys/bus/pci/drivers/" + driver));
    fs::create_symlink(Path("sys/bus/pci/drivers/" + driver), Path("sys/class/drm/" + card + "/device/driver"));
  }
  KaSystemSources Sources() const {
    KaSystemSources sources;
    sources.roots.proc = Path("proc");
    sources.roots.sys = Path("sys");
    sources.roots.etc = Path("etc");
    sources.readDisplayMode = Display1080p;
    sources.listInterfaces = TwoInterfaces;
    sources.userName = Tester;
    return sources;
  }
  // Uses the space available to ordinary users, in whole megabytes, to compare with the record's
  // drive sizes.
  uint32_t FreeMegabytes(const char* folder) const {
    return static_cast<uint32_t>(fs::space(Path(folder)).available / (1024 * 1024));
  }

 private:
  KaScratchFolder m_folder;
  fs::path m_top;
};

TEST_F(FakeMachine, EveryFieldComesFromItsSource) {
  // Nine mounts leave four drives. The proc and tmpfs mounts are not drives, the second line for
  // the disk folder is a duplicate, one mount point is a file and one does not exist. In the mount
  // table a space is written as the octal escape \040, which must be decoded before the folder can
  // be found.
  Write("proc/mounts",
        "proc /proc proc rw,relatime 0 0\n"
        "/dev/vda " + Path("disk") + " ext4 rw 0 0\n"
        "/dev/sdb1 " + Path("usb\\040stick") + " vfat rw 0 0\n"
        "server:/share " + Path("net") + " nfs4 rw 0 0\n"
        "/dev/sr0 " + Path("cd") + " iso9660 ro 0 0\n"
        "tmpfs " + Path("tmp") + " tmpfs rw 0 0\n"
        "/dev/vda " + Path("disk") + " ext4 rw 0 0\n"
        "/dev/vda " + Path("file") + " ext4 rw 0 0\n"
        "/dev/vdc " + Path("missing") + " ext4 rw 0 0\n");
  KaSystemInfo system(new KaSystemInfoImplLinux(Sources()));
  ASSERT_TRUE(system.Refresh());
  const KaSystemInfoData& info = system.GetInfo();
  EXPECT_STREQ(info.osName, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_STREQ(info.processorName, "Test CPU @ 3.20GHz");
  EXPECT_EQ(info.processorMhz, 3200u);
  EXPECT_EQ(info.physicalMemory, 65536u);
  EXPECT_EQ(info.availableMemory, 1024u);
  EXPECT_STREQ(info.locale, "Chinese (PRC)");
  EXPECT_STREQ(info.computerName, "fakehost");
  EXPECT_STREQ(info.userName, "tester");
  // The ids 0x1002 and 0x67df appear without their prefix and in capitals.
  EXPECT_STREQ(info.displayAdapter, "PCI 1002:67DF");
  EXPECT_STREQ(info.displayDriver, "amdgpu");
  EXPECT_EQ(info.videoMemory, 8192u);
  EXPECT_EQ(info.freeVideoMemory, 7168u);
  EXPECT_STREQ(info.displayMode, "[1920*1080][60][0]");
  const uint8_t address[8] = {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02, 0, 0};
  EXPECT_EQ(std::memcmp(info.adapterAddress, address, 8), 0);
  EXPECT_STREQ(info.ipAddress, "192.168.1.20");
  EXPECT_STREQ(info.ipMask, "255.255.255.0");

  ASSERT_EQ(info.nDriveCount, 4u);
  // The drives keep the order of their lines in the mount table. Their types come from different
  // places: the network and CD drives from the file system name, the USB stick from its disk's
  // removable flag.
  const std::string roots[] = {Path("disk"), Path("usb stick"), Path("net"), Path("cd")};
  const platform::DriveType types[] = {platform::DriveType::kFixed, platform::DriveType::kRemovable,
                                       platform::DriveType::kRemote, platform::DriveType::kCdRom};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(info.driveRoots[i], roots[i]);
    EXPECT_EQ(info.driveTypes[i], static_cast<uint32_t>(types[i])) << roots[i];
  }
  // Only the fixed drive has sizes: those of the disk the folder lies on.
  EXPECT_EQ(info.driveSizes[0], static_cast<uint32_t>(fs::space(Path("disk")).capacity / (1024 * 1024)));
  // Other programs may write to the disk between the two readings, so the free space may differ by
  // up to 64 MB.
  EXPECT_NEAR(info.driveFree[0], FreeMegabytes("disk"), 64);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(info.driveSizes[i], 0u) << roots[i];
    EXPECT_EQ(info.driveFree[i], 0u) << roots[i];
  }
}

TEST_F(FakeMachine, TheClockFallsBackFromBaseToHighestToCpuinfo) {
  platform::MachineRoots roots = Sources().roots;
  EXPECT_EQ(platform::ReadProcessorMhz(roots), 3200u);
  // Each step removes the source used so far and expects the next: 4500 from the highest
  // frequency, 1996 from cpuinfo with its fraction cut, and 0 when nothing is left.
  fs::remove(Path("sys/devices/system/cpu/cpu0/cpufreq/base_frequency"));
  EXPECT_EQ(platform::ReadProcessorMhz(roots), 4500u);
  fs::remove_all(Path("sys/devices/system/cpu/cpu0/cpufreq"));
  EXPECT_EQ(platform::ReadProcessorMhz(roots), 1996u);
  fs::remove(Path("proc/cpuinfo"));
  EXPECT_EQ(platform::ReadProcessorMhz(roots), 0u);
}

TEST_F(FakeMachine, AtMostTwentyDrivesAreListed) {
  std::string mounts;
  // Five mounts more than the limit of twenty; the first twenty are kept, so index 19 is d19.
  for (int i = 0; i < 25; ++i) {
    const std::string folder = "d" + std::to_string(i);
    fs::create_directories(Path(folder));
    mounts += "/dev/vda " + Path(folder) + " ext4 rw 0 0\n";
  }
  Write("proc/mounts", mounts);
  KaSystemInfoImplLinux provider(Sources());
  ASSERT_TRUE(provider.Collect());
  ASSERT_EQ(provider.GetDriveCount(), kMaxListedDrives);
  EXPECT_EQ(std::string(provider.GetDriveName(19)), Path("d19"));
  // Valid indexes run from 0 to the count minus 1. The two bounds are separate assertions, so each
  // call names the one it breaks.
  ExpectAssertion([&] { provider.GetDriveName(20); }, "index<m_iDrivesCount");
  ExpectAssertion([&] { provider.GetDriveType(-1); }, "index >= 0");
  ExpectAssertion([&] { provider.GetDriveFreeSize(1000); }, "index<m_iDrivesCount");
}

TEST(SystemInfoProvider, MissingSourcesLeaveUnknownAndZero) {
  KaSystemSources sources;
  // With roots that do not exist and functions that answer nothing, Collect must still succeed: a
  // missing source costs its field, not the whole record.
  sources.roots.proc = sources.roots.sys = sources.roots.etc = "/nonexistent/machine";
  sources.readDisplayMode = NoDisplay;
  sources.listInterfaces = NoInterfaces;
  sources.userName = NoUser;
  KaSystemInfoImplLinux provider(sources);
  KaSystemInfoData before{};
  provider.GetInfo(before);
  EXPECT_STREQ(before.osName, "Unknown");
  EXPECT_STREQ(before.locale, "Unknown");  // nothing is known before Collect
  EXPECT_STREQ(before.ipAddress, "Unknown");

  KaSystemInfo system(new KaSystemInfoImplLinux(sources));
  ASSERT_TRUE(system.Refresh());
  const KaSystemInfoData& info = system.GetInfo();
  for (const char* text : {info.osName, info.processorName, info.computerName, info.userName, info.displayAdapter,
                           info.displayDriver, info.displayMode})
    EXPECT_STREQ(text, "Unknown");
  EXPECT_STREQ(info.locale, "Chinese (PRC)");
  // The fields are unsigned, so a single sum checks that none of them was filled.
  EXPECT_EQ(info.processorMhz + info.physicalMemory + info.availableMemory + info.videoMemory + info.freeVideoMemory,
            0u);
  const uint8_t zero[8] = {};
  EXPECT_EQ(std::memcmp(info.adapterAddress, zero, 8), 0);
  // After Collect the addresses are empty, whereas before it they read "Unknown".
  EXPECT_STREQ(info.ipAddress, "");
  EXPECT_STREQ(info.ipMask, "");
  EXPECT_EQ(info.nDriveCount, 0u);
}

// A provider that answers what the test sets.
class ScriptedProvider : public IKaSystemInfoImpl {
 public:
  ScriptedProvider(bool collects, int drives) : m_collects(collects), m_drives(drives) {}
  bool Collect() override { return m_collects; }
  // Sets only the name, so the drive fields in the record can come only from the calls below.
  void GetInfo(KaSystemInfoData& info) override { kaCopyInfoText(info.osName, sizeof info.osName, "scripted"); }
  int GetDriveCount() override { return m_drives; }
  const char* GetDriveName(int) override { return m_root.c_str(); }
  uint32_t GetDriveType(int) override { return 3; }
  uint32_t GetDriveTotalSize(int) override { return 100; }
  uint32_t GetDriveFreeSize(int) override { return 50; }

 private:
  bool m_collects;
  int m_drives;
  std::string m_root = "/" + std::string(400, 'm');  // longer than a root field
};

TEST(SystemInfoRecord, RefreshCopiesTheProvidersAnswers) {
  KaSystemInfo system(new ScriptedProvider(true, 2));
  ASSERT_TRUE(system.Refresh());
  EXPECT_STREQ(system.GetInfo().osName, "scripted");
  EXPECT_EQ(system.GetInfo().nDriveCount, 2u);
  // The root has 401 characters; it must be cut to the field size less one, leaving room for the
  // terminator.
  EXPECT_EQ(std::strlen(system.GetInfo().driveRoots[1]), static_cast<size_t>(kDriveRootSize - 1));
  EXPECT_EQ(system.GetInfo().driveFree[1], 50u);

  KaSystemInfo failing(new ScriptedProvider(false, 2));
  EXPECT_FALSE(failing.Refresh());
  // When the provider fails to collect, its GetInfo answer does not reach the record, so the name
  // stays empty.
  EXPECT_STREQ(failing.GetInfo().osName, "");
  KaSystemInfo without(nullptr);
  EXPECT_FALSE(without.Refresh());
  // The bound is strict: a count equal to MAX_DRIVE_COUNT already fails the assertion.
  KaSystemInfo tooMany(new ScriptedProvider(true, MAX_DRIVE_COUNT));
  ExpectAssertion([&] { tooMany.Refresh(); }, "m_info.nDriveCount < MAX_DRIVE_COUNT");
}

// The record of this machine, as report mode gathers it: no window is opened, and without a
// display the mode is unknown.
TEST(SystemInfoRecord, RefreshWithoutADisplay) {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY"};
  // The values are copied, because the pointer from getenv may not be used once the variable is
  // changed.
  std::string saved[2];
  for (int i = 0; i < 2; ++i) {
    if (const char* value = std::getenv(names[i])) saved[i] = value;
    unsetenv(names[i]);
  }
  KaSystemInfo system;
  const bool refreshed = system.Refresh();
  // The environment belongs to the whole process, so it is restored before the first ASSERT, which
  // would leave the test early and pass the change on to later tests.
  for (int i = 0; i < 2; ++i)
    if (!saved[i].empty()) setenv(names[i], saved[i].c_str(), 1);
  ASSERT_TRUE(refreshed);
  const KaSystemInfoData& info = system.GetInfo();
  EXPECT_STREQ(info.displayMode, "Unknown");
  EXPECT_STREQ(info.locale, "Chinese (PRC)");
  EXPECT_GT(info.physicalMemory, 0u);
  // Exact amounts differ between machines, so only relations that hold on each of them are
  // checked.
  EXPECT_LE(info.availableMemory, info.physicalMemory);
  EXPECT_STREQ(info.userName, platform::UserName().c_str());
  EXPECT_STRNE(info.processorName, "");
  EXPECT_LE(info.nDriveCount, static_cast<uint32_t>(kMaxListedDrives));
}

TEST(HardwareInfo, TheBaseReadsTheProcessorAtStart) {
  // Runs before kaBaseInit, because the processor is read at the start of the base and not in its
  // constructor.
  EXPECT_EQ(kaGetBase()->GetHardwareInfo().sse2, 0u);  // constructed, not started
  ASSERT_TRUE(kaBaseInit("+[script]\n", nullptr, 0));
  const KaHardwareInfo& hardware = kaGetBase()->GetHardwareInfo();
  const platform::ProcessorFeatures features = platform::ReadProcessorFeatures();
  EXPECT_EQ(hardware.mmx, features.mmx ? 1u : 0u);
  EXPECT_EQ(hardware.sse, features.sse ? 1u : 0u);
  EXPECT_EQ(hardware.amd3DNow, features.amd3DNow ? 1u : 0u);
  EXPECT_EQ(hardware.reserved[0] | hardware.reserved[1] | hardware.reserved[2], 0u);
  // Default roots mean the real system folders, so both sides read the same machine.
  EXPECT_EQ(hardware.mhz, platform::ReadProcessorMhz(platform::MachineRoots()));
#if defined(__x86_64__)
  EXPECT_EQ(hardware.sse2, 1u);  // every x86-64 processor has it
  EXPECT_TRUE(features.timeStampCounter);
#endif
  // Ends what kaBaseInit started, so that later tests do not find the base running.
  kaBaseRelease();
}

}  // namespace
}  // namespace ka_base
