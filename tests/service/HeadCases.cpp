// The desync and smuggling heads shared by the head reader's and the service's tests.
#include "HeadCases.h"

#include <cctype>

namespace quendrix::service {

namespace {

// A valid GET head with a Host line, then the case's lines and the blank line that ends the head,
// so each case differs from a sound head only in what it adds.
std::string withHeader(const std::string& header)
{
    return "GET /form/main.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n" + header + "\r\n\r\n";
}

}  // namespace

// In this table, heads whose lines parse but that announce a body through Transfer-Encoding or an
// irregular Content-Length expect 413, and heads whose syntax is broken expect 400.
std::vector<HeadCase> desyncHeads()
{
    using namespace std::string_literals;
    // The NUL case uses a std::string literal so the NUL stays in the bytes; as a plain char array
    // it would end the text before the header got it.
    return {
        {"length and chunked", withHeader("Content-Length: 5\r\nTransfer-Encoding: chunked"), 413},
        {"chunked coding", withHeader("Transfer-Encoding: chunked"), 413},
        {"chunked in lower case", withHeader("transfer-encoding: chunked"), 413},
        {"chunked after a tab", withHeader("Transfer-Encoding:\tchunked"), 413},
        {"chunked misspelt", withHeader("Transfer-Encoding: xchunked"), 413},
        {"chunked twice", withHeader("Transfer-Encoding: chunked, chunked"), 413},
        {"identity coding", withHeader("Transfer-Encoding: identity"), 413},
        {"space before the colon", withHeader("Transfer-Encoding : chunked"), 400},
        {"tab before the colon", withHeader("Content-Length\t: 5"), 400},
        {"folded coding", withHeader(" Transfer-Encoding: chunked"), 400},
        {"folded line", withHeader("X-A: b\r\n\tTransfer-Encoding: chunked"), 400},
        {"name and value on two lines", withHeader("Transfer-Encoding\r\n: chunked"), 400},
        {"two lengths", withHeader("Content-Length: 0\r\nContent-Length: 5"), 413},
        {"a list of lengths", withHeader("Content-Length: 5, 5"), 413},
        {"signed length", withHeader("Content-Length: +0"), 413},
        {"negative length", withHeader("Content-Length: -1"), 413},
        {"length in hex", withHeader("Content-Length: 0x0"), 413},
        {"NUL in a value", withHeader("Content-Length: 0\0"s), 400},
        {"CR inside a value", withHeader("X-A: a\rTransfer-Encoding: chunked"), 400},
        {"empty name", withHeader(": chunked"), 400},
        {"name with a slash", withHeader("X/Y: z"), 400},
        {"name of UTF-8", withHeader("X-\xC3\xA9: z"), 400},
        {"lines ending in LF", "GET /form/main.asp HTTP/1.1\nHost: 127.0.0.1\n\n", 400},
        {"head ending in LF", "GET /form/main.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\n", 400},
        {"request line ending in CR", "GET /form/main.asp HTTP/1.1\rHost: x\r\n\r\n", 400},
        {"blank line first", "\r\nGET /form/main.asp HTTP/1.1\r\n\r\n", 400},
        {"tab in the request line", "GET\t/form/main.asp HTTP/1.1\r\n\r\n", 400},
        {"leading space", " GET /form/main.asp HTTP/1.1\r\n\r\n", 400},
        {"two spaces", "GET  /form/main.asp HTTP/1.1\r\n\r\n", 400},
        {"trailing space", "GET /form/main.asp HTTP/1.1 \r\n\r\n", 400},
        {"no version", "GET /form/main.asp\r\n\r\n", 400},
        {"version 2", "GET /form/main.asp HTTP/2.0\r\n\r\n", 400},
        {"version in lower case", "GET /form/main.asp http/1.1\r\n\r\n", 400},
        {"absolute form", "GET http://127.0.0.1/form/main.asp HTTP/1.1\r\n\r\n", 400},
        {"asterisk form", "OPTIONS * HTTP/1.1\r\n\r\n", 400},
        {"u escape", "GET /api/%u006Cogin.asp HTTP/1.1\r\n\r\n", 400},
        {"cut escape", "GET /form/main.asp%2 HTTP/1.1\r\n\r\n", 400},
        {"escape of no digits", "GET /form/%zzmain.asp HTTP/1.1\r\n\r\n", 400},
        {"escaped NUL in the path", "GET /form/main.asp%00.js HTTP/1.1\r\n\r\n", 400},
        {"escaped line break in the path", "GET /form/main.asp%0D%0AX: y HTTP/1.1\r\n\r\n", 400},
        {"byte above ASCII in the target", "GET /form/m\xC3\xA4in.asp HTTP/1.1\r\n\r\n", 400},
        {"DEL in the target", "GET /form/main.asp\x7F HTTP/1.1\r\n\r\n", 400},
        {"method not a token", "G(T /form/main.asp HTTP/1.1\r\n\r\n", 400},
    };
}

// Each character that is not a letter or digit becomes an underscore, as test names require:
// "length and chunked" gives "length_and_chunked". The cast to unsigned char keeps bytes above
// 127, such as those of UTF-8, out of isalnum's undefined range.
std::string caseName(const char* what)
{
    std::string name;
    for (char c : std::string(what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

}  // namespace quendrix::service
