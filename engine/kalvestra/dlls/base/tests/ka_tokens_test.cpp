/*
 * Checks the two text expanders against a fake key lookup and a fixed clock. ExpandLocalizedTokens
 * can be called without a buffer to get the length and then with one to write the text; -1 means
 * failure in either form. The lookup and the tests share a table and a key log, which SetUp
 * refills and clears. ExpandTimeTokens reads the frame time, so its fixture starts KaTime and
 * updates the frame time before a test expands anything.
 */
#include "ka_tokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ka_time.h"
#include "platform/clock.h"

namespace ka_base {
namespace {

// The lookup's table and the keys it was asked for.
std::map<std::string, std::string> g_texts;
std::vector<std::string> g_keys;

// Logs the key even when it is unknown, so a test can see the exact joined key. The pointer
// returned belongs to the table and holds until that entry changes. Null means no such key, while
// an empty text is a valid answer.
const char* Lookup(const char* key) {
  g_keys.push_back(key);
  auto it = g_texts.find(key);
  return it == g_texts.end() ? nullptr : it->second.c_str();
}

class LocalizedTokens : public ::testing::Test {
 protected:
  void SetUp() override {
    g_texts = {{"abc", "Start"}, {"ui_abc", "Begin"}, {"x-1_Z", "[x]"}, {"empty", ""}, {"", "(none)"}};
    g_keys.clear();
  }

  // Measures, then expands into a buffer of exactly the measured size; "<failed>" marks a failure.
  static std::string Expand(const char* text, const char* prefix = nullptr) {
    int length = ExpandLocalizedTokens(text, nullptr, 0, Lookup, prefix);
    if (length < 0) return "<failed>";
    // One byte more than the measured length, for the terminator; if writing needed more room than
    // measuring reported, the comparison below would fail.
    std::vector<char> buffer(length + 1, '#');
    EXPECT_EQ(ExpandLocalizedTokens(text, buffer.data(), length + 1, Lookup, prefix), length);
    return std::string(buffer.data());
  }
};

TEST_F(LocalizedTokens, TokensAreReplacedByTheirTexts) {
  struct Case {
    const char* text;
    const char* result;
  };
  // A "$" opens a token only when "L:" follows, so prices and the lower-case form stay as they
  // are. "$L:$" is a token too and asks for the empty key.
  const Case cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"<a t=\"$L:abc$\"/>", "<a t=\"Start\"/>"},
      {"$L:abc$$L:x-1_Z$", "Start[x]"},
      {"a$L:empty$b", "ab"},
      {"$L:$", "(none)"},
      {"$L abc$ and $l:abc$ stay", "$L abc$ and $l:abc$ stay"},
      {"cost $5", "cost $5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text), c.result) << c.text;
}

TEST_F(LocalizedTokens, MalformedTokensAndUnknownKeysFail) {
  const char* cases[] = {
      "$L:abc",     // no closing "$"
      "$L:ab c$",   // the name ends at the blank, which is not "$"
      "$L:nokey$",  // the lookup knows no such key
      "x $L:",      // the text ends inside the token
  };
  for (const char* text : cases) {
    EXPECT_EQ(ExpandLocalizedTokens(text, nullptr, 0, Lookup, nullptr), -1) << text;
    char buffer[64];
    EXPECT_EQ(ExpandLocalizedTokens(text, buffer, sizeof buffer, Lookup, nullptr), -1) << text;
  }
  // A missing lookup fails even though the text holds no token.
  EXPECT_EQ(ExpandLocalizedTokens("text", nullptr, 0, nullptr, nullptr), -1);
}

TEST_F(LocalizedTokens, ThePrefixIsJoinedWithAnUnderscore) {
  EXPECT_EQ(Expand("$L:abc$", "ui"), "Begin");
  EXPECT_EQ(g_keys.back(), "ui_abc");
  EXPECT_EQ(Expand("$L:abc$", ""), "<failed>");  // an empty prefix still gives "_abc"
  EXPECT_EQ(g_keys.back(), "_abc");
}

TEST_F(LocalizedTokens, PrefixAndNameLimits) {
  std::string prefix20(20, 'p');
  std::string prefix21(21, 'p');
  std::string name200(200, 'n');
  std::string name201(201, 'n');
  // The longest key accepted here has 20 + 1 + 200 = 221 characters.
  g_texts[prefix20 + "_" + name200] = "longest";
  g_texts[name200] = "long";
  EXPECT_EQ(Expand(("$L:" + name200 + "$").c_str(), prefix20.c_str()), "longest");
  EXPECT_EQ(g_keys.back(), prefix20 + "_" + name200);
  EXPECT_EQ(Expand(("$L:" + name200 + "$").c_str()), "long");
  EXPECT_EQ(ExpandLocalizedTokens("$L:abc$", nullptr, 0, Lookup, prefix21.c_str()), -1);
  EXPECT_EQ(ExpandLocalizedTokens(("$L:" + name201 + "$").c_str(), nullptr, 0, Lookup, nullptr), -1);
}

TEST_F(LocalizedTokens, TheOutputNeverOverflows) {
  const char* text = "go: $L:abc$!";  // "go: Start!", 10 characters
  ASSERT_EQ(ExpandLocalizedTokens(text, nullptr, 0, Lookup, nullptr), 10);
  for (int size = 0; size <= 10; ++size) {
    // The four guard bytes past the size passed in show a write beyond it. Size 10 still fails,
    // since the text fills it and the terminator needs an eleventh byte.
    std::vector<char> buffer(size + 4, '#');
    EXPECT_EQ(ExpandLocalizedTokens(text, buffer.data(), size, Lookup, nullptr), -1) << size;
    for (int i = size; i < size + 4; ++i) EXPECT_EQ(buffer[i], '#') << "size " << size << " byte " << i;
  }
  char exact[11];
  EXPECT_EQ(ExpandLocalizedTokens(text, exact, sizeof exact, Lookup, nullptr), 10);
  EXPECT_STREQ(exact, "go: Start!");
  EXPECT_EQ(ExpandLocalizedTokens(text, exact, -5, Lookup, nullptr), -1);
}

// The frame time comes from a test clock: 2008-12-15 12:00:00 UTC, the same date in every time
// zone from UTC-11 to UTC+11.
constexpr int64_t kNoonUtc = 1229342400;
uint32_t Counter() { return 5000; }
int64_t Seconds() { return kNoonUtc; }

class TimeTokens : public ::testing::Test {
 protected:
  void SetUp() override {
    static const platform::TestClock clock{Counter, Seconds};
    platform::SetTestClock(&clock);
    // The order matters: the clock has to be installed before Start takes its base from it, and
    // the frame time is updated last.
    KaTime::Start();
    KaTime::UpdateFrameTime();
  }
  void TearDown() override { platform::SetTestClock(nullptr); }
};

TEST_F(TimeTokens, DateTokensComeFromTheFrameTime) {
  struct Case {
    const char* text;
    const char* result;
  };
  // [D] is year, month and day in two digits each, [M] is year and month, and [Y], [m] and [d] are
  // the single parts. Unknown letters and an unclosed bracket are copied unchanged.
  const Case cases[] = {
      {"log/game_[D].log", "log/game_081215.log"},
      {"[Y]-[M]-[m]-[d]", "08-0812-12-15"},
      {"[D][D]", "081215081215"},
      {"[y][x][", "[y][x]["},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(ExpandTimeTokens(c.text).c_str(), c.result) << c.text;
}

TEST_F(TimeTokens, TimeOfDayToken) {
  // The hour depends on the machine's time zone, so the expected digits are built from a local
  // conversion instead of being written out.
  KaDateTime local(static_cast<uint32_t>(kNoonUtc));
  char expected[16];
  snprintf(expected, sizeof expected, "%02d%02d%02d", local.hour, local.minute, local.second);
  EXPECT_EQ(std::string(ExpandTimeTokens("at [T]").c_str()), std::string("at ") + expected);
}

}  // namespace
}  // namespace ka_base
