// What a page in the view may open, and where: every navigation, in the same window or a new
// one, by a click or by a script, is decided here; no permissions, developer tools or TLS
// exceptions.
#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitNavigationAction WebKitNavigationAction;

namespace quendrix {

struct WebKitLibrary;

class PagePolicy {
public:
    enum class Opening {
        SameWindow,  // the page replaces itself, or a frame of it
        NewWindow,   // a link with a target, or window.open
    };

    enum class Outcome {
        Show,     // in the view; for a new window, in a window of the client
        Outside,  // handed to the desktop: its browser for another site, its handler for a scheme
        Refuse,   // nothing loads
    };

    // What becomes of a navigation to the address; byClick when the user asked for it (a
    // click or a key), not a page's script on its own. Own site is the service's (weburl).
    static Outcome decide(const std::string& address, Opening opening, bool byClick);

    // Decides the view's navigation and carries out what is not shown: hands it to the
    // desktop, or drops it. True when the navigation is to go ahead in the client.
    static bool admit(const WebKitLibrary& webkit, WebKitWebView* view,
                      WebKitNavigationAction* action, Opening opening);

    // Sets the rules on a new view, before it loads anything.
    static void apply(const WebKitLibrary& webkit, WebKitWebView* view);
};

}  // namespace quendrix
