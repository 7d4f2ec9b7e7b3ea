// The table of the page's shortcuts and what each one runs.
#include "browser/PageShortcuts.h"

#include "browser/FindBar.h"
#include "browser/PagePrint.h"
#include "platform/VirtualKeys.h"

namespace quendrix {

namespace {

struct Shortcut {
    int virtualKey;
    GdkModifierType modifiers;  // exactly these of Ctrl, Shift and Alt
    PageCommand command;
};

constexpr auto kNone = GdkModifierType(0);
constexpr Shortcut kShortcuts[] = {
    {'F', GDK_CONTROL_MASK, PageCommand::find},
    {0x72, kNone, PageCommand::findNext},            // F3
    {0x72, GDK_SHIFT_MASK, PageCommand::findPrevious},  // Shift+F3
    {'P', GDK_CONTROL_MASK, PageCommand::print},
};

}  // namespace

std::optional<PageCommand> PageShortcuts::commandFor(const GdkEventKey& key)
{
    if (key.type != GDK_KEY_PRESS)
        return std::nullopt;
    const auto held = GdkModifierType(key.state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK));
    const int code = virtualKeyOf(key);
    for (const Shortcut& shortcut : kShortcuts) {
        if (shortcut.virtualKey == code && shortcut.modifiers == held)
            return shortcut.command;
    }
    return std::nullopt;
}

bool PageShortcuts::run(const WebKitLibrary& webkit, WebKitWebView* view, const GdkEventKey& key)
{
    const auto command = commandFor(key);
    if (!command || view == nullptr)
        return false;
    FindBar* bar = FindBar::of(view);
    switch (*command) {
        case PageCommand::find:
            if (bar != nullptr)
                bar->open();
            break;
        case PageCommand::findNext:
        case PageCommand::findPrevious:
            // With the bar closed, F3 opens it: there is no text to go on with yet.
            if (bar != nullptr && !bar->isOpen())
                bar->open();
            else if (bar != nullptr && *command == PageCommand::findNext)
                bar->findNext();
            else if (bar != nullptr)
                bar->findPrevious();
            break;
        case PageCommand::print:
            // After the key's own handling: the dialog's loop would run inside it.
            g_object_ref(view);
            Glib::signal_idle().connect_once([&webkit, view] {
                PagePrint::run(webkit, view);
                g_object_unref(view);
            });
            break;
    }
    return true;
}

}  // namespace quendrix
