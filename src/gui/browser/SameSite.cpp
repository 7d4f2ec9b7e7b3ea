// Comparing the site part of two addresses.
#include "browser/SameSite.h"

#include <glib.h>

#include <optional>
#include <tuple>

namespace quendrix {

namespace {

// Gives the lowercased scheme, the lowercased host and the port, or nothing when the address does
// not parse or its host is missing or empty.
std::optional<std::tuple<std::string, std::string, int>> siteOf(const std::string& address)
{
    // The default ports by hand: GLib's G_URI_FLAGS_SCHEME_NORMALIZE came with 2.68, after
    // Debian 11's.
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr)
        return std::nullopt;
    const char* host = g_uri_get_host(uri);
    std::optional<std::tuple<std::string, std::string, int>> site;
    if (host != nullptr && *host != '\0') {
        gchar* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
        gchar* lowerHost = g_ascii_strdown(host, -1);
        int port = g_uri_get_port(uri);
        if (port == -1 && g_str_equal(scheme, "http"))
            port = 80;
        else if (port == -1 && g_str_equal(scheme, "https"))
            port = 443;
        site.emplace(scheme, lowerHost, port);
        g_free(scheme);
        g_free(lowerHost);
    }
    g_uri_unref(uri);
    return site;
}

}  // namespace

bool sameSite(const std::string& address, const std::string& base)
{
    const auto a = siteOf(address);
    const auto b = siteOf(base);
    // Both addresses must yield a site.
    return a && b && *a == *b;
}

}  // namespace quendrix
