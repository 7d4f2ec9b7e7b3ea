// The window's own shortcuts for its page: taken before the keyboard forwarding, whose rules
// for the page's keys stay as they are.
#pragma once

#include <gdk/gdk.h>

#include <optional>

typedef struct _WebKitWebView WebKitWebView;

namespace quendrix {

struct WebKitLibrary;

enum class PageCommand { find, findNext, findPrevious, print };

class PageShortcuts {
public:
    // The command of a key press, if it is a shortcut; the key's place on the keyboard
    // counts, as for every key code of the forwarding, so that any layout works.
    static std::optional<PageCommand> commandFor(const GdkEventKey& key);

    // Runs the shortcut of a key press on the view and its window's find bar; false when the
    // key is no shortcut, and the event goes on its way.
    static bool run(const WebKitLibrary& webkit, WebKitWebView* view, const GdkEventKey& key);
};

}  // namespace quendrix
