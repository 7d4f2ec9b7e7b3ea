// The desktop's proxy for a URL, asked of GLib's resolver so that the exchanges and the pages
// take one route.
#include "net/ProxyRoute.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "net/HttpError.h"

namespace quendrix {

namespace {

// GLib's names against libcurl's. A SOCKS 5 proxy named by GLib resolves the host itself, and so
// does socks4a; plain socks4 takes an address resolved here.
const char* curlScheme(const std::string& scheme)
{
    if (scheme == "http" || scheme == "https")
        return scheme == "http" ? "http" : "https";
    if (scheme == "socks" || scheme == "socks5")
        return "socks5h";
    if (scheme == "socks4a")
        return "socks4a";
    if (scheme == "socks4")
        return "socks4";
    return nullptr;
}

}  // namespace

ProxyRoute proxyRouteFor(const std::string& url)
{
    GError* error = nullptr;
    g_auto(GStrv) proxies =
        g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr, &error);
    if (proxies == nullptr) {
        const std::string why = error != nullptr ? error->message : "no answer";
        g_clear_error(&error);
        throw HttpError("HTTP: the desktop's proxy settings give no route: " + why);
    }
    std::string unusable;
    for (char** entry = proxies; *entry != nullptr; ++entry) {
        g_autoptr(GUri) uri = g_uri_parse(*entry, G_URI_FLAGS_NONE, nullptr);
        if (uri == nullptr)
            continue;
        std::string scheme = g_uri_get_scheme(uri);
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (scheme == "direct")
            return {};
        const char* host = g_uri_get_host(uri);
        if (host == nullptr || *host == '\0')
            continue;
        // A user and password the settings may hold are left out: they would travel in the
        // clear to the proxy, and a proxy that asks for them is reported instead.
        std::string address = std::strchr(host, ':') != nullptr ? "[" + std::string(host) + "]"
                                                                  : std::string(host);
        if (g_uri_get_port(uri) > 0)
            address += ":" + std::to_string(g_uri_get_port(uri));
        const char* curl = curlScheme(scheme);
        if (curl == nullptr) {
            unusable = scheme + "://" + address;
            continue;
        }
        return {std::string(curl) + "://" + address, scheme + "://" + address};
    }
    throw HttpError("HTTP: the desktop's proxy " + unusable + " is of a kind not spoken here",
                    unusable);
}

}  // namespace quendrix
