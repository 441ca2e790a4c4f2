// Modules loaded from memory, over a library every build has (zlib): a load is sealed, two loads
// of one image are two modules, and an unload gives everything back.
#include "platform/memory_module.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Zlib() {
  std::ifstream in("/usr/lib/x86_64-linux-gnu/libz.so.1", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MemoryModuleTest, LoadsAreSealedCopiesOfTheirOwn) {
  const std::string image = Zlib();
  ASSERT_FALSE(image.empty());
  platform::MemoryModule first;
  platform::MemoryModule second;
  ASSERT_EQ(platform::LoadMemoryModule(image.data(), image.size(), "zlib-first", first),
            platform::MemoryModuleResult::kLoaded);
  ASSERT_EQ(platform::LoadMemoryModule(image.data(), image.size(), "zlib-second", second),
            platform::MemoryModuleResult::kLoaded);
  EXPECT_NE(first.handle, second.handle);
  EXPECT_NE(platform::FindMemoryModuleSymbol(first, "zlibVersion"),
            platform::FindMemoryModuleSymbol(second, "zlibVersion"));
  EXPECT_EQ(platform::FindMemoryModuleSymbol(first, "no such symbol"), nullptr);
  EXPECT_EQ(platform::FindMemoryModuleSymbol(first, nullptr), nullptr);

  // Nobody can change the copy the loader maps, nor take the seals off.
  const int seals = fcntl(first.file, F_GET_SEALS);
  EXPECT_EQ(seals & (F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL),
            F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);

  const int file = first.file;
  platform::UnloadMemoryModule(first);
  EXPECT_EQ(first.handle, nullptr);
  EXPECT_EQ(fcntl(file, F_GETFD), -1);  // the memory file is closed
  platform::UnloadMemoryModule(first);  // an empty module is left alone
  platform::UnloadMemoryModule(second);
}

TEST(MemoryModuleTest, RefusedImagesLeaveTheModuleEmpty) {
  const std::string text = "not a module";
  platform::MemoryModule module;
  module.handle = &module;  // whatever it held before
  EXPECT_EQ(platform::LoadMemoryModule(text.data(), text.size(), "text", module),
            platform::MemoryModuleResult::kNotElf);
  EXPECT_EQ(module.handle, nullptr);
  EXPECT_EQ(module.file, -1);
  EXPECT_EQ(platform::FindMemoryModuleSymbol(module, "anything"), nullptr);
}

}  // namespace
