// The head reader, the one reading of a request: what it refuses and with which status, what
// it reads out of a well-formed head, and that bytes arriving a few at a time change nothing.
#include "service/http/RequestHead.h"

#include <gtest/gtest.h>

#include "HeadCases.h"

namespace quendrix::service {
namespace {

const HttpLimits limits;

class RequestHeadRefusalTest : public ::testing::TestWithParam<HeadCase> {};

TEST_P(RequestHeadRefusalTest, IsRefusedWithItsStatusAsSoonAsItsLineEnds)
{
    const auto& head = GetParam();
    auto verdict = RequestHead::check(head.bytes, limits);
    ASSERT_EQ(verdict.state, RequestHead::State::refused);
    EXPECT_EQ(verdict.status, head.status);
    // The front reads whatever has arrived: no prefix is taken as a complete request.
    for (std::size_t n = 0; n < head.bytes.size(); ++n) {
        auto early = RequestHead::check(std::string_view(head.bytes).substr(0, n), limits);
        EXPECT_NE(early.state, RequestHead::State::complete) << n;
        if (early.state == RequestHead::State::refused) {
            EXPECT_EQ(early.status, head.status) << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Desync, RequestHeadRefusalTest, ::testing::ValuesIn(desyncHeads()),
                         [](const auto& info) { return caseName(info.param.what); });

struct WellFormed {
    const char* what;
    std::string bytes;
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> params;
};

void PrintTo(const WellFormed& head, std::ostream* out)
{
    *out << head.what;
}

std::vector<WellFormed> wellFormed()
{
    return {
        {"login",
         "GET /api/login.asp?str=0A1b HTTP/1.1\r\nHost: 127.0.0.1:8848\r\n\r\n",
         "GET",
         "/api/login.asp",
         {{"str", "0A1b"}}},
        {"escaped path",
         "GET /api/%6Cogin%2easp?str=AB HTTP/1.0\r\n\r\n",
         "GET",
         "/api/login.asp",
         {{"str", "AB"}}},
        {"query decoded",
         "HEAD /form/search.asp?kw=a+b%26c&src=&kw=second&flag HTTP/1.1\r\n\r\n",
         "HEAD",
         "/form/search.asp",
         {{"kw", "a b&c"}, {"src", ""}, {"kw", "second"}, {"flag", ""}}},
        {"values a reader might trip on",
         "GET / HTTP/1.1\r\nContent-Length: 0\r\nX-Empty:\r\nX-Tab:\ta\tb\t\r\n"
         "Range: bytes=0-1\r\nAccept-Encoding: br\r\nX-Text: \xE4\xB8\xAD\r\n\r\n",
         "GET",
         "/",
         {}},
        {"another method, for the front to refuse",
         "DELETE /x HTTP/1.1\r\n\r\n",
         "DELETE",
         "/x",
         {}},
    };
}

class RequestHeadTest : public ::testing::TestWithParam<WellFormed> {};

TEST_P(RequestHeadTest, GivesTheRequestOnlyOnceItsBlankLineHasCome)
{
    const auto& head = GetParam();
    // A second request behind the first is not part of it.
    const std::string received = head.bytes + "GET /api/reg.asp HTTP/1.1\r\n\r\n";
    auto verdict = RequestHead::check(received, limits);
    ASSERT_EQ(verdict.state, RequestHead::State::complete);
    EXPECT_EQ(verdict.length, head.bytes.size());
    EXPECT_EQ(verdict.request.method, head.method);
    EXPECT_EQ(verdict.request.path, head.path);
    EXPECT_EQ(verdict.request.params, head.params);
    for (std::size_t n = 0; n < head.bytes.size(); ++n) {
        EXPECT_EQ(RequestHead::check(std::string_view(head.bytes).substr(0, n), limits).state,
                  RequestHead::State::incomplete)
            << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RequestHeadTest, ::testing::ValuesIn(wellFormed()),
                         [](const auto& info) { return caseName(info.param.what); });

TEST(RequestHead, LimitsAreExact)
{
    auto line = [](std::size_t length) {
        std::string start = "GET /?q=";
        return start + std::string(length - start.size() - 10, 'a') + " HTTP/1.1\r\n";
    };
    // The request line's limit counts its CR.
    EXPECT_EQ(RequestHead::check(line(limits.maxRequestLine) + "\r\n", limits).state,
              RequestHead::State::complete);
    EXPECT_EQ(RequestHead::check(line(limits.maxRequestLine + 1) + "\r\n", limits).status, 414);
    std::string headers;
    for (std::size_t i = 0; i < limits.maxHeaderCount; ++i)
        headers += "X-" + std::to_string(i) + ": 1\r\n";
    EXPECT_EQ(RequestHead::check("GET / HTTP/1.1\r\n" + headers + "\r\n", limits).state,
              RequestHead::State::complete);
    EXPECT_EQ(
        RequestHead::check("GET / HTTP/1.1\r\n" + headers + "X-Last: 1\r\n\r\n", limits).status,
        431);
    const std::string start = "GET / HTTP/1.1\r\nX-Pad: ";
    auto padded = [&](std::size_t total) {
        return start + std::string(total - start.size() - 4, 'p') + "\r\n\r\n";
    };
    EXPECT_EQ(RequestHead::check(padded(limits.maxHeadBytes), limits).state,
              RequestHead::State::complete);
    EXPECT_EQ(RequestHead::check(padded(limits.maxHeadBytes + 1), limits).status, 431);
}

}  // namespace
}  // namespace quendrix::service
