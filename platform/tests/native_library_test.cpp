/*
 * Loads a shared library by name, calls a function found in it, and checks that failed lookups
 * give null.
 */
#include "platform/native_library.h"

#include <gtest/gtest.h>


namespace {

TEST(NativeLibrary, LoadsByNameAndFindsExports) {
  void* libc = platform::LoadNativeLibrary("libc.so.6");
  ASSERT_NE(libc, nullptr);
  // Loading a library again gives the same handle, not a second copy.
  EXPECT_EQ(platform::LoadNativeLibrary("libc.so.6"), libc);
  void* strlenAddress = platform::FindNativeSymbol(libc, "strlen");
  ASSERT_NE(strlenAddress, nullptr);
  auto* measure = reinterpret_cast<size_t (*)(const char*)>(strlenAddress);
  EXPECT_EQ(measure("four"), 4u);
  EXPECT_EQ(platform::FindNativeSymbol(libc, "no_such_function_here"), nullptr);
  EXPECT_EQ(platform::FindNativeSymbol(libc, nullptr), nullptr);
}

TEST(NativeLibrary, NullHandleSearchesNothing) {
  EXPECT_EQ(platform::LoadNativeLibrary("no_such_library_here.so"), nullptr);
  EXPECT_EQ(platform::LoadNativeLibrary(nullptr), nullptr);
  // Not the whole process: a null handle finds not even the C library's functions.
  EXPECT_EQ(platform::FindNativeSymbol(nullptr, "strlen"), nullptr);
}

}  // namespace
