// The proxy the desktop names for a URL, in the form libcurl takes.
#pragma once

#include <string>

namespace quendrix {

struct ProxyRoute {
    std::string curlProxy;  // for CURLOPT_PROXY; empty to go direct
    std::string shown;      // scheme://host:port for messages, never with credentials
};

// Asks GLib's default resolver for a URL (its origin is enough), as the page engine does: GNOME's settings, or http_proxy,
// https_proxy and no_proxy elsewhere. Throws HttpError when it answers nothing libcurl speaks.
ProxyRoute proxyRouteFor(const std::string& url);

}  // namespace quendrix
