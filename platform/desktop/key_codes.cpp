/*
 * Turns X key symbols into virtual-key numbers and into typed characters, as two independent
 * lookups without state. Letters, digits, function keys and keypad digits are runs of consecutive
 * symbols, so their numbers are computed; the remaining keys are searched for in a table.
 * Characters come from GDK's Unicode mapping, apart from a few editing keys and Control
 * combinations that are settled here.
 */
#include "platform/desktop/key_codes.h"

#include <gdk/gdk.h>

namespace platform {
namespace {

// One table row. Several symbols may share a number, such as the left and right Shift, so the
// table cannot be read backwards to one symbol.
struct KeyPair {
  uint32_t symbol;
  int virtualKey;
};

// Keys whose number is not a range of characters.
constexpr KeyPair kKeys[] = {
    {GDK_KEY_BackSpace, 0x08},   {GDK_KEY_Tab, 0x09},          {GDK_KEY_ISO_Left_Tab, 0x09},
    {GDK_KEY_Clear, 0x0C},       {GDK_KEY_Return, 0x0D},       {GDK_KEY_KP_Enter, 0x0D},
    {GDK_KEY_Shift_L, kVkShift}, {GDK_KEY_Shift_R, kVkShift},  {GDK_KEY_Control_L, kVkControl},
    {GDK_KEY_Control_R, kVkControl}, {GDK_KEY_Alt_L, kVkMenu}, {GDK_KEY_Alt_R, kVkMenu},
    {GDK_KEY_Meta_L, kVkMenu},   {GDK_KEY_Meta_R, kVkMenu},    {GDK_KEY_ISO_Level3_Shift, kVkMenu},
    {GDK_KEY_Pause, 0x13},       {GDK_KEY_Caps_Lock, 0x14},    {GDK_KEY_Escape, 0x1B},
    {GDK_KEY_space, 0x20},       {GDK_KEY_Prior, 0x21},        {GDK_KEY_Next, 0x22},
    {GDK_KEY_End, 0x23},         {GDK_KEY_Home, 0x24},         {GDK_KEY_Left, 0x25},
    {GDK_KEY_Up, 0x26},          {GDK_KEY_Right, 0x27},        {GDK_KEY_Down, 0x28},
    {GDK_KEY_Select, 0x29},      {GDK_KEY_Print, 0x2C},        {GDK_KEY_Insert, 0x2D},
    {GDK_KEY_Delete, 0x2E},      {GDK_KEY_Help, 0x2F},         {GDK_KEY_Super_L, 0x5B},
    {GDK_KEY_Super_R, 0x5C},     {GDK_KEY_Menu, 0x5D},         {GDK_KEY_KP_Multiply, 0x6A},
    {GDK_KEY_KP_Add, 0x6B},      {GDK_KEY_KP_Separator, 0x6C}, {GDK_KEY_KP_Subtract, 0x6D},
    {GDK_KEY_KP_Decimal, 0x6E},  {GDK_KEY_KP_Divide, 0x6F},    {GDK_KEY_KP_Home, 0x24},
    {GDK_KEY_KP_Left, 0x25},     {GDK_KEY_KP_Up, 0x26},        {GDK_KEY_KP_Right, 0x27},
    {GDK_KEY_KP_Down, 0x28},     {GDK_KEY_KP_Prior, 0x21},     {GDK_KEY_KP_Next, 0x22},
    {GDK_KEY_KP_End, 0x23},      {GDK_KEY_KP_Begin, 0x0C},     {GDK_KEY_KP_Insert, 0x2D},
    {GDK_KEY_KP_Delete, 0x2E},   {GDK_KEY_Num_Lock, 0x90},     {GDK_KEY_Scroll_Lock, 0x91},
    {GDK_KEY_semicolon, 0xBA},   {GDK_KEY_equal, 0xBB},        {GDK_KEY_comma, 0xBC},
    {GDK_KEY_minus, 0xBD},       {GDK_KEY_period, 0xBE},       {GDK_KEY_slash, 0xBF},
    {GDK_KEY_grave, 0xC0},       {GDK_KEY_bracketleft, 0xDB},  {GDK_KEY_backslash, 0xDC},
    {GDK_KEY_bracketright, 0xDD}, {GDK_KEY_apostrophe, 0xDE},
};

}  // namespace

int VirtualKeyFromKeySymbol(uint32_t keySymbol) {
  // Both letter cases give the upper-case number: GDK_KEY_b is 1 past GDK_KEY_a, so 1 + 0x41 =
  // 0x42.
  if (keySymbol >= GDK_KEY_a && keySymbol <= GDK_KEY_z) return static_cast<int>(keySymbol - GDK_KEY_a) + 'A';
  if (keySymbol >= GDK_KEY_A && keySymbol <= GDK_KEY_Z) return static_cast<int>(keySymbol - GDK_KEY_A) + 'A';
  if (keySymbol >= GDK_KEY_0 && keySymbol <= GDK_KEY_9) return static_cast<int>(keySymbol - GDK_KEY_0) + '0';
  // F4 is 3 past F1, so 3 + 0x70 = 0x73, which is kVkF4.
  if (keySymbol >= GDK_KEY_F1 && keySymbol <= GDK_KEY_F24) return static_cast<int>(keySymbol - GDK_KEY_F1) + 0x70;
  // Keypad digits stay apart from the main row: keypad 5 gives 0x65, the main 5 gives 0x35.
  if (keySymbol >= GDK_KEY_KP_0 && keySymbol <= GDK_KEY_KP_9) return static_cast<int>(keySymbol - GDK_KEY_KP_0) + 0x60;
  for (const KeyPair& key : kKeys) {
    if (key.symbol == keySymbol) return key.virtualKey;
  }
  return 0;
}

uint32_t CharacterFromKeySymbol(uint32_t keySymbol, bool control) {
  // These keys are settled before control is looked at, so Control+Return still answers 13.
  switch (keySymbol) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return 13;
    case GDK_KEY_BackSpace:
      return 8;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
      return 9;
    case GDK_KEY_Escape:
      return 27;
    default:
      break;
  }
  const uint32_t character = gdk_keyval_to_unicode(keySymbol);
  if (control) {
    // The low five bits are the letter's place in the alphabet in either case: 'c' (0x63) and 'C'
    // (0x43) both give 3.
    if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')) return character & 0x1F;
    return 0;  // other keys with Control type nothing
  }
  return character;
}

}  // namespace platform
