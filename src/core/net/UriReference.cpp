// RFC 3986 reference resolution: splitting, merging, dot segments, composing.
#include "net/UriReference.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace quendrix {

namespace {

struct Parts {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// A scheme is a letter followed by letters, digits, '+', '-' or '.'; empty text is no scheme.
bool isScheme(const std::string& text)
{
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// The split of RFC 3986 appendix B; a prefix before ':' that is no scheme is part of the path.
Parts split(const std::string& text)
{
    Parts parts;
    std::size_t at = 0;
    // Only a ':' found before any '/', '?' or '#' can end a scheme, so "a/b:c" has no scheme and
    // is all path.
    const std::size_t colon = text.find_first_of(":/?#");
    if (colon != std::string::npos && text[colon] == ':' && isScheme(text.substr(0, colon))) {
        parts.scheme = text.substr(0, colon);
        at = colon + 1;
    }
    // The authority runs from after "//" to the next '/', '?' or '#': "//h:8/p" gives authority
    // "h:8" and path "/p".
    if (text.compare(at, 2, "//") == 0) {
        const std::size_t end = std::min(text.find_first_of("/?#", at + 2), text.size());
        parts.authority = text.substr(at + 2, end - at - 2);
        at = end;
    }
    const std::size_t pathEnd = std::min(text.find_first_of("?#", at), text.size());
    parts.path = text.substr(at, pathEnd - at);
    at = pathEnd;
    if (at < text.size() && text[at] == '?') {
        const std::size_t end = std::min(text.find('#', at), text.size());
        parts.query = text.substr(at + 1, end - at - 1);
        at = end;
    }
    // Whatever is left here starts with '#', which is skipped.
    if (at < text.size())
        parts.fragment = text.substr(at + 1);
    return parts;
}

bool sameScheme(const std::string& a, const std::string& b)
{
    // Sizes are compared first, so std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Section 5.2.4.
std::string removeDotSegments(std::string input)
{
    std::string output;
    // Drops the last "/segment" of the output, slash included; output with no slash, such as "a",
    // becomes empty.
    auto dropLastSegment = [&output] {
        const std::size_t slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!input.empty()) {
        // The branches keep the order of the section's steps; rfind with position 0 tests only for
        // a prefix.
        if (input.rfind("../", 0) == 0)
            input.erase(0, 3);
        else if (input.rfind("./", 0) == 0)
            input.erase(0, 2);
        else if (input.rfind("/./", 0) == 0)
            input.erase(0, 2);
        else if (input == "/.")
            input = "/";
        else if (input.rfind("/../", 0) == 0) {
            // Erasing three bytes of "/../x" leaves "/x", keeping the leading slash for the next
            // round.
            input.erase(0, 3);
            dropLastSegment();
        } else if (input == "/..") {
            input = "/";
            dropLastSegment();
        } else if (input == "." || input == "..")
            input.clear();
        else {
            // Searching from 1 skips the segment's own leading slash: "/a/b" moves "/a" to the
            // output and leaves "/b".
            const std::size_t end = std::min(input.find('/', 1), input.size());
            output.append(input, 0, end);
            input.erase(0, end);
        }
    }
    return output;
}

// Section 5.2.3.
std::string merge(const Parts& base, const std::string& path)
{
    if (base.authority && base.path.empty())
        return "/" + path;
    // The base path is kept through its last slash: base "/a/b" with "c" gives "/a/c".
    const std::size_t slash = base.path.rfind('/');
    return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}

std::string escaped(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // '%' itself is not escaped, so escapes already in the text pass through unchanged; a
        // space becomes "%20", and byte 0xC3 becomes "%C3".
        if (byte <= 0x20 || byte >= 0x7f ||
            std::string_view("\"<>`{}").find(c) != std::string::npos) {
            result += '%';
            result += hex[byte >> 4];
            result += hex[byte & 15];
        } else
            result += c;
    }
    return result;
}

// Section 5.3, escaping as it goes.
std::string compose(const Parts& parts)
{
    std::string result;
    if (parts.scheme)
        result += *parts.scheme + ":";
    if (parts.authority)
        result += "//" + *parts.authority;
    result += escaped(parts.path);
    if (parts.query)
        result += "?" + escaped(*parts.query);
    if (parts.fragment)
        result += "#" + escaped(*parts.fragment);
    return result;
}

}  // namespace

// Section 5.2.2.
std::string resolveReference(const std::string& base, const std::string& reference)
{
    const Parts b = split(base);
    Parts r = split(reference);
    // With the scheme dropped, "http:foo" read against an http base resolves as the relative path
    // "foo".
    if (r.scheme && b.scheme && sameScheme(*r.scheme, *b.scheme))
        r.scheme.reset();

    Parts t;
    if (r.scheme) {
        t = r;
        t.path = removeDotSegments(r.path);
    } else {
        if (r.authority) {
            t.authority = r.authority;
            t.path = removeDotSegments(r.path);
            t.query = r.query;
        } else {
            // An empty path keeps the base's path and query: "?q" replaces only the query, and
            // "#f" keeps both.
            if (r.path.empty()) {
                t.path = b.path;
                t.query = r.query ? r.query : b.query;
            } else {
                // Dot segments are removed both from an absolute path and from one merged with the
                // base.
                t.path = removeDotSegments(r.path[0] == '/' ? r.path : merge(b, r.path));
                t.query = r.query;
            }
            t.authority = b.authority;
        }
        t.scheme = b.scheme;
    }
    // The fragment always comes from the reference, never from the base.
    t.fragment = r.fragment;
    return compose(t);
}

}  // namespace quendrix
