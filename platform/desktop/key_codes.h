// Key codes as the skin script knows them: the virtual-key numbers of the launcher's original
// platform (letters and digits their upper-case character, F1 = 0x70, the arrows 0x25..0x28, ...).
// The desktop's own key values never reach the script.
//
// Contract:
//  - A key value is an X key symbol (the value GDK reports). Callers pass the symbol of the
//    key without modifiers (the key's level-one symbol), so Shift+1 is the key 0x31 as it is
//    on every keyboard layout.
//  - A key with no virtual-key number answers 0 and is not reported.
#pragma once
#include <cstdint>

namespace platform {

// Virtual-key numbers the launcher itself looks at.
constexpr int kVkLButton = 0x01;
constexpr int kVkRButton = 0x02;
constexpr int kVkMButton = 0x04;
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;  // Alt
constexpr int kVkF4 = 0x73;
constexpr int kVkF10 = 0x79;

// The virtual-key number of a key symbol; 0 when it has none.
int VirtualKeyFromKeySymbol(uint32_t keySymbol);

// The character a key press types, as a Unicode code point, given the symbol with modifiers
// applied (Shift+1 gives "!"): Return 13, BackSpace 8, Tab 9, Escape 27, Control with a letter
// its control code (1..26); 0 when the key types nothing.
uint32_t CharacterFromKeySymbol(uint32_t keySymbol, bool control);

}  // namespace platform
