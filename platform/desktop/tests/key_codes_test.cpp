/*
 * Pins two translations of GDK key symbols: to the virtual-key number of a key, and to the
 * character its press types. Both functions are called directly with constants, so no window or
 * display is involved. Zero is the answer for a symbol without a counterpart.
 */
#include "platform/desktop/key_codes.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(KeyCodes, KeySymbolsBecomeTheScriptsVirtualKeys) {
  const struct {
    uint32_t symbol;
    // Letters go by their capital, so GDK_KEY_a is expected as 0x41 and not 0x61.
    int key;
  } cases[] = {
      {GDK_KEY_a, 0x41},       {GDK_KEY_Z, 0x5A},        {GDK_KEY_0, 0x30},       {GDK_KEY_9, 0x39},
      {GDK_KEY_F1, 0x70},      {GDK_KEY_F10, kVkF10},    {GDK_KEY_F12, 0x7B},     {GDK_KEY_Return, 0x0D},
      {GDK_KEY_KP_Enter, 0x0D}, {GDK_KEY_Escape, 0x1B},  {GDK_KEY_space, 0x20},   {GDK_KEY_Left, 0x25},
      {GDK_KEY_Up, 0x26},      {GDK_KEY_Right, 0x27},    {GDK_KEY_Down, 0x28},    {GDK_KEY_Shift_R, kVkShift},
      {GDK_KEY_Control_L, kVkControl}, {GDK_KEY_Alt_L, kVkMenu}, {GDK_KEY_Delete, 0x2E}, {GDK_KEY_KP_5, 0x65},
      {GDK_KEY_KP_Add, 0x6B},  {GDK_KEY_semicolon, 0xBA}, {GDK_KEY_slash, 0xBF},    {GDK_KEY_apostrophe, 0xDE},
      {GDK_KEY_BackSpace, 0x08}, {GDK_KEY_Tab, 0x09},     {GDK_KEY_Home, 0x24},    {GDK_KEY_Next, 0x22},
      // Keys the launcher has no number for are not reported.
      {GDK_KEY_exclam, 0},     {GDK_KEY_dead_acute, 0},  {0, 0},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(VirtualKeyFromKeySymbol(item.symbol), item.key) << std::hex << item.symbol;
  }
}

TEST(KeyCodes, CharactersOfKeyPresses) {
  EXPECT_EQ(CharacterFromKeySymbol(GDK_KEY_a, false), uint32_t{'a'});
  EXPECT_EQ(CharacterFromKeySymbol(GDK_KEY_exclam, false), uint32_t{'!'});
  EXPECT_EQ(CharacterFromKeySymbol(GDK_KEY_Return, false), 13u);
  EXPECT_EQ(CharacterFromKeySymbol(GDK_KEY_BackSpace, false), 8u);
  EXPECT_EQ(CharacterFromKeySymbol(GDK_KEY_Escape, false), 27u);
  // With the flag set, a letter of either case gives its control code, which is its place in the
  // alphabet: c is the third, so 3. The digit below has none and gives 0.
  EXPECT_EQ(CharacterFromKeySymbol(GDK_KEY_c, true), 3u);
  EXPECT_EQ(CharacterFromKeySymbol(GDK_KEY_C, true), 3u);
  EXPECT_EQ(CharacterFromKeySymbol(GDK_KEY_1, true), 0u);
  EXPECT_EQ(CharacterFromKeySymbol(GDK_KEY_Left, false), 0u);
  EXPECT_EQ(CharacterFromKeySymbol(GDK_KEY_F1, false), 0u);
  EXPECT_EQ(CharacterFromKeySymbol(0x4E2D, false), 0u);  // a raw code point is no key symbol
  // GDK forms such a symbol as the code point plus 0x01000000, so 0x01004E2D gives back 0x4E2D.
  EXPECT_EQ(CharacterFromKeySymbol(0x01004E2D, false), 0x4E2Du);  // the symbol of a CJK character
}

}  // namespace
}  // namespace platform
