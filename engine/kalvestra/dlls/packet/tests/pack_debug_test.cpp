// The debug output channels: what reaches the engine log, at which priority, in which pieces.
#include <gtest/gtest.h>

#include "../../base/tests/ka_text_fixture.h"
#include "debug_interface.h"

namespace {

class DebugChannels : public ka_base::TextFixture {
 protected:
  void SetUp() override {
    TextFixture::SetUp();
    // Priority and message only, with no newline added by the pattern, so a newline in an expected
    // line comes from the logged text itself.
    output->SetPattern("%p %m");
  }
};

TEST_F(DebugChannels, LogWritesEachPieceAtInfoPriority) {
  DebugLog() << "a" << int32_t{5} << "\n";
  // Each << makes its own record, so the lone newline also gets a priority prefix.
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"INFO a", "INFO 5", "INFO \n"}));
}

TEST_F(DebugChannels, ErrWritesAtErrorPriorityAndNumbersInDecimal) {
  // 4000000000 is above the int32_t maximum of 2147483647; formatted as signed it would read
  // -294967296.
  DebugErr() << std::string("x") << uint32_t{4000000000u} << int32_t{-12};
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"ERRO x", "ERRO 4000000000", "ERRO -12"}));
}

TEST_F(DebugChannels, TheDiscardingOutputWritesNothing) {
  DebugNull() << "打开文件[" << int32_t{3} << "]\n";
  EXPECT_TRUE(TakeLines().empty());
}

TEST_F(DebugChannels, ErrPlaceLine) {
  LogErrPlace("engine\\kalvestra\\dlls\\packet\\normal_pack", 42, "CNormalPack::Save");
  // Unlike the << chains, the whole place text arrives as one record, with a space before its
  // newline.
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{
                             "ERRO Err place file: engine\\kalvestra\\dlls\\packet\\normal_pack line: 42 "
                             "function: CNormalPack::Save \n"}));
}

TEST(DebugToString, BaseWidthAndFill) {
  EXPECT_EQ(ToString(255), "255");
  // 255 is ff in base 16, padded on the left to four characters.
  EXPECT_EQ(ToString(255, 16, 4, '0'), "00ff");
  EXPECT_EQ(ToString(7, 10, 3, ' '), "  7");
  EXPECT_EQ(ToString(-3), "-3");
}

TEST(DebugLocks, TwoDistinctProcessWideLocks) {
  EXPECT_EQ(&StoredByteLock(), &StoredByteLock());
  // The casts let the two addresses be compared even if the lock types differ.
  EXPECT_NE(static_cast<void*>(&StoredByteLock()), static_cast<void*>(&MemoryViewLock()));
}

}  // namespace
