// The log's cleaning, on a table of texts, and the summary of refusals and evictions per peer,
// which comes once per interval, not sooner and not once per refusal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "RawConnection.h"
#include "RunningService.h"
#include "TempFolder.h"
#include "Wire.h"
#include "service/ServiceLog.h"

namespace quendrix::service {
namespace {

using namespace std::chrono_literals;

// One row of the cleaning table: the raw text given to ServiceLog::clean and the exact text it
// must return. The `what` field names the row in test output and, through the generator below, in
// the test's name.
struct Dirty {
    const char* what;
    std::string text;
    std::string clean;
};

void PrintTo(const Dirty& dirty, std::ostream* out)
{
    *out << dirty.what;
}

class ServiceLogCleanTest : public ::testing::TestWithParam<Dirty> {};

TEST_P(ServiceLogCleanTest, ReplacesWhatCouldForgeOrDisguiseALine)
{
    // The limit of 400 bytes is far above every row's length, so these rows test replacement only
    // and never cutting.
    EXPECT_EQ(ServiceLog::clean(GetParam().text, 400), GetParam().clean);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServiceLogCleanTest,
    ::testing::Values(
        Dirty{"plain and Chinese text", "user 张三 ok", "user 张三 ok"},
        Dirty{"C0 controls and DEL", std::string("a\nb\rc\x1b[31md\x7f", 12), "a?b?c?[31md?"},
        Dirty{"NUL", std::string("a\0b", 3), "a?b"},
        Dirty{"C1 next line U+0085", "a\xC2\x85" "b", "a?b"},
        Dirty{"C1 CSI U+009B", "a\xC2\x9B" "31m", "a?31m"},
        Dirty{"raw CSI byte", "a\x9B" "31m", "a?31m"},
        Dirty{"line separator U+2028", "a\xE2\x80\xA8" "b", "a?b"},
        Dirty{"paragraph separator U+2029", "a\xE2\x80\xA9" "b", "a?b"},
        Dirty{"right-to-left override U+202E", "user \xE2\x80\xAE" "txt.exe", "user ?txt.exe"},
        Dirty{"isolates U+2066 to U+2069", "\xE2\x81\xA6" "x\xE2\x81\xA9", "?x?"},
        Dirty{"marks U+200E, U+200F, U+061C", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "???"},
        Dirty{"overlong slash", "a\xC0\xAF" "b", "a??b"},
        Dirty{"overlong in three bytes", "\xE0\x80\x8A", "???"},
        Dirty{"surrogate", "\xED\xA0\x80", "???"},
        Dirty{"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
        Dirty{"cut sequence at the end", "ab\xE5\xBC", "ab??"},
        Dirty{"four-byte character kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character of
        // `what` becomes '_': "C1 CSI U+009B" gives "C1_CSI_U_009B".
        std::string name;
        for (char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(ServiceLogClean, CutsLongTextsAtACharactersEnd)
{
    std::string text;
    // 200 three-byte characters make 600 bytes, past the 400-byte limit, so the text must be cut.
    for (int i = 0; i < 200; ++i)
        text += "张";
    auto cleaned = ServiceLog::clean(text, 400);
    // At least four bytes keep the substr and the subtraction below from wrapping, and leave one
    // byte before the dots.
    ASSERT_GE(cleaned.size(), 4u);
    EXPECT_EQ(cleaned.substr(cleaned.size() - 3), "...");
    // The kept part must be a whole number of three-byte characters, so the cut never splits one.
    EXPECT_EQ((cleaned.size() - 3) % 3, 0u);
    // The bound lets the kept part reach one character past 400 bytes, 403, plus the three dots.
    EXPECT_LE(cleaned.size(), 400u + 3 + 3);
}

// What a client sends reaches the log cleaned: a name with an override, a path with a raw
// control byte.
TEST(ServiceLogClean, ClientTextReachesTheLogCleaned)
{
    TempFolder folder;
    RunningService service(folder.path());
    // The name holds U+202E between "ab" and "cd"; the log must show it quoted as 'ab?cd'.
    service.get("api/login.asp?str=" +
                requestCipher({"Tok0123456", "ab\xE2\x80\xAE" "cd", "wrong-pass", machineA}, '|'));
    // %9B decodes to the raw byte 0x9B and %C2%85 to U+0085, so the path must be logged as
    // x?31m?y.
    service.get("form/x%9B31m%C2%85y");
    bool sawName = false, sawPath = false;
    for (const auto& line : service.log()) {
        // Each log line must come back unchanged from clean, so no line may hold anything that
        // cleaning would replace.
        EXPECT_EQ(line, ServiceLog::clean(line, 1000)) << line;
        sawName = sawName || line.find("'ab?cd'") != std::string::npos;
        sawPath = sawPath || line.find("x?31m?y") != std::string::npos;
    }
    EXPECT_TRUE(sawName);
    EXPECT_TRUE(sawPath);
}

TEST(ServiceRefusalSummary, OneLinePerPeerAndIntervalNotSoonerNorMoreOften)
{
    // A short interval keeps the test quick, yet it is long enough to measure that no summary
    // comes early.
    constexpr auto interval = 1500ms;
    TempFolder folder;
    RunningService service(folder.path(), false,
                           [&](ServiceSettings& s) { s.limits.refusalSummary = interval; });
    auto summaries = [&] {
        std::vector<std::string> lines;
        for (const auto& line : service.log()) {
            if (line.find("turned away in") != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    };
    // A refusal counts when readUntilClosed yields a value within 5 s after the head is sent.
    auto refuse = [&](const std::string& from, const std::string& head) {
        RawConnection c(from, service.port());
        c.send(head);
        return c.readUntilClosed(5s).has_value();
    };
    auto waitForSummaries = [&](std::size_t count) {
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (summaries().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return summaries();
    };
    // Loopback peers are keyed by the uid that owns the socket, here the test's own. The
    // surrounding spaces keep, for example, uid 10 from matching inside uid 100.
    const std::string self = " uid " + std::to_string(::geteuid()) + " ";

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(refuse("127.0.0.2", "HELLO\r\n\r\n"));
    ASSERT_TRUE(refuse("127.0.0.3", "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n"));
    // waitForSummaries polls for up to 30 s and returns whatever lines exist then, so the size
    // check catches both a missing line and an extra one.
    auto lines = waitForSummaries(1);
    ASSERT_EQ(lines.size(), 1u);
    // The summary may come no sooner than one interval after the first refusal; the 100 ms is
    // slack for timing.
    EXPECT_GE(std::chrono::steady_clock::now() - start, interval - 100ms);
    // Any loopback address of the same user is the same peer.
    EXPECT_NE(lines[0].find(self), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("5 400, 1 405"), std::string::npos) << lines[0];

    // Two more refusals: their line comes an interval after the first of them, alone.
    auto again = std::chrono::steady_clock::now();
    ASSERT_TRUE(refuse("127.0.0.2", "HELLO\r\n\r\n"));
    ASSERT_TRUE(refuse("127.0.0.2", "HELLO\r\n\r\n"));
    lines = waitForSummaries(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_GE(std::chrono::steady_clock::now() - again, interval - 100ms);
    EXPECT_NE(lines[1].find("2 400"), std::string::npos) << lines[1];
    // The second line counts only the two new 400s: no 405 carries over from the first summary.
    EXPECT_EQ(lines[1].find("405"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace quendrix::service
