#include "platform/machine_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The readers over a tree of files are tested with the base's system information; these are the
// sources that are not files.

TEST(MachineInfo, TheLoopbackInterfaceIsListedWithItsAddress) {
  bool sawLoopback = false;
  for (const platform::NetworkInterface& adapter : platform::ListNetworkInterfaces()) {
    EXPECT_FALSE(adapter.name.empty());
    EXPECT_GE(adapter.hardwareAddressLength, 0);
    EXPECT_LE(adapter.hardwareAddressLength, 8);
    if (adapter.name != "lo") continue;
    sawLoopback = true;
    EXPECT_TRUE(adapter.loopback);
    EXPECT_EQ(adapter.ipv4Address, "127.0.0.1");
    EXPECT_EQ(adapter.ipv4Mask, "255.0.0.0");
  }
  EXPECT_TRUE(sawLoopback);
}

TEST(MachineInfo, ProcessorFeatures) {
  const platform::ProcessorFeatures features = platform::ReadProcessorFeatures();
#if defined(__x86_64__)
  EXPECT_TRUE(features.mmx && features.sse && features.sse2 && features.timeStampCounter);
#else
  (void)features;
#endif
}

}  // namespace
