/*
 * Checks the character encodings and their manager against literal byte strings. Each test built
 * on the fixture gets a fresh manager, installed for the free functions, and a root log whose
 * messages it can read back. An encoding converts between its own bytes and a native side, which
 * is GBK after set-up until kaSetDefaultCodePage re-binds it, so the bytes a test expects depend
 * on the code page it set first. Single characters travel packed in an integer with the first byte
 * lowest: GBK D6 D0 is 0xD0D6.
 */
#include "ka_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ka_archive.h"
#include "ka_encoding_base.h"
#include "ka_encoding_mgr.h"
#include "ka_log.h"
#include "ka_log_output.h"
#include "ka_str.h"

namespace ka_base {
namespace {

// Keeps the messages that reach the root logger.
class CapturingOutput : public KaLogOutput {
 public:
  CapturingOutput() : KaLogOutput("capture") {}
  std::vector<std::string> messages;

 protected:
  // Copies the text into a string of its own, so the tests can compare messages after the logging
  // call has returned.
  void WriteRecord(const KaLogRecord& record) override { messages.emplace_back(record.message); }
};

// A loading archive over a byte string.
class BytesArchive : public KaArchive {
 public:
  BytesArchive(const std::string& bytes, KaEncoding* encoding)
      : KaArchive(kLoading, encoding), m_bytes(bytes) {}
  int32_t Serialize(void* buffer, int32_t length) override {
    // Clamps the request to what is left, so a read past the end is short and finally answers 0
    // instead of failing. GetChar meets the end of its input this way.
    const int32_t n = std::min<int32_t>(length, static_cast<int32_t>(m_bytes.size() - m_pos));
    std::memcpy(buffer, m_bytes.data() + m_pos, static_cast<size_t>(n));
    m_pos += static_cast<size_t>(n);
    return n;
  }
  int32_t Tell() const override { return static_cast<int32_t>(m_pos); }
  int32_t GetLength() const override { return static_cast<int32_t>(m_bytes.size()); }

 private:
  std::string m_bytes;
  size_t m_pos = 0;
};

// A manager as the base sets it up, installed for the free functions, with the log captured.
class Encodings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The built-in encodings have to be registered before a test looks one up: until then Find
    // answers null even for ASCII.
    ASSERT_TRUE(m_mgr->InitBuiltins());
    kaSetEncodingMgr(m_mgr.get());
    m_root = CreateLog("root");
    m_root->AddOutput(m_output);
    kaSetEngineLog(m_root.Get());
  }
  void TearDown() override {
    // The globals hold plain pointers into this fixture, so both are reset before the objects go
    // away. Clear then empties the map, which the manager's destructor asserts to be empty.
    kaSetEngineLog(nullptr);
    kaSetEncodingMgr(nullptr);
    m_mgr->Clear();
  }

  // Meant for names the manager knows, because it returns a reference. Tests of unknown names call
  // m_mgr->Find directly and compare the pointer.
  KaEncoding& Find(const char* name) {
    KaEncoding* encoding = m_mgr->Find(name);
    EXPECT_NE(encoding, nullptr) << name;
    return *encoding;
  }
  // The downcast holds because m_output is created as a CapturingOutput and is not reassigned.
  std::vector<std::string>& Messages() { return static_cast<CapturingOutput*>(m_output.Get())->messages; }

  // ToNative / FromNative into a string; empty on failure.
  static std::string ToNative(KaEncoding& e, const std::string& text) {
    // Four output bytes per input byte cover the widest growth used here, such as one VISCII byte
    // becoming three UTF-8 bytes. The extra 8 keep the buffer non-empty for empty text.
    std::vector<char> out(text.size() * 4 + 8);
    return std::string(out.data(), e.ToNative(text.data(), static_cast<int32_t>(text.size()), out.data(),
                                              static_cast<int32_t>(out.size())));
  }
  static std::string FromNative(KaEncoding& e, const std::string& text) {
    std::vector<char> out(text.size() * 4 + 8);
    return std::string(out.data(), e.FromNative(text.data(), static_cast<int32_t>(text.size()), out.data(),
                                                static_cast<int32_t>(out.size())));
  }

  // Held by pointer as the base holds it: its destructor may fail an assertion.
  std::unique_ptr<KaEncodingMgr> m_mgr = std::make_unique<KaEncodingMgr>();
  SmartPtr<KaLog> m_root;
  SmartPtr<KaLogOutput> m_output{new CapturingOutput};
};

// The literal is split before the A because a hex escape takes every hex digit that follows it:
// \xC4A would be read as one escape. Other literals here are split for the same reason. The text
// is 5 bytes long: two double-byte characters and one ASCII letter.
const std::string kGbkZhongWenA =
    "\xD6\xD0\xCE\xC4"
    "A";  // 中文A

struct DecodeCase {
  const char* encoding;
  std::string bytes;
  // Positive is the number of bytes used, 0 means the sequence is cut short or empty, and negative
  // means a bad one. -100 marks bytes that cannot form a sequence; another negative value is the
  // length of a complete sequence that has no native character.
  int32_t answer;
  uint32_t packed;  // checked when the answer is positive
};

TEST_F(Encodings, DecodeCharAnswersUsedBytesMoreNeededOrBadLength) {
  // Packed answers are native bytes, so the native side is fixed first. With GBK, UTF-8 E4 B8 AD
  // uses 3 bytes and yields D6 D0, packed as 0xD0D6.
  ASSERT_TRUE(kaSetDefaultCodePage("GBK"));
  const DecodeCase cases[] = {
      {"UTF-8", "\xE4\xB8\xAD", 3, 0xD0D6},
      {"UTF-8", "\xE4\xB8", 0, 0},
      {"UTF-8", "\xE4\x41", -100, 0},
      {"UTF-8", "\xE4", 0, 0},
      {"UTF-8", "\xFF", -100, 0},
      {"UTF-8", "\x80", -100, 0},
      {"UTF-8", "A\xFF", 1, 0x41},
      {"UTF-8", "\xC0\x80", -2, 0},      // overlong form: well built, but not UTF-8
      {"UTF-8", "\xED\x95\x9C", -3, 0},  // 한: GBK has neither it nor U+FFFD
      {"UTF-8", "\xC3\xA9", 2, 0xA6A8},  // é
      {"UTF-8", "", 0, 0},
      {"GBK", "\xD6\xD0", 2, 0xD0D6},
      {"GBK", "\x41", 1, 0x41},
      {"GBK", "\xD6", 0, 0},
      {"GBK", "\xD6\x0A", -2, 0},
      {"CP950", "\xA4\xA4", 2, 0xD0D6},  // 中 in Big5 comes out as its GBK bytes
      {"CP949", "\xC7\xD1", -2, 0},      // 한
      {"Unicode", "\x2D\x4E", 2, 0xD0D6},
      {"Unicode", "\x2D", 0, 0},
      {"BigEndianUnicode", "\x4E\x2D", 2, 0xD0D6},
      {"BigEndianUnicode", std::string("\x00\x41", 2), 2, 0x41},
      {"ASCII", "\x82", 1, 0x82},     // answered as it stands, not converted
      {"VISCII", "\xE9", 1, 0xA6A8},  // é, converted
      {"VISCII", "", 0, 0},
  };
  for (const DecodeCase& c : cases) {
    // A recognisable filler, so a decoder that reports success without writing the value fails the
    // comparison below.
    uint32_t packed = 0xDEADBEEF;
    const int32_t answer =
        Find(c.encoding).DecodeChar(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), packed);
    EXPECT_EQ(answer, c.answer) << c.encoding << " " << testing::PrintToString(c.bytes);
    if (c.answer > 0) {
      EXPECT_EQ(packed, c.packed) << c.encoding << " " << testing::PrintToString(c.bytes);
    }
  }
}

// Stepping must move forward whatever DecodeChar says, or a scanning loop would hang. A positive
// answer is the step itself; 0 and -100 step one byte, as for E4 B8 and FF; a short negative
// answer steps over the whole sequence, so -2 for C0 80 moves 2.
TEST_F(Encodings, StepCharMovesOverCharactersBadSequencesAndCutBytes) {
  struct Case {
    const char* encoding;
    std::string bytes;
    int32_t step;
  } cases[] = {
      {"UTF-8", "\xFF\x41", 1}, {"UTF-8", "\xE4\xB8\xAD\x41", 3}, {"UTF-8", "\xE4\xB8", 1},
      {"UTF-8", "\xC0\x80", 2}, {"GBK", "\xD6\x0A", 2},           {"GBK", "\xD6", 1},
  };
  for (const Case& c : cases) {
    const char* begin = c.bytes.data();
    const char* end = begin + c.bytes.size();
    KaEncoding& encoding = Find(c.encoding);
    EXPECT_EQ(EncodingCharLength(encoding, begin, end), c.step) << testing::PrintToString(c.bytes);
    const char* cursor = begin;
    // The cursor is advanced in place, and its distance from the start has to agree with
    // EncodingCharLength.
    EncodingStepChar(encoding, cursor, end);
    EXPECT_EQ(cursor - begin, c.step) << testing::PrintToString(c.bytes);
  }
}

struct RoundTrip {
  const char* encoding;
  std::string native;  // GBK
  std::string encoded;
};

// No code page is set here, so this also pins down the native side that set-up leaves: GBK, even
// though the default encoding is named ASCII.
TEST_F(Encodings, EveryEncodingConvertsBothWaysWithGbkNativeText) {
  const RoundTrip cases[] = {
      {"UTF-8", kGbkZhongWenA,
       "\xE4\xB8\xAD\xE6\x96\x87"
       "A"},
      {"Unicode", kGbkZhongWenA, std::string("\x2D\x4E\x87\x65\x41\x00", 6)},
      {"BigEndianUnicode", kGbkZhongWenA, std::string("\x4E\x2D\x65\x87\x00\x41", 6)},
      {"GBK", kGbkZhongWenA, kGbkZhongWenA},
      {"CP950", kGbkZhongWenA,
       "\xA4\xA4\xA4\xE5"
       "A"},
      {"BIG5", kGbkZhongWenA,
       "\xA4\xA4\xA4\xE5"
       "A"},
      {"CP949", kGbkZhongWenA,
       "\xF1\xE9\xD9\xFE"
       "A"},
      {"ASCII",
       "\xA8\xA6"
       "A",
       "\x82"
       "A"},  // é through code page 850
      {"VISCII",
       "\xA8\xA6"
       "A",
       "\xE9"
       "A"},
  };
  for (const RoundTrip& c : cases) {
    KaEncoding& e = Find(c.encoding);
    EXPECT_EQ(FromNative(e, c.native), c.encoded) << c.encoding;
    EXPECT_EQ(ToNative(e, c.encoded), c.native) << c.encoding;
    // The length functions take the text of the opposite side: GetEncodedLength measures native
    // text and GetNativeLength measures encoded text. Each must match the size of the real
    // conversion, 7 bytes for the UTF-8 form of the 5-byte GBK text.
    EXPECT_EQ(e.GetEncodedLength(c.native.data(), static_cast<int32_t>(c.native.size())),
              static_cast<int32_t>(c.encoded.size()))
        << c.encoding;
    EXPECT_EQ(e.GetNativeLength(c.encoded.data(), static_cast<int32_t>(c.encoded.size())),
              static_cast<int32_t>(c.native.size()))
        << c.encoding;
    KaStr text;
    e.ConvertToString(text, c.encoded.data(), static_cast<int32_t>(c.encoded.size()));
    EXPECT_EQ(std::string(text.c_str()), c.native) << c.encoding;
  }
}

TEST_F(Encodings, DefaultCodePageBecomesTheNativeSideOfOldAndNewEncodings) {
  // Fetched before the code page changes, so the checks below show that an encoding already made
  // is re-bound in place and the reference stays usable.
  KaEncoding& gbk = Find("GBK");
  const std::string utf8 =
      "\xE4\xB8\xAD\xE6\x96\x87"
      "A";
  ASSERT_TRUE(kaSetDefaultCodePage("UTF-8"));
  EXPECT_EQ(kaGetDefaultEncoding(), &Find("UTF-8"));
  EXPECT_EQ(ToNative(gbk, kGbkZhongWenA), utf8);
  EXPECT_EQ(FromNative(gbk, utf8), kGbkZhongWenA);
  // Made after the change: Big5 bytes now come out as UTF-8.
  EXPECT_EQ(ToNative(Find("CP950"),
                     "\xA4\xA4\xA4\xE5"
                     "A"),
            utf8);
  EXPECT_EQ(ToNative(Find("Unicode"), std::string("\x2D\x4E", 2)), "\xE4\xB8\xAD");
  uint32_t packed = 0;
  EXPECT_EQ(gbk.DecodeChar("\xD6\xD0", 2, packed), 2);
  // The three UTF-8 bytes E4 B8 AD, first byte lowest. The same input packs to 0xD0D6 while GBK is
  // native.
  EXPECT_EQ(packed, 0xADB8E4u);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Encodings, NativeSizeLeavesRoomForAWiderNativeSide) {
  KaEncoding& gbk = Find("GBK");
  KaEncoding& viscii = Find("VISCII");
  // The bound is a factor per input byte that follows the native character set: 2 for GBK, 4 for
  // UTF-8. A caller that sized a buffer before the code page changed must ask again.
  EXPECT_EQ(gbk.MaxNativeSize(10), 20);
  ASSERT_TRUE(kaSetDefaultCodePage("UTF-8"));
  EXPECT_EQ(gbk.MaxNativeSize(10), 40);

  // 3,000 GBK characters: 6,000 bytes that take 9,000 as UTF-8, past the on-stack buffer.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "\xD6\xD0";
  KaStr out;
  gbk.ConvertToString(out, text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(out.Length(), 9000);
  EXPECT_EQ(std::string(out.c_str(), 3), "\xE4\xB8\xAD");
  EXPECT_EQ(gbk.GetNativeLength(text.data(), static_cast<int32_t>(text.size())), 9000);
  // A short one too: one VISCII byte becomes three UTF-8 bytes.
  viscii.ConvertToString(out, "\x02", 1);
  EXPECT_EQ(std::string(out.c_str()), "\xE1\xBA\xB2");  // Ẳ
}

// The bound depends on the target encoding: 7 native bytes need at most 7 in a single-byte set, 14
// in a double-byte one and 28 in UTF-8, at four bytes each.
TEST_F(Encodings, EncodedSizeFollowsTheOwnCharacterSet) {
  const std::pair<const char*, int32_t> cases[] = {
      {"ASCII", 7},  {"VISCII", 7}, {"Unicode", 14}, {"BigEndianUnicode", 14},
      {"UTF-8", 28}, {"GBK", 14},   {"CP949", 14},   {"CP950", 14}};
  for (const auto& [name, size] : cases) EXPECT_EQ(Find(name).MaxEncodedSize(7), size) << name;
  // Four times 2147483647 is 8589934588, which does not fit the 32-bit result.
  EXPECT_EQ(Find("UTF-8").MaxEncodedSize(0x7FFFFFFF), 0x7FFFFFFF);  // saturates, never wraps
}

TEST_F(Encodings, FailedConversionsAnswerZeroAndKeepTheErrorCode) {
  KaEncoding& utf8 = Find("UTF-8");
  char out[16];
  // Two Chinese characters take 3 bytes each and the A takes 1, so 6 bytes of room are one short.
  // The answer is 0, not the length of the part that fitted.
  EXPECT_EQ(utf8.FromNative(kGbkZhongWenA.data(), 5, out, 6), 0);  // needs 7
  EXPECT_EQ(utf8.GetLastError(), E2BIG);
  EXPECT_EQ(utf8.FromNative(kGbkZhongWenA.data(), 5, out, 7), 7);
  // The leading A converts, yet the answer is still 0: a bad byte anywhere fails the whole text.
  // EILSEQ marks bad bytes, while EINVAL below marks a sequence cut off at the end.
  EXPECT_EQ(utf8.ToNative("A\xFF", 2, out, sizeof out), 0);
  EXPECT_EQ(utf8.GetLastError(), EILSEQ);
  EXPECT_EQ(utf8.ToNative("A\xE4\xB8", 3, out, sizeof out), 0);
  EXPECT_EQ(utf8.GetLastError(), EINVAL);
  EXPECT_EQ(utf8.GetNativeLength("A\xE4\xB8", 3), 0);
  // A code point GBK lacks has no replacement there either.
  EXPECT_EQ(utf8.ToNative("\xED\x95\x9C", 3, out, sizeof out), 0);
  EXPECT_EQ(utf8.GetLastError(), EILSEQ);
  // The target starts non-empty to show that a failed conversion clears it instead of leaving the
  // old text.
  KaStr text("old");
  utf8.ConvertToString(text, "\xFF", 1);
  EXPECT_TRUE(text.IsEmpty());
  // An empty source answers 0 at once and leaves the last error alone.
  EXPECT_EQ(utf8.ToNative("", 0, out, sizeof out), 0);
  EXPECT_EQ(utf8.GetLastError(), EILSEQ);
}

// Replacement depends on the target set. A character it lacks becomes U+FFFD where that exists,
// and fails the conversion where it does not; tag characters are dropped in both cases.
TEST_F(Encodings, UnrepresentableCharactersAreReplacedAndTagCharactersDropped) {
  ASSERT_TRUE(kaSetDefaultCodePage("UTF-8"));
  // 한 converted to UTF-8 cannot fail.
  EXPECT_EQ(ToNative(Find("CP949"), "\xC7\xD1"), "\xED\x95\x9C");
  // UCS-2 has no form for U+1F600 but has U+FFFD.
  EXPECT_EQ(FromNative(Find("Unicode"), "A\xF0\x9F\x98\x80"), std::string("A\x00\xFD\xFF", 4));
  // U+E0041, a tag character, vanishes; GBK lacks U+FFFD, so anything else fails.
  const std::string tagged =
      "A\xF3\xA0\x81\x81"
      "B";
  EXPECT_EQ(FromNative(Find("GBK"), tagged), "AB");
  EXPECT_EQ(FromNative(Find("Unicode"), tagged), std::string("A\0B\0", 4));
  EXPECT_EQ(FromNative(Find("GBK"), "A\xF0\x9F\x98\x80"), "");
  EXPECT_EQ(Find("GBK").GetLastError(), EILSEQ);
}

// The value carries no length, so it is taken from the highest non-zero byte, with at least one
// byte. 0xA9C2 gives C2 A9, one character; 0x010041 gives 41 00 01, three characters and so 6
// bytes of output; 0 gives a single U+0000.
TEST_F(Encodings, FromNativeCharTakesItsBytesFromThePackedValue) {
  ASSERT_TRUE(kaSetDefaultCodePage("UTF-8"));
  KaEncoding& unicode = Find("Unicode");
  const struct {
    uint32_t c;
    std::string encoded;
  } cases[] = {
      {0x41, std::string("A\0", 2)},
      {0x0000, std::string("\0\0", 2)},
      {0xA9C2, std::string("\xA9\x00", 2)},         // ©: two bytes
      {0xADB8E4, std::string("\x2D\x4E", 2)},       // 中: three bytes
      {0x010041, std::string("A\0\0\0\x01\0", 6)},  // bits 16-23 set: three bytes
      {0x80989FF0, std::string("\xFD\xFF", 2)},     // 😀: four bytes, outside UCS-2
  };
  for (const auto& c : cases) {
    char out[16];
    EXPECT_EQ(std::string(out, unicode.FromNativeChar(c.c, out, sizeof out)), c.encoded) << std::hex << c.c;
  }
}

TEST_F(Encodings, NativeSideOfUnicodeCodePagesConvertsAsUsAscii) {
  KaEncoding& gbk = Find("GBK");
  KaEncoding& ascii = Find("ASCII");
  Find("BigEndianUnicode");  // made now, so that each round only re-binds registered encodings
  for (const char* name : {"Unicode", "BigEndianUnicode", "ASCII"}) {
    // Emptied each round, so the messages checked below come from this change of code page alone.
    Messages().clear();
    ASSERT_TRUE(kaSetDefaultCodePage(name));
    const std::string expected = std::string("Can't found encoding '") + name + "'\n";
    if (std::strcmp(name, "ASCII") == 0) {
      EXPECT_TRUE(Messages().empty());
    } else {
      ASSERT_FALSE(Messages().empty());
      // The number of messages is left open, but each one must name the code page that was asked
      // for. The change itself still succeeds.
      for (const std::string& m : Messages()) EXPECT_EQ(m, expected);
    }
    EXPECT_EQ(ToNative(gbk, "AB"), "AB") << name;
    // The two GBK bytes are valid but have no US-ASCII form, so the conversion fails and the
    // helper returns an empty string.
    EXPECT_EQ(ToNative(gbk, "\xD6\xD0"), "") << name;
    // Not code page 850: é has no US-ASCII form.
    EXPECT_EQ(ToNative(ascii, "\x82"), "") << name;
    EXPECT_EQ(ascii.GetLastError(), EILSEQ) << name;
  }
}

TEST_F(Encodings, FindMakesKnownNamesOnceAndRegistersThemUnderTheNameAsked) {
  KaEncoding* big5 = m_mgr->Find("BIG5");
  ASSERT_NE(big5, nullptr);
  // The alias yields an encoding that calls itself CP950, yet it is stored under BIG5. Asking for
  // CP950 afterwards makes a second object, so pointers must not be compared to tell whether two
  // encodings are the same kind.
  EXPECT_STREQ(big5->GetName().c_str(), "CP950");
  EXPECT_EQ(m_mgr->Find("BIG5"), big5);
  KaEncoding* cp950 = m_mgr->Find("CP950");
  ASSERT_NE(cp950, nullptr);
  EXPECT_NE(cp950, big5);
  EXPECT_EQ(m_mgr->Find("ASCII"), m_mgr->GetDefaultEncoding());
  EXPECT_EQ(kaGetUnicodeEncoding(), m_mgr->Find("Unicode"));
  EXPECT_EQ(GetUTF8Encoding(), m_mgr->Find("UTF-8"));
  EXPECT_EQ(GetBigEndianUnicodeEncoding(), m_mgr->Find("BigEndianUnicode"));

  // Names compare exactly, including case and hyphen. A refused name changes neither the default
  // nor the resource encoding and writes nothing to the log.
  for (const char* unknown : {"latin1", "gbk", "utf-8", "UTF8", ""}) {
    EXPECT_EQ(m_mgr->Find(unknown), nullptr) << unknown;
    EXPECT_FALSE(kaSetDefaultCodePage(unknown)) << unknown;
    EXPECT_FALSE(kaSetDefaultResourceCodePage(unknown)) << unknown;
  }
  EXPECT_EQ(m_mgr->Find(nullptr), nullptr);
  EXPECT_STREQ(m_mgr->GetDefaultName().c_str(), "ASCII");
  EXPECT_EQ(kaGetResourceEncoding(), m_mgr->Find("ASCII"));
  EXPECT_TRUE(Messages().empty());
}

TEST(EncodingMgr, BuiltinsAreFoundOnlyOnceInitialised) {
  KaEncodingMgr mgr;
  EXPECT_EQ(mgr.Find("ASCII"), nullptr);
  EXPECT_EQ(mgr.Find("Unicode"), nullptr);
  // The default encoding exists as soon as the manager is constructed, but it is not registered by
  // name until InitBuiltins runs.
  EXPECT_STREQ(mgr.GetDefaultEncoding()->GetName().c_str(), "ASCII");
  ASSERT_TRUE(mgr.InitBuiltins());
  EXPECT_EQ(mgr.Find("ASCII"), mgr.GetDefaultEncoding());
  EXPECT_EQ(mgr.Find("Unicode"), mgr.GetUnicodeEncoding());
  mgr.Clear();
  EXPECT_EQ(mgr.Find("ASCII"), nullptr);
  EXPECT_EQ(mgr.GetDefaultEncoding(), nullptr);
  // Clear is final: the default encoding is gone and the manager cannot be initialised again.
  // Clearing also lets this local manager pass its destructor's assertion.
  EXPECT_FALSE(mgr.InitBuiltins());
}

TEST(EncodingMgr, DestroyingWithoutClearFailsTheAssertion) {
  std::string report;
  try {
    // Declared inside the try block so that its destructor runs there and the text thrown by the
    // assertion can be caught. If nothing were thrown, report would stay empty and the search
    // below would fail.
    KaEncodingMgr mgr;
    mgr.InitBuiltins();
    mgr.Find("GBK");
  } catch (const char* text) {
    report = text;
  }
  EXPECT_NE(report.find("Assert: mapEncoding.empty()"), std::string::npos) << report;
}

// With no manager installed the free functions answer null or false, so they can be called before
// set-up and after teardown. The empty string does not depend on a manager.
TEST(EncodingMgr, FreeFunctionsWithoutAManagerAnswerNothing) {
  kaSetEncodingMgr(nullptr);
  EXPECT_EQ(kaGetDefaultEncoding(), nullptr);
  EXPECT_EQ(kaGetResourceEncoding(), nullptr);
  EXPECT_EQ(GetUTF8Encoding(), nullptr);
  EXPECT_FALSE(kaSetDefaultCodePage("GBK"));
  EXPECT_STREQ(kaEmptyString, "");
}

TEST_F(Encodings, ResourceCodePageFollowsTheDefaultUntilSetItself) {
  ASSERT_TRUE(kaSetDefaultCodePage("GBK"));
  EXPECT_EQ(kaGetResourceEncoding(), m_mgr->Find("GBK"));
  ASSERT_TRUE(kaSetDefaultResourceCodePage("UTF-8"));
  // Once the resource code page has been set explicitly, a later change of the default no longer
  // moves it.
  ASSERT_TRUE(kaSetDefaultCodePage("CP950"));
  EXPECT_EQ(kaGetDefaultEncoding(), m_mgr->Find("CP950"));
  EXPECT_STREQ(m_mgr->GetDefaultName().c_str(), "CP950");
  EXPECT_EQ(kaGetResourceEncoding(), m_mgr->Find("UTF-8"));
}

// GetChar answers a packed native character, or -1 at the end of input, on a malformed sequence
// and on one cut short. The single-byte case differs from DecodeChar, which converts the same
// VISCII byte E9 to 0xA6A8.
TEST_F(Encodings, GetCharReadsOneCharacterFromAnArchive) {
  const struct {
    const char* encoding;
    std::string bytes;
    std::vector<int32_t> chars;  // then -1
  } cases[] = {
      {"UTF-8", "A\xE4\xB8\xAD", {0x41, 0xD0D6}},
      {"UTF-8", "\xE4\x41", {}},  // malformed
      {"UTF-8", "\xE4\xB8", {}},  // cut at the end
      {"GBK",
       "\xD6\xD0"
       "B",
       {0xD0D6, 0x42}},
      {"GBK", "\xD6", {}},
      {"Unicode", std::string("\x2D\x4E\x41\x00", 4), {0xD0D6, 0x41}},
      {"VISCII", "\xE9", {0xE9}},  // single-byte encodings answer the byte unchanged
  };
  for (const auto& c : cases) {
    KaEncoding& encoding = Find(c.encoding);
    BytesArchive archive(c.bytes, &encoding);
    for (int32_t expected : c.chars) EXPECT_EQ(encoding.GetChar(archive), expected) << c.encoding;
    // One read beyond the expected characters. Where the list is empty this is the first read, so
    // it checks the bad input itself.
    EXPECT_EQ(encoding.GetChar(archive), -1) << c.encoding << " " << testing::PrintToString(c.bytes);
  }
  // End of input and broken sequences give -1 silently, which sets them apart from the logged case
  // below.
  EXPECT_TRUE(Messages().empty());

  // A well-formed character without a native form is logged.
  BytesArchive korean("\xC7\xD1", &Find("CP949"));
  EXPECT_EQ(Find("CP949").GetChar(korean), -1);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "KaEncodingCP949.GetChar error\n");
}

TEST_F(Encodings, ThreadsConvertAtTheSameTime) {
  ASSERT_TRUE(kaSetDefaultCodePage("UTF-8"));
  // Both encodings are looked up before the threads start, so the threads make no Find calls and
  // share just the two encoding objects, four threads on each.
  KaEncoding& gbk = Find("GBK");
  KaEncoding& big5 = Find("CP950");
  std::string gbkText, big5Text, utf8Text;
  for (int i = 0; i < 200; ++i) {
    gbkText += kGbkZhongWenA;
    big5Text +=
        "\xA4\xA4\xA4\xE5"
        "A";
    utf8Text +=
        "\xE4\xB8\xAD\xE6\x96\x87"
        "A";
  }
  // One slot per thread, so the counters need no lock. They are read after all the threads have
  // been joined.
  std::vector<int> failures(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop goes on changing it. The texts can
    // be captured by reference since the threads are joined before they go out of scope.
    threads.emplace_back([&, t] {
      KaEncoding& e = t % 2 ? gbk : big5;
      const std::string& encoded = t % 2 ? gbkText : big5Text;
      // Half the text fits the on-stack conversion of ConvertToString, the whole goes to the heap;
      // a buffer shared between threads would mix the strings.
      const int32_t half = static_cast<int32_t>(encoded.size() / 2);
      const int32_t whole = static_cast<int32_t>(encoded.size());
      KaStr native;
      for (int round = 0; round < 200; ++round) {
        if (ToNative(e, encoded) != utf8Text || FromNative(e, utf8Text) != encoded) ++failures[t];
        if (e.ConvertToString(native, encoded.data(), half) !=
            KaStr(utf8Text.substr(0, utf8Text.size() / 2).c_str()))
          ++failures[t];
        if (e.ConvertToString(native, encoded.data(), whole) != KaStr(utf8Text.c_str())) ++failures[t];
        if (e.GetNativeLength(encoded.data(), whole) != static_cast<int32_t>(utf8Text.size())) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace ka_base
