// Calling the skin script's functions: argument letters, result letters with their conversions
// (NaN and out-of-range numbers saturate instead of converting undefinedly), and failures.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "render/script_call.h"
#include "render_fixture.h"

namespace {

// Gives each test a live script state: the skin written in SetUp defines the functions under test,
// and Init runs it, so they are globals before the test body starts.
class ScriptCallTest : public RenderSkinTest {
 protected:
  void SetUp() override {
    RenderSkinTest::SetUp();
    // Echo counts its arguments with select('#', ...), so a nil would count too, and answers
    // "type:value " for each. Value compiles its text, which lets a case name any Lua expression
    // as the result to convert.
    WriteSkin(
        "function Echo(...) local args, text = {...}, '' "
        "  for i = 1, select('#', ...) do text = text .. type(args[i]) .. ':' .. tostring(args[i]) .. ' ' "
        "end "
        "  return text end\n"
        "function Value(text) return loadstring('return ' .. text)() end\n"
        "function Two() return 7, 'eight' end\n"
        "function Fail() error('failed here') end\n"
        "function FailWithTable() error({}) end\n"
        "notAFunction = 5\n");
    ASSERT_TRUE(render.Init());
    script = render.GetScript();
  }
  ka_script::KaLuaScript* script = nullptr;
};

TEST_F(ScriptCallTest, ArgumentsArePushedByTheirLetters) {
  const char* text = nullptr;
  // Letters before the colon take the arguments in order, and those after it take result pointers.
  // Both b arguments arrive as booleans, 0 as false and 7 as true; 3000000000 is above INT_MAX, so
  // it shows that u is not pushed as a signed number.
  ASSERT_EQ(CallScriptFunc(script, "Echo", "bbdfiius:s", 0, 7, 2.5, 1.25, -3, 40, 3000000000u, "t", &text),
            nullptr);
  EXPECT_STREQ(
      text,
      "boolean:false boolean:true number:2.5 number:1.25 number:-3 number:40 number:3000000000 string:t ");
  // Here '>' separates arguments from results as ':' does above; with no arguments Echo answers
  // the empty text.
  ASSERT_EQ(CallScriptFunc(script, "Echo", ">s", &text), nullptr);
  EXPECT_STREQ(text, "");
}

TEST_F(ScriptCallTest, ResultsConvertByTheirLettersAndSaturate) {
  struct Case {
    const char* value;
    int asInt;
    unsigned asUnsigned;
    float asFloat;
  };
  const float inf = INFINITY;
  // i truncates and saturates, so 2^31 gives INT_MAX. u truncates and wraps modulo 2^32 for
  // moderate values: -2.9 becomes -2, then 0xFFFFFFFE, and 2^32 + 5 becomes 5; only the huge 1e300
  // and -1e300 end at the limits.
  const Case cases[] = {
      {"2.9", 2, 2u, 2.9f},
      {"-2.9", -2, 0xFFFFFFFEu, -2.9f},
      {"'12'", 12, 12u, 12.0f},
      {"true", 0, 0u, 0.0f},
      {"nil", 0, 0u, 0.0f},
      {"{}", 0, 0u, 0.0f},
      {"0/0", 0, 0u, NAN},
      {"1e300", INT_MAX, 0xFFFFFFFFu, inf},
      {"-1e300", INT_MIN, 0u, -inf},
      {"2^31", INT_MAX, 0x80000000u, 2147483648.0f},
      {"2^32 + 5", INT_MAX, 5u, 4294967301.0f},
      {"-1", -1, 0xFFFFFFFFu, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // No case expects 99, so a result that was never written fails the comparisons below.
    int asInt = 99, asBool = 99;
    unsigned asUnsigned = 99;
    float asFloat = 99;
    double asDouble = 99;
    ASSERT_EQ(CallScriptFunc(script, "Value", "s:i", c.value, &asInt), nullptr);
    ASSERT_EQ(CallScriptFunc(script, "Value", "s:b", c.value, &asBool), nullptr);
    ASSERT_EQ(CallScriptFunc(script, "Value", "s:u", c.value, &asUnsigned), nullptr);
    ASSERT_EQ(CallScriptFunc(script, "Value", "s:f", c.value, &asFloat), nullptr);
    ASSERT_EQ(CallScriptFunc(script, "Value", "s:d", c.value, &asDouble), nullptr);
    EXPECT_EQ(asInt, c.asInt);
    // A b result is converted like i, not reduced to 0 or 1: 2.9 gives 2, and a Lua true gives 0.
    EXPECT_EQ(asBool, c.asInt);
    EXPECT_EQ(asUnsigned, c.asUnsigned);
    // NaN is unequal even to itself, so EXPECT_EQ could not confirm it.
    if (std::isnan(c.asFloat)) {
      EXPECT_TRUE(std::isnan(asFloat));
    } else {
      EXPECT_EQ(asFloat, c.asFloat);
    }
  }
}

TEST_F(ScriptCallTest, SeveralResultsAndMissingOnes) {
  int number = 0, missing = 5;
  const char* text = nullptr;
  const char* absent = "x";
  // Four results are asked of a function that returns two. The rest read as nil and overwrite the
  // starting values: 5 becomes 0 and "x" becomes a null pointer.
  ASSERT_EQ(CallScriptFunc(script, "Two", ":isis", &number, &text, &missing, &absent), nullptr);
  EXPECT_EQ(number, 7);
  EXPECT_STREQ(text, "eight");
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(absent, nullptr);
  EXPECT_EQ(lua_gettop(script->GetState()), 0);  // nothing is left on the stack
}

TEST_F(ScriptCallTest, FailuresAnswerATextAndLeaveTheResultsAlone) {
  int result = 42;
  struct Case {
    const char* function;
    const char* textPart;
  };
  // notAFunction holds 5 and Missing is nil, so both fail at the call itself, while the first two
  // fail inside the function.
  for (const Case c : {Case{"Fail", "failed here"}, Case{"FailWithTable", "not a string"},
                       Case{"notAFunction", "attempt to call"}, Case{"Missing", "attempt to call"}}) {
    SCOPED_TRACE(c.function);
    const char* error = CallScriptFunc(script, c.function, ":i", &result);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error).find(c.textPart), std::string::npos) << error;
    EXPECT_EQ(result, 42);
    // The failure path has to clear the stack as well, or repeated errors would pile up values on
    // it.
    EXPECT_EQ(lua_gettop(script->GetState()), 0);
  }
  EXPECT_NE(CallScriptFunc(nullptr, "Fail", ""), nullptr);
}

}  // namespace
