/*
 * Checks the head of an HTTP request as far as it has arrived. It walks the received bytes line by
 * line, takes the path from the request line, counts the header lines, and refuses with a status
 * as soon as a limit is passed, a line is malformed or a header announces a body. A complete head
 * comes back with its length in bytes. Otherwise the head is returned as built so far, with the
 * path once the request line has ended.
 */
#include "service/RequestHead.h"

#include <algorithm>
#include <cctype>

namespace quendrix::service {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Lengths must match first; then each byte is compared after std::tolower, which folds only
    // ASCII letters in the default C locale.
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
    // The value is already trimmed, so " 0" passes as "0", while "00" counts as announcing a body.
    return equalsIgnoringCase(name, "Content-Length") && value != "0";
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
        // Only the first line is measured, and before its break has arrived: with a limit of 8192,
        // 9000 bytes and no newline yet already give 414.
        if (lineStart == 0 && lineLength > limits.maxRequestLine)
            return refusal(414);
        if (end == std::string_view::npos)
            break;
        auto line = received.substr(lineStart, lineLength);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lineStart = end + 1;
        // lineStart counts every byte consumed through this line's break, so the head's size is
        // checked line by line, before a blank line could complete it.
        if (lineStart > limits.maxHeadBytes)
            return refusal(431);
        if (requestLine) {
            requestLine = false;
            // The request line: METHOD SP TARGET SP VERSION.
            auto space = line.find(' ');
            if (space == std::string_view::npos)
                return refusal(400);
            // The target runs from the first space to the next and loses its query: "GET /a?x=1
            // HTTP/1.1" yields "/a", while "GET  /a" with two spaces yields an empty path and 400.
            auto target = line.substr(space + 1);
            target = target.substr(0, target.find(' '));
            head.path = std::string(target.substr(0, target.find('?')));
            if (head.path.empty())
                return refusal(400);
            continue;
        }
        if (line.empty()) {
            head.state = State::complete;
            // The length includes the blank line's break, so it is the offset at which a body
            // would begin.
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
    // When no head is complete yet, the bytes so far may still not exceed the limit; this catches
    // a partial last line.
    if (received.size() > limits.maxHeadBytes)
        return refusal(431);
    return head;
}

}  // namespace quendrix::service
