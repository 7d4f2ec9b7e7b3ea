// Which key events the browser takes, and which reach its accelerator object.
#include "info/BrowserKeyboard.h"

#include "browser/WebBrowser.h"
#include "platform/VirtualKeys.h"

namespace quendrix {

bool inPagekeys(int code)
{
    // Keeps the byte index within the table's 32 bytes, so codes outside 0..255 count as no page
    // key.
    if (code < 0 || code > 255)
        return false;
    // Code k reads bit k % 8 of byte k / 8; for example, code 70 reads bit 6 of byte 8.
    return (pagekeys[static_cast<std::size_t>(code) / 8] >> (code % 8)) & 1;
}

bool forwardBrowserMessage(IBrowserControl* info, std::shared_ptr<IInPlaceActiveObject>& activeobj,
                           GdkEvent* event, int virtualKey)
{
    if (info == nullptr)
        return false;
    // The browser does not claim the event, so the toolkit handles it as usual.
    if (!info->IsDialogMessage(event))
        return false;
    // Taken: from here on the toolkit never dispatches the event again.
    if (info->Busy())
        return true;
    // The lookup runs once and is cached in the caller's pointer; if it yields null, it is tried
    // again on the next event.
    if (!activeobj)
        activeobj = info->Application();
    if (!activeobj)
        return true;
    const bool keyEvent = event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE;
    // The page handles these keys alone, so they never reach the accelerator object, yet they
    // still count as handled.
    if (keyEvent && inPagekeys(virtualKey))
        return true;
    activeobj->TranslateAccelerator(*event);
    return true;
}

bool forwardBrowserMessage(IBrowserControl* info, std::shared_ptr<IInPlaceActiveObject>& activeobj,
                           GdkEvent* event)
{
    // Non-key events pass 0, which the key test above never consults.
    const bool keyEvent = event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE;
    return forwardBrowserMessage(info, activeobj, event, keyEvent ? virtualKeyOf(event->key) : 0);
}

}  // namespace quendrix
