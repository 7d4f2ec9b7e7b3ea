// The pages' zoom: one level for every page of the program, changed by the window's keys and
// Ctrl+wheel, kept in view.ini for the next session.
#pragma once

#include <string>

#include "browser/PageShortcuts.h"

typedef struct _WebKitWebView WebKitWebView;

namespace quendrix {

struct WebKitLibrary;

class PageZoom {
public:
    // Gives the view the level and Ctrl+wheel; the view follows every later change for as
    // long as it lives.
    static void follow(const WebKitLibrary& webkit, WebKitWebView* view);

    // Runs a zoom command on every page and keeps the new level; other commands are not its.
    static void run(PageCommand command);

    // The level now: the one kept beside config.ini (read anew once that file changes), or
    // 1.0 when none is kept or it is unusable.
    static double level();
};

}  // namespace quendrix
