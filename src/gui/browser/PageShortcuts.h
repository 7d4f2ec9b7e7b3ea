// The keys a window showing a page handles itself, before the page or the keyboard forwarding
// sees them: one table for the information window and the page windows. Every other key is
// left to the page and the forwarding's own rules.
#pragma once

#include <gdk/gdk.h>

#include <optional>

typedef struct _WebKitWebView WebKitWebView;

namespace quendrix {

struct WebKitLibrary;

enum class PageCommand { find, findNext, findPrevious, print, zoomIn, zoomOut, zoomReset };

class PageShortcuts {
public:
    // The command of a key press, if it is a shortcut; the key's place on the keyboard
    // counts, as for every key code of the forwarding, so that any layout works.
    static std::optional<PageCommand> commandFor(const GdkEventKey& key);

    // Runs the shortcut of a key press on the view and its window's find bar, or on the zoom
    // of every page; false when the key is no shortcut, and the event goes on its way.
    static bool run(const WebKitLibrary& webkit, WebKitWebView* view, const GdkEventKey& key);
};

}  // namespace quendrix
