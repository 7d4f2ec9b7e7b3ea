#include "service/http/RequestHead.h"

#include <algorithm>
#include <cctype>

namespace quendrix::service {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

RequestHead refusal(int status)
{
    RequestHead head;
    head.state = RequestHead::State::refused;
    head.status = status;
    return head;
}

// Every route answers GET; a body would only be read to be thrown away.
bool announcesBody(std::string_view name, std::string_view value)
{
    if (equalsIgnoringCase(name, "Transfer-Encoding"))
        return true;
    return equalsIgnoringCase(name, "Content-Length") && value != "0";
}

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

// Reads `digits` hexadecimal digits at text[at]; -1 if they are not all there.
long hexNumber(std::string_view text, std::size_t at, std::size_t digits)
{
    if (at + digits > text.size())
        return -1;
    long value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        int digit = hexValue(text[at + i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

void appendUtf8(std::string& out, long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The path as the HTTP library decodes it before routing (%XX and %uXXXX), so that an
// encoded path is held to the same rules as the plain one.
std::string decodedPath(std::string_view raw)
{
    std::string path;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 1 < raw.size() && raw[i + 1] == 'u') {
            if (long code = hexNumber(raw, i + 2, 4); code >= 0) {
                appendUtf8(path, code);
                i += 5;
                continue;
            }
        } else if (raw[i] == '%') {
            if (long code = hexNumber(raw, i + 1, 2); code >= 0) {
                path += static_cast<char>(code);
                i += 2;
                continue;
            }
        }
        path += raw[i];
    }
    return path;
}

}  // namespace

RequestHead RequestHead::check(std::string_view received, const HttpLimits& limits)
{
    RequestHead head;
    std::size_t lineStart = 0;
    std::size_t headers = 0;
    bool requestLine = true;
    for (;;) {
        auto end = received.find('\n', lineStart);
        std::size_t lineLength =
            (end == std::string_view::npos ? received.size() : end) - lineStart;
        if (lineStart == 0 && lineLength > limits.maxRequestLine)
            return refusal(414);
        if (end == std::string_view::npos)
            break;
        auto line = received.substr(lineStart, lineLength);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lineStart = end + 1;
        if (lineStart > limits.maxHeadBytes)
            return refusal(431);
        if (requestLine) {
            requestLine = false;
            // The request line: METHOD SP TARGET SP VERSION.
            auto space = line.find(' ');
            if (space == std::string_view::npos)
                return refusal(400);
            auto target = line.substr(space + 1);
            target = target.substr(0, target.find(' '));
            head.path = decodedPath(target.substr(0, target.find('?')));
            if (head.path.empty())
                return refusal(400);
            continue;
        }
        if (line.empty()) {
            head.state = State::complete;
            head.length = lineStart;
            return head;
        }
        if (++headers > limits.maxHeaderCount)
            return refusal(431);
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return refusal(400);
        if (announcesBody(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1))))
            return refusal(413);
    }
    if (received.size() > limits.maxHeadBytes)
        return refusal(431);
    return head;
}

}  // namespace quendrix::service
