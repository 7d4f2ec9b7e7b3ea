// The service's head reader and its request-line check, the one reading of a request: any
// bytes give a verdict, never a crash; a complete head is well formed through and through; and
// the verdict does not depend on how the bytes were cut into reads.
#include <algorithm>
#include <string>

#include "FuzzCheck.h"
#include "service/http/RequestHead.h"

using namespace quendrix::service;
using namespace quendrix::fuzz;

namespace {

// Two parsed requests count as the same when method, path and parameters all match; other
// HttpRequest members are not compared.
bool sameRequest(const HttpRequest& a, const HttpRequest& b)
{
    return a.method == b.method && a.path == b.path && a.params == b.params;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    // Small limits as well, so that short inputs reach them.
    HttpLimits limits;
    // The low bit of the first byte picks tight limits, so short inputs can reach the
    // request-line, header-count and head-size refusals.
    if (input.byte() & 1) {
        limits.maxRequestLine = 64;
        limits.maxHeaderCount = 4;
        limits.maxHeadBytes = 256;
    }
    // The second byte, 0 to 255, is where the bytes are cut to stand for an earlier read; a cut of
    // 10 on 40 received bytes checks the first 10 alone.
    const std::size_t cut = input.byte();
    const std::string_view received = input.rest();

    auto whole = RequestHead::check(received, limits);
    // Every refusal must carry 400, 413, 414 or 431.
    if (whole.state == RequestHead::State::refused) {
        require(whole.status == 400 || whole.status == 413 || whole.status == 414 ||
                    whole.status == 431,
                "a refusal has one of the front's statuses");
    }
    // A complete verdict is checked against the raw bytes, not the parser's view: the length lies
    // within the input and the limit, the head ends in CRLFCRLF, and the request line is visible
    // ASCII with exactly two spaces and version 1.0 or 1.1.
    if (whole.state == RequestHead::State::complete) {
        require(whole.length <= received.size() && whole.length <= limits.maxHeadBytes,
                "a complete head lies within what came and the limit");
        auto head = received.substr(0, whole.length);
        require(head.size() >= 4 && head.substr(head.size() - 4) == "\r\n\r\n",
                "a complete head ends in its blank line");
        auto lineEnd = head.find("\r\n");
        auto line = head.substr(0, lineEnd);
        require(line.size() <= limits.maxRequestLine, "the request line is within its limit");
        require(std::count(line.begin(), line.end(), ' ') == 2,
                "the request line has exactly two spaces");
        require(std::none_of(line.begin(), line.end(),
                             [](char c) {
                                 return static_cast<unsigned char>(c) < 0x20 ||
                                        static_cast<unsigned char>(c) >= 0x7F;
                             }),
                "the request line is visible ASCII");
        auto version = line.substr(line.rfind(' ') + 1);
        require(version == "HTTP/1.1" || version == "HTTP/1.0", "the version is one of two");
        require(!whole.request.path.empty() && whole.request.path.front() == '/',
                "the path is absolute");
        require(
            std::none_of(whole.request.path.begin(), whole.request.path.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
            "the decoded path has no control byte");
        // The first blank line must be the one that ends the head, and every LF must follow a CR;
        // the equal counts of CR and LF then leave no bare CR.
        require(head.find("\r\n\r\n") == head.size() - 4, "the head ends at its first blank line");
        for (std::size_t at = head.find('\n'); at != std::string_view::npos;
             at = head.find('\n', at + 1))
            require(at > 0 && head[at - 1] == '\r', "lines end in CRLF");
        require(std::count(head.begin(), head.end(), '\r') ==
                    std::count(head.begin(), head.end(), '\n'),
                "a CR stands only before a LF");
        // The request-line check alone reads the same request.
        HttpRequest alone;
        // A return of 0 from readRequestLine is read as success, and the line alone must yield the
        // same request as the whole head.
        require(RequestHead::readRequestLine(line, alone) == 0 && sameRequest(alone, whole.request),
                "the request line alone reads the same");
    }

    // The front looks again at every read: what came first decides no differently.
    const auto prefix = received.substr(0, std::min(cut, received.size()));
    // A verdict on fewer bytes must not change once more bytes arrive, so refusal and completion
    // on the prefix must match the whole.
    auto early = RequestHead::check(prefix, limits);
    if (early.state == RequestHead::State::refused) {
        require(whole.state == RequestHead::State::refused && whole.status == early.status,
                "a refusal stands whatever follows");
    }
    if (early.state == RequestHead::State::complete) {
        require(whole.state == RequestHead::State::complete && whole.length == early.length &&
                    sameRequest(whole.request, early.request),
                "a complete head stands whatever follows");
    }
    // While the prefix is shorter than the head length, the blank line has not fully arrived, so
    // the reader must still answer incomplete.
    if (whole.state == RequestHead::State::complete && prefix.size() < whole.length)
        require(early.state == RequestHead::State::incomplete, "no verdict before the blank line");
    return 0;
}
