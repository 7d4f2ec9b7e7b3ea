// The table of the page's shortcuts and what each one runs.
#include "browser/PageShortcuts.h"

#include "browser/FindBar.h"
#include "browser/PagePrint.h"
#include "browser/PageZoom.h"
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
    {kVkF3, kNone, PageCommand::findNext},
    {kVkF3, GDK_SHIFT_MASK, PageCommand::findPrevious},
    {'P', GDK_CONTROL_MASK, PageCommand::print},
    // Shift is allowed where a layout puts + or _ on the key.
    {kVkOemPlus, GDK_CONTROL_MASK, PageCommand::zoomIn},
    {kVkOemPlus, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), PageCommand::zoomIn},
    {kVkAdd, GDK_CONTROL_MASK, PageCommand::zoomIn},
    {kVkOemMinus, GDK_CONTROL_MASK, PageCommand::zoomOut},
    {kVkOemMinus, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), PageCommand::zoomOut},
    {kVkSubtract, GDK_CONTROL_MASK, PageCommand::zoomOut},
    {kVkDigit0, GDK_CONTROL_MASK, PageCommand::zoomReset},
    {kVkNumpad0, GDK_CONTROL_MASK, PageCommand::zoomReset},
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
    if (!command)
        return false;
    switch (*command) {
        case PageCommand::zoomIn:
        case PageCommand::zoomOut:
        case PageCommand::zoomReset:
            PageZoom::run(*command);
            return true;
        default:
            break;
    }
    if (view == nullptr)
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
        default:
            break;
    }
    return true;
}

}  // namespace quendrix
