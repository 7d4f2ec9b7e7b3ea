// The one reading of a request head: its end, its limits, its request line and headers.
#include "service/http/RequestHead.h"

#include <algorithm>

#include "service/http/PercentCoding.h"

namespace quendrix::service {

namespace {

// Digits, ASCII letters and the listed punctuation make up the HTTP token alphabet; a byte of 0x80
// or above is in neither set, so it can't appear in a method or header name.
bool isTokenCharacter(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty name is not a token, so a header line starting with a colon, or a request line starting
// with a space, is refused.
bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

bool isControl(char c)
{
    // The cast keeps bytes of 0x80 and above, such as UTF-8 in a header value, from turning
    // negative and counting as below 0x20.
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Lengths are compared first, which keeps std::equal from reading past the end of b; only A to
    // Z are folded.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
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

// A header line: a token, a colon with nothing before it, and a value without control bytes
// but tabs. Anything looser (a space before the colon, a folded line) is a classic way to
// make two readers of one head disagree.
int checkHeader(std::string_view line)
{
    // The name is everything before the first colon, so later colons stay in the value; a space
    // before the colon leaves a name that is not a token.
    auto colon = line.find(':');
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
        return 400;
    auto name = line.substr(0, colon);
    auto value = line.substr(colon + 1);
    // A CR inside the line is refused here, since check removed only the final one.
    if (std::any_of(value.begin(), value.end(), [](char c) { return c != '\t' && isControl(c); }))
        return 400;
    // Every route answers GET; a body would only be read to be thrown away.
    if (equalsIgnoringCase(name, "Transfer-Encoding"))
        return 413;
    // Only a value that trims to exactly "0" passes; "00", "+0" or an empty value are refused.
    if (equalsIgnoringCase(name, "Content-Length") && trimmed(value) != "0")
        return 413;
    return 0;
}

}  // namespace

int RequestHead::readRequestLine(std::string_view line, HttpRequest& request)
{
    auto first = line.find(' ');
    if (first == std::string_view::npos)
        return 400;
    // The version is the whole rest after the second space, so a third space ends in 400; two
    // spaces in a row leave an empty target, which is refused below.
    auto second = line.find(' ', first + 1);
    if (second == std::string_view::npos)
        return 400;
    auto method = line.substr(0, first);
    auto target = line.substr(first + 1, second - first - 1);
    auto version = line.substr(second + 1);
    if (!isToken(method) || (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return 400;
    if (target.empty() || target.front() != '/' ||
        !std::all_of(target.begin(), target.end(), [](char c) { return c > ' ' && c < 0x7F; }) ||
        !percentEscapesWellFormed(target))
        return 400;
    auto question = target.find('?');
    // The path is checked after decoding, so an escape such as %00 in it is refused; with no '?',
    // question is npos and substr takes the whole target.
    std::string path = percentDecoded(target.substr(0, question), false);
    if (std::any_of(path.begin(), path.end(), isControl))
        return 400;
    request.method = std::string(method);
    request.path = std::move(path);
    // Old params are cleared before the query is read, so a reused request keeps none from an
    // earlier line.
    request.params.clear();
    if (question != std::string_view::npos)
        request.readQuery(target.substr(question + 1));
    return 0;
}

RequestHead RequestHead::check(std::string_view received, const HttpLimits& limits)
{
    RequestHead head;
    std::size_t lineStart = 0;
    std::size_t headers = 0;
    for (;;) {
        auto end = received.find('\n', lineStart);
        std::size_t lineLength =
            (end == std::string_view::npos ? received.size() : end) - lineStart;
        // Checked before the line's LF has arrived, so an overlong first line is refused without
        // waiting for its end.
        if (lineStart == 0 && lineLength > limits.maxRequestLine)
            return refusal(414);
        if (end == std::string_view::npos)
            break;
        auto line = received.substr(lineStart, lineLength);
        bool requestLine = lineStart == 0;
        lineStart = end + 1;
        // lineStart now counts every byte through this line's LF, so the limit is tested as soon
        // as a complete line crosses it.
        if (lineStart > limits.maxHeadBytes)
            return refusal(431);
        // Lines end in CRLF, and a CR stands nowhere else.
        if (line.empty() || line.back() != '\r')
            return refusal(400);
        line.remove_suffix(1);
        if (requestLine) {
            if (int status = readRequestLine(line, head.request))
                return refusal(status);
            continue;
        }
        if (line.empty()) {
            head.state = State::complete;
            // For "GET / HTTP/1.1\r\n\r\n" the blank line ends at byte 18, so length is 18; any
            // bytes after it are not part of the head.
            head.length = lineStart;
            return head;
        }
        if (++headers > limits.maxHeaderCount)
            return refusal(431);
        if (int status = checkHeader(line))
            return refusal(status);
    }
    // Still incomplete: bytes after the last LF count toward the limit too, and the head returned
    // stays incomplete, with whatever the request line filled in.
    if (received.size() > limits.maxHeadBytes)
        return refusal(431);
    return head;
}

}  // namespace quendrix::service
