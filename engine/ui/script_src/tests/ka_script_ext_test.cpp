/*
 * Exercises the ext library from Lua expressions: 32-bit arithmetic, raw memory access, and calls
 * into a shared library. Each test gets a fresh Lua state with the host's libraries open. Eval and
 * Run compile text, execute it under pcall and turn the outcome into a string, so errors are
 * compared like values. Both empty the stack, but globals stay, which lets one Run prepare an
 * address or a library handle for later Evals in the same test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <lua.hpp>
#include <string>

#include "ka_lua_compat.h"
#include "ka_script_ext.h"

namespace ka_script {
namespace {

// A state with the script host's libraries, ext among them.
class ExtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    // Without the libraries, ext and tostring would be missing, so a failure here ends the test
    // before its body runs.
    ASSERT_TRUE(kaLuaOpenLibraries(L));
  }
  void TearDown() override { lua_close(L); }

  // The value of an expression as text, or "error <message>".
  std::string Eval(const std::string& expression) {
    // tostring gives booleans and nil a comparable text. The whole expression also becomes the
    // chunk name that Lua quotes in error positions, which is why one expected message below
    // contains its own source.
    const std::string code = "return tostring(" + expression + ")";
    std::string answer;
    if (luaL_loadstring(L, code.c_str()) == 0 && lua_pcall(L, 0, 1, 0) == 0) {
      answer = lua_tostring(L, -1);
    } else {
      answer = std::string("error ") + lua_tostring(L, -1);
    }
    // Clearing comes after the copy, since the text returned by lua_tostring belongs to the Lua
    // string on the stack.
    lua_settop(L, 0);
    return answer;
  }
  // Runs statements; "" or the error message.
  std::string Run(const std::string& code) {
    std::string error;
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) error = lua_tostring(L, -1);
    lua_settop(L, 0);
    return error;
  }

  lua_State* L = nullptr;
};

TEST_F(ExtTest, LibraryHoldsItsFunctions) {
  for (const char* name : {"ls", "rs", "x", "a", "o", "ua", "ma", "fe", "rb", "rw", "rd", "rf", "ra", "wb", "ww",
                           "wd", "wf", "wa", "ca", "ld", "ad"}) {
    EXPECT_EQ(Eval(std::string("type(ext.") + name + ")"), "function") << name;
  }
  // Counting the keys catches a function added to ext but not to the list above.
  EXPECT_EQ(Eval("(function() local n = 0; for k in pairs(ext) do n = n + 1 end; return n end)()"), "21");
}

// Shift counts wrap modulo 32: ls(3, -1) shifts by 31, and of 3 << 31 only the low 32 bits,
// 2147483648, remain. Sums wrap too, so ua(4294967295, 2) is 1. The huge inputs agree with
// saturating to the signed 64-bit range and then keeping the low word: all ones for 1e300, zero
// for -1e300.
TEST_F(ExtTest, BitFunctionsWorkOnUnsigned32BitWords) {
  const struct {
    const char* expression;
    const char* answer;
  } cases[] = {
      {"ext.ls(1, 31)", "2147483648"},
      {"ext.ls(1, 32)", "1"},
      {"ext.ls(3, -1)", "2147483648"},
      {"ext.rs(4294967295, 28)", "15"},
      {"ext.rs(2147483648, 63)", "1"},
      {"ext.ua(4294967295, 2)", "1"},
      {"ext.ua(-1, -1)", "4294967294"},
      {"ext.x(-1, 0)", "4294967295"},
      {"ext.x(4294967296 + 5, 1)", "4"},
      {"ext.a(61680, 255)", "240"},
      {"ext.o(61680, 15)", "61695"},
      {"ext.a(2.9, 3)", "2"},
      {"ext.a('12', 255)", "12"},
      // Numbers far outside any integer range saturate instead of reaching an undefined
      // conversion.
      {"ext.o(1e300, 0)", "4294967295"},
      {"ext.o(-1e300, 0)", "0"},
      {"ext.o(1/0, 0)", "4294967295"},
      {"ext.o(0/0, 0)", "0"},
      {"ext.ls('x', 1)", "error [string \"return tostring(ext.ls('x', 1))\"]:1: bad argument #1 to 'ls' (number "
                         "expected, got string)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.answer) << c.expression;
}

TEST_F(ExtTest, MemoryFunctionsReadBackWhatTheyWrote) {
  // The address is kept in a Lua global, since each Eval compiles a separate chunk and shares only
  // globals with the others.
  ASSERT_EQ(Run("a = ext.ma(64)"), "");
  EXPECT_EQ(Eval("a > 0 and a + 64 <= 4294967296"), "true");  // below 4 GiB
  EXPECT_EQ(Eval("ext.rb(a)"), "0");                           // fresh memory is zero
  // The writers answer the value they were given, not what was stored: 257 comes back whole, but
  // only its low byte, 1, is in memory.
  EXPECT_EQ(Eval("ext.wb(a, 257)"), "257");
  EXPECT_EQ(Eval("ext.rb(a)"), "1");
  // The sum is 131073, or 0x20001, whose low 16 bits are 1.
  EXPECT_EQ(Eval("ext.ww(a, 65537 + 65536)"), "131073");
  EXPECT_EQ(Eval("ext.rw(a)"), "1");
  EXPECT_EQ(Eval("ext.ww(a, -1) and ext.rw(a)"), "65535");
  // 2147483648 and 4294967295 have the top bit set, so a signed read would return them as negative
  // numbers.
  for (const char* value : {"0", "1", "2147483648", "4294967295"}) {
    EXPECT_EQ(Eval(std::string("ext.wd(a, ") + value + ") and ext.rd(a)"), value);
  }
  EXPECT_EQ(Eval("ext.wd(a, -1) and ext.rd(a)"), "4294967295");
  EXPECT_EQ(Eval("ext.wd(a, 5)"), "5");
  EXPECT_EQ(Eval("ext.wf(a, 1.5) and ext.rf(a)"), "1.5");
  EXPECT_EQ(Eval("ext.wf(a, 0.1) and ext.rf(a) == 0.1"), "false");  // rounded to single precision
  EXPECT_EQ(Eval("ext.wf(a, -1e300) and ext.rf(a)"), "-inf");
  EXPECT_EQ(Eval("ext.wa(ext.ua(a, 8), 'skin')"), "skin");
  EXPECT_EQ(Eval("ext.ra(a + 8)"), "skin");
  EXPECT_EQ(Eval("ext.rb(a + 12)"), "0");  // the terminating NUL
  // Unaligned words are fine.
  EXPECT_EQ(Eval("ext.wd(a + 1, 305419896) and ext.rd(a + 1)"), "305419896");
  // fe answers the address it was given. The block is released from here on, so reads and writes
  // of a must stay above this line.
  EXPECT_EQ(Eval("ext.fe(a) == a"), "true");
  // A second release, and one of an address ma never gave, change nothing.
  EXPECT_EQ(Run("ext.fe(a); ext.fe(12345); ext.fe(0)"), "");
}

TEST_F(ExtTest, AllocationThatCannotBeMadeAnswersZero) {
  // A negative size, sizes beyond any integer and 8 GiB, which cannot fit below the 4 GiB limit,
  // all answer 0 and raise no error.
  for (const char* size : {"-1", "1e300", "-1/0", "8589934592"}) {
    EXPECT_EQ(Eval(std::string("ext.ma(") + size + ")"), "0") << size;
  }
  EXPECT_EQ(Eval("ext.fe(ext.ma(0)) > 0"), "true");  // an empty request still gets a block
}

TEST_F(ExtTest, NullAddressIsRefusedNotDereferenced) {
  // ra is the exception: a null address reads as nil, while the calls below raise an argument
  // error.
  EXPECT_EQ(Eval("ext.ra(0)"), "nil");
  for (const char* call : {"ext.rb(0)", "ext.rw(0)", "ext.rd(0)", "ext.rf(0)", "ext.wb(0, 1)", "ext.ww(0, 1)",
                           "ext.wd(0, 1)", "ext.wf(0, 1)", "ext.wa(0, 'x')"}) {
    // Skips the four characters of "ext." and takes the two-letter name, so "ext.rb(0)" gives
    // "rb".
    const std::string name = std::string(call).substr(4, 2);
    EXPECT_NE(Eval(call).find("bad argument #1 to '" + name + "' (null address)"), std::string::npos) << call;
  }
  // The address is valid here, so the complaint must concern the second argument.
  EXPECT_NE(Eval("ext.wa(ext.ma(4), {})").find("bad argument #2 to 'wa' (string expected, got table)"),
            std::string::npos);
}

TEST_F(ExtTest, NativeCallsThroughWrappedFunctions) {
  ASSERT_EQ(Run("libc = ext.ld('libc.so.6')"), "");
  EXPECT_EQ(Eval("type(libc)"), "userdata");
  EXPECT_EQ(Eval("libc ~= nil"), "true");
  // The third argument of ad is a sample whose type selects the result kind. 4294967295 reaches
  // abs as -1 and gives 1; 55 and 65 are the codes of '7' and 'A'; 108 and 122 are 'l' and 'z'.
  // Nine arguments ending in a table report the bad type, not the excess, so types are checked
  // before the count is refused.
  const struct {
    const char* expression;
    const char* answer;
  } cases[] = {
      // The result kind: a number, false a boolean, "" a string, nil a light userdata.
      {"ext.ad(libc, 'strlen', 0)('hello')", "5"},
      {"ext.ad(libc, 'abs', 0)(-7)", "7"},
      {"ext.ad(libc, 'abs', 0)(true)", "1"},
      {"ext.ad(libc, 'abs', 0)(4294967295)", "1"},
      {"ext.ad(libc, 'isdigit', false)(55)", "true"},
      {"ext.ad(libc, 'isdigit', false)(65)", "false"},
      {"ext.ad(libc, 'strchr', '')('hello', 108)", "llo"},
      {"ext.ad(libc, 'strchr', '')('hello', 122)", "nil"},
      {"type(ext.ad(libc, 'strchr', nil)('hello', 108))", "userdata"},
      {"ext.ad(libc, 'strchr', nil)('hello', 122) == ext.ld('no_such_library.so')", "true"},
      // Eight arguments are the most.
      {"ext.ad(libc, 'abs', 0)(-3, 2, 3, 4, 5, 6, 7, 8)", "3"},
      {"ext.ad(libc, 'abs', 0)(1, 2, 3, 4, 5, 6, 7, 8, 9)", "error argument too much"},
      {"ext.ad(libc, 'abs', 0)({})", "error unknown argument type"},
      {"ext.ad(libc, 'abs', 0)(print)", "error unknown argument type"},
      {"ext.ad(libc, 'abs', 0)(1, 2, 3, 4, 5, 6, 7, 8, {})", "error unknown argument type"},
      {"ext.ad(libc, 'abs', {})(1)", "error unknown return value type"},
      {"ext.ad(libc, 'abs', libc)(1)", "error unknown return value type"},
      // A function that was not found is refused rather than called.
      {"ext.ad(libc, 'no_such_function', 0)(1)", "error function not found"},
      {"ext.ad(nil, 'abs', 0)(1)", "error function not found"},
      {"ext.ca(1)", "error function not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.answer) << c.expression;
}

TEST_F(ExtTest, AddressesTravelFullWidthToNativeCalls) {
  ASSERT_EQ(Run("libc = ext.ld('libc.so.6'); a = ext.ma(16); memset = ext.ad(libc, 'memset', nil); "
                "strlen = ext.ad(libc, 'strlen', 0)"),
            "");
  // Writes three 'A' bytes into a zeroed block, so the byte after them ends the text and its
  // length is 3.
  EXPECT_EQ(Run("memset(a, 65, 3)"), "");
  EXPECT_EQ(Eval("ext.ra(a)"), "AAA");
  EXPECT_EQ(Eval("strlen(a)"), "3");
  // A text argument passes the address of the Lua string's bytes.
  EXPECT_EQ(Eval("strlen(string.rep('x', 300))"), "300");
}

// Numeric strings convert, hexadecimal and padded ones included; anything else gives 0.
// Out-of-range numbers keep their low 32 bits: 4294967295 becomes -1 and 2147483648 becomes
// INT32_MIN.
TEST_F(ExtTest, ToInt32ConvertsLikeToNumberThenTruncates) {
  const struct {
    const char* expression;
    int32_t value;
  } cases[] = {{"2.9", 2},         {"-2.9", -2},         {"'12'", 12},   {"' 0x10 '", 16},
               {"4294967295", -1}, {"2147483648", INT32_MIN}, {"1e300", -1}, {"0/0", 0},
               {"'abc'", 0},       {"{}", 0},            {"nil", 0}};
  for (const auto& c : cases) {
    const std::string code = std::string("return ") + c.expression;
    ASSERT_EQ(luaL_loadstring(L, code.c_str()), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(kaLuaToInt32(L, -1), c.value) << c.expression;
    lua_settop(L, 0);
  }
  // The stack is empty at this point, so slot 5 does not exist, and the answer is 0 with no error.
  EXPECT_EQ(kaLuaToInt32(L, 5), 0);  // an invalid index
}

}  // namespace
}  // namespace ka_script
