// Checking and decoding the %XX escapes of a request target.
#include "service/http/PercentCoding.h"

namespace quendrix::service {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The byte of the escape at text[at], or -1.
int escapedByte(std::string_view text, std::size_t at)
{
    // An escape needs two characters after the '%', so at + 2 must still be inside the text: for
    // "a%4" (size 3) and at 1, 3 >= 3 gives -1.
    if (at + 2 >= text.size())
        return -1;
    int high = hexValue(text[at + 1]);
    int low = hexValue(text[at + 2]);
    // Two hex digits give one byte, high digit first: "%2F" gives 2 * 16 + 15 = 47.
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

bool percentEscapesWellFormed(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        // One bad or cut-off escape makes the whole text malformed, e.g. "100%" or "%zz".
        if (escapedByte(text, i) < 0)
            return false;
        i += 2;
    }
    return true;
}

std::string percentDecoded(std::string_view text, bool plusIsSpace)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // A malformed escape is not dropped: its '%' is copied by the line below and the
            // characters after it are read as ordinary ones, so "%zz" stays "%zz".
            if (int byte = escapedByte(text, i); byte >= 0) {
                decoded += static_cast<char>(byte);
                i += 2;
                continue;
            }
        }
        // Only a literal '+' becomes a space; "%2B" is decoded above to '+' and stays '+'.
        decoded += plusIsSpace && text[i] == '+' ? ' ' : text[i];
    }
    return decoded;
}

}  // namespace quendrix::service
