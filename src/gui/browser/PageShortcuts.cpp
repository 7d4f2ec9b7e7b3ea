// The window's own keys, by virtual-key code, so that they stay where they are under any
// layout or input method.
#include "browser/PageShortcuts.h"

#include "platform/VirtualKeys.h"

namespace quendrix {

namespace {

struct Shortcut {
    int virtualKey;
    GdkModifierType modifiers;  // held, whatever else is (Shift gives + on the = key)
    PageCommand command;
};

constexpr Shortcut kShortcuts[] = {
    {0xBB, GDK_CONTROL_MASK, PageCommand::zoomIn},     // = and +
    {0x6B, GDK_CONTROL_MASK, PageCommand::zoomIn},     // keypad +
    {0xBD, GDK_CONTROL_MASK, PageCommand::zoomOut},    // - and _
    {0x6D, GDK_CONTROL_MASK, PageCommand::zoomOut},    // keypad -
    {0x30, GDK_CONTROL_MASK, PageCommand::zoomReset},  // 0
    {0x60, GDK_CONTROL_MASK, PageCommand::zoomReset},  // keypad 0
};

}  // namespace

std::optional<PageCommand> pageShortcut(const GdkEventKey& key)
{
    if (key.type != GDK_KEY_PRESS || (key.state & (GDK_MOD1_MASK | GDK_SUPER_MASK)) != 0)
        return std::nullopt;
    const int code = virtualKeyOf(key);
    for (const Shortcut& shortcut : kShortcuts) {
        if (shortcut.virtualKey == code && (key.state & shortcut.modifiers) == shortcut.modifiers)
            return shortcut.command;
    }
    return std::nullopt;
}

}  // namespace quendrix
