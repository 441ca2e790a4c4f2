/*
 * Checks that formatted temporary texts come from four buffers per thread used in turn, so a
 * result stays valid for three more calls on its thread and the fourth overwrites it, and that
 * longer texts are cut to fit.
 */
#include "ka_format.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace ka_base {
namespace {

TEST(KaFormatTemp, FourResultsStayAliveAndTheFifthCallReusesTheFirstBuffer) {
  const char* first = kaFormatTemp("%d", 1);
  const char* second = kaFormatTemp("%s-%d", "two", 2);
  const char* third = kaFormatTemp("%x", 3);
  const char* fourth = kaFormatTemp("%c", '4');
  EXPECT_STREQ(first, "1");
  EXPECT_STREQ(second, "two-2");
  EXPECT_STREQ(third, "3");
  EXPECT_STREQ(fourth, "4");
  const char* fifth = kaFormatTemp("%d", 5);
  EXPECT_EQ(fifth, first);
  EXPECT_STREQ(first, "5");
  EXPECT_STREQ(second, "two-2");
}

TEST(KaFormatTemp, CutsTheTextToTheBuffer) {
  std::string longText(kFormatTempSize + 100, 'x');
  const char* text = kaFormatTemp("%s", longText.c_str());
  // One place of the buffer goes to the terminator, so 101 of the characters are dropped.
  EXPECT_EQ(std::string(text), longText.substr(0, kFormatTempSize - 1));
}

TEST(KaFormatTemp, EachThreadHasItsOwnBuffers) {
  const char* mine = kaFormatTemp("main %d", 1);
  std::thread other([] {
    // More calls than there are buffers: a shared rotation would overwrite the main thread's text.
    for (int i = 0; i < 2 * kFormatTempCount; ++i) kaFormatTemp("other %d", i);
  });
  other.join();
  EXPECT_STREQ(mine, "main 1");
}

}  // namespace
}  // namespace ka_base
