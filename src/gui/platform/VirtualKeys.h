// Windows virtual-key codes for GDK key events: the codes the browser's key handling is
// defined in.
#pragma once

#include <gdk/gdk.h>

namespace quendrix {

// The codes that the program's key tables name, after Windows' VK_ names.
inline constexpr int kVkDigit0 = 0x30;     // VK_0, the 0 of the main keys
inline constexpr int kVkNumpad0 = 0x60;    // VK_NUMPAD0
inline constexpr int kVkAdd = 0x6B;        // VK_ADD, keypad +
inline constexpr int kVkSubtract = 0x6D;   // VK_SUBTRACT, keypad -
inline constexpr int kVkF3 = 0x72;         // VK_F3
inline constexpr int kVkF5 = 0x74;         // VK_F5
inline constexpr int kVkOemPlus = 0xBB;    // VK_OEM_PLUS, the = and + key
inline constexpr int kVkOemMinus = 0xBD;   // VK_OEM_MINUS, the - and _ key

// The code of a key value, 0 for keys that have none.
int virtualKeyFromKeyval(guint keyval);

// The code of a key event's physical key as the first keyboard group lays it out, so that
// letter keys keep their codes under any layout (a Cyrillic layout, an input method).
int virtualKeyOf(const GdkEventKey& event);

}  // namespace quendrix
