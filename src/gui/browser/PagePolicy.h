// What a page in the view may do: which addresses load, which go to the desktop, and no
// permissions, developer tools or TLS exceptions.
#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace quendrix {

struct WebKitLibrary;

class PagePolicy {
public:
    enum class Address {
        Load,     // shown in the view: http, https and the empty documents
        Desktop,  // handed to the desktop's handler for its scheme (mailto: and the like)
        Refuse,   // nothing loads: file: and schemes nobody handles
    };

    // Where a navigation to the URI goes.
    static Address classify(const std::string& uri);

    // Sets the rules on a new view, before it loads anything.
    static void apply(const WebKitLibrary& webkit, WebKitWebView* view);
};

}  // namespace quendrix
