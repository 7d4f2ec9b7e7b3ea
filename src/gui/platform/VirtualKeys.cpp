// The table from GDK key values to Windows virtual-key codes.
#include "platform/VirtualKeys.h"

#include <array>
#include <utility>

namespace quendrix {

namespace {

// Keys outside the letter, digit and function-key ranges. Several key values share one code: both
// Shift keys give 0x10, a keypad arrow gives the code of the main arrow (KP_Left and Left both
// 0x25), and a shifted punctuation key gives the code of its unshifted key (colon and semicolon
// both 0xBA).
constexpr std::array<std::pair<guint, int>, 74> kNamedKeys{{
    {GDK_KEY_BackSpace, 0x08},    {GDK_KEY_Tab, 0x09},         {GDK_KEY_ISO_Left_Tab, 0x09},
    {GDK_KEY_Clear, 0x0C},        {GDK_KEY_Return, 0x0D},      {GDK_KEY_KP_Enter, 0x0D},
    {GDK_KEY_Shift_L, 0x10},      {GDK_KEY_Shift_R, 0x10},     {GDK_KEY_Control_L, 0x11},
    {GDK_KEY_Control_R, 0x11},    {GDK_KEY_Alt_L, 0x12},       {GDK_KEY_Alt_R, 0x12},
    {GDK_KEY_Pause, 0x13},        {GDK_KEY_Caps_Lock, 0x14},   {GDK_KEY_Escape, 0x1B},
    {GDK_KEY_space, 0x20},        {GDK_KEY_Page_Up, 0x21},     {GDK_KEY_Page_Down, 0x22},
    {GDK_KEY_End, 0x23},          {GDK_KEY_Home, 0x24},        {GDK_KEY_Left, 0x25},
    {GDK_KEY_Up, 0x26},           {GDK_KEY_Right, 0x27},       {GDK_KEY_Down, 0x28},
    {GDK_KEY_Print, 0x2C},        {GDK_KEY_Insert, 0x2D},      {GDK_KEY_Delete, 0x2E},
    {GDK_KEY_Super_L, 0x5B},      {GDK_KEY_Super_R, 0x5C},     {GDK_KEY_Menu, 0x5D},
    {GDK_KEY_KP_0, 0x60},         {GDK_KEY_KP_1, 0x61},        {GDK_KEY_KP_2, 0x62},
    {GDK_KEY_KP_3, 0x63},         {GDK_KEY_KP_4, 0x64},        {GDK_KEY_KP_5, 0x65},
    {GDK_KEY_KP_6, 0x66},         {GDK_KEY_KP_7, 0x67},        {GDK_KEY_KP_8, 0x68},
    {GDK_KEY_KP_9, 0x69},         {GDK_KEY_KP_Multiply, 0x6A}, {GDK_KEY_KP_Add, 0x6B},
    {GDK_KEY_KP_Separator, 0x6C}, {GDK_KEY_KP_Subtract, 0x6D}, {GDK_KEY_KP_Decimal, 0x6E},
    {GDK_KEY_KP_Divide, 0x6F},    {GDK_KEY_KP_Home, 0x24},     {GDK_KEY_KP_End, 0x23},
    {GDK_KEY_KP_Left, 0x25},      {GDK_KEY_KP_Up, 0x26},       {GDK_KEY_KP_Right, 0x27},
    {GDK_KEY_KP_Down, 0x28},      {GDK_KEY_KP_Page_Up, 0x21},  {GDK_KEY_KP_Page_Down, 0x22},
    {GDK_KEY_KP_Insert, 0x2D},    {GDK_KEY_KP_Delete, 0x2E},   {GDK_KEY_Num_Lock, 0x90},
    {GDK_KEY_Scroll_Lock, 0x91},  {GDK_KEY_semicolon, 0xBA},   {GDK_KEY_colon, 0xBA},
    {GDK_KEY_equal, 0xBB},        {GDK_KEY_plus, 0xBB},        {GDK_KEY_comma, 0xBC},
    {GDK_KEY_less, 0xBC},         {GDK_KEY_minus, 0xBD},       {GDK_KEY_underscore, 0xBD},
    {GDK_KEY_period, 0xBE},       {GDK_KEY_greater, 0xBE},     {GDK_KEY_slash, 0xBF},
    {GDK_KEY_grave, 0xC0},        {GDK_KEY_bracketleft, 0xDB}, {GDK_KEY_backslash, 0xDC},
    {GDK_KEY_bracketright, 0xDD}, {GDK_KEY_apostrophe, 0xDE},
}};

}  // namespace

// Letters of either case give the upper-case code: 'c' is GDK_KEY_a + 2, so it gives 0x41 + 2 =
// 0x43, the same as 'C'.
int virtualKeyFromKeyval(guint keyval)
{
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
        return static_cast<int>(keyval - GDK_KEY_a) + 0x41;
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
        return static_cast<int>(keyval - GDK_KEY_A) + 0x41;
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return static_cast<int>(keyval - GDK_KEY_0) + 0x30;
    // F1 to F24 form one consecutive run from 0x70, so F5 gives 0x70 + 4 = 0x74.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
        return static_cast<int>(keyval - GDK_KEY_F1) + 0x70;
    // A linear scan of the table's 74 entries, reached only for keys outside the ranges above.
    for (const auto& [key, code] : kNamedKeys) {
        if (key == keyval)
            return code;
    }
    // Zero means the key has no code; virtualKeyOf takes it as a miss and tries the next key
    // value.
    return 0;
}

// Prefers the key value that the hardware key gives with only Num Lock applied, so Shift or
// another modifier does not change the code. Shift+1 arrives as keyval '!', which has no entry,
// but the translation gives '1' and so 0x31. If the translation fails or gives 0, the event's own
// keyval decides.
int virtualKeyOf(const GdkEventKey& event)
{
    // An event without a window is translated with the default display's keymap.
    GdkKeymap* keymap = gdk_keymap_get_for_display(
        event.window != nullptr ? gdk_window_get_display(event.window) : gdk_display_get_default());
    guint keyval = 0;
    // Num Lock decides whether a keypad key is a digit or a movement key; nothing else of
    // the state may change the code.
    const auto state = static_cast<GdkModifierType>(event.state & GDK_MOD2_MASK);
    // Group 0 is passed, so the key value comes from the first layout group, whichever group the
    // event was typed in.
    if (keymap != nullptr &&
        gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode, state, 0, &keyval,
                                            nullptr, nullptr, nullptr)) {
        if (const int code = virtualKeyFromKeyval(keyval))
            return code;
    }
    // Also 0 when neither key value has a code.
    return virtualKeyFromKeyval(event.keyval);
}

}  // namespace quendrix
