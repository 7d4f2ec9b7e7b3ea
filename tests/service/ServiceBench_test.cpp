// The timing probes of --bench: request times in the log, paint reports from the pages.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <regex>
#include <string>

#include "RunningService.h"
#include "TempFolder.h"

namespace quendrix::service {
namespace {

// Microseconds since the epoch on the wall clock, the scale that the "bench seen" log times are
// checked against.
std::int64_t microsecondsNow()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The second argument to RunningService turns bench mode on. The plain service adds no script, no
// script-src policy and no paint endpoint. The bench one puts an inline script before </head> and
// widens the policy only enough for that script and same-origin reports.
TEST(ServiceBench, OnlyABenchServiceGivesItsPagesTheReportingScript)
{
    TempFolder plainFolder;
    TempFolder benchFolder;
    RunningService plain(plainFolder.path());
    RunningService bench(benchFolder.path(), true);
    for (const char* path : {"form/index.asp?str=00", "form/main_1.asp?co=2&sjs=Ab3dE"}) {
        SCOPED_TRACE(path);
        const auto normal = plain.get(path);
        EXPECT_EQ(normal.body.find("<script"), std::string::npos);
        EXPECT_EQ(normal.get_header_value("Content-Security-Policy").find("script-src"),
                  std::string::npos);
        // Without bench mode the paint endpoint is absent, not merely quiet.
        EXPECT_EQ(plain.get("bench/paint?name=first-paint&at=1&page=/form/main.asp").status, 404);

        const auto probed = bench.get(path);
        const auto script = probed.body.find("<script>");
        ASSERT_NE(script, std::string::npos);
        EXPECT_LT(script, probed.body.find("</head>"));
        EXPECT_NE(probed.body.find("PerformanceObserver", script), std::string::npos);
        const std::string policy = probed.get_header_value("Content-Security-Policy");
        EXPECT_NE(policy.find("script-src 'unsafe-inline'"), std::string::npos);
        EXPECT_NE(policy.find("connect-src 'self'"), std::string::npos);
        EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
    }
}

TEST(ServiceBench, EveryRequestIsLoggedWithItsTimeAndNoTokenOrCipherText)
{
    TempFolder folder;
    RunningService service(folder.path(), true);
    const std::int64_t before = microsecondsNow();
    service.get("form/main_1.asp?co=3&sjs=Tk9zQ");
    service.get("form/index.asp?str=0123456789ABCDEF");
    const std::int64_t after = microsecondsNow();

    // The regex captures the time, the path, and an optional " co=" part. The index request has no
    // co part, and neither sjs nor str appears in any line.
    const std::regex seen(R"(bench seen (\d+) (/form/\S+)( co=\S+)?$)");
    std::vector<std::string> pages;
    for (const auto& line : service.log()) {
        EXPECT_EQ(line.find("Tk9zQ"), std::string::npos) << line;
        EXPECT_EQ(line.find("0123456789ABCDEF"), std::string::npos) << line;
        std::smatch m;
        if (!std::regex_search(line, m, seen))
            continue;
        const std::int64_t at = std::stoll(m[1]);
        EXPECT_GE(at, before);
        EXPECT_LE(at, after);
        pages.push_back(m[2].str() + m[3].str());
    }
    // The pages are logged in request order, with only co kept from each query.
    EXPECT_EQ(pages, (std::vector<std::string>{"/form/main_1.asp co=3", "/form/index.asp"}));
}

// Each accepted report returns 204 and adds one "bench paint " line. A 400 adds none. Rejected: a
// name with a line break, a page off this site or containing an encoded '<', a time that is not a
// number or is empty, and a missing name.
TEST(ServiceBench, PaintReportsAreLoggedAndMalformedOnesRefused)
{
    struct Row {
        std::string query;
        int status;
    };
    // Encoded as the pages' script encodes them.
    const std::vector<Row> rows = {
        {"name=first-contentful-paint&at=1797000000123.000&page=%2Fform%2Fmain_1.asp%3Fco%3D3",
         204},
        {"name=first-paint&at=12.5&page=%2Fform%2Findex.asp", 204},
        {"name=First%0APaint&at=1&page=/form/index.asp", 400},
        {"name=first-paint&at=1&page=http://elsewhere/", 400},
        {"name=first-paint&at=1&page=/form/%3Cb%3E", 400},
        {"name=first-paint&at=soon&page=/form/index.asp", 400},
        {"name=first-paint&at=nan&page=/form/index.asp", 400},
        {"name=first-paint&at=&page=/form/index.asp", 400},
        {"at=1&page=/form/index.asp", 400},
    };
    TempFolder folder;
    RunningService service(folder.path(), true);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        // Counting starts here, so only the lines this request added are counted.
        const std::size_t lines = service.logSize();
        EXPECT_EQ(service.get("bench/paint?" + row.query).status, row.status);
        int paints = 0;
        const auto log = service.log();
        for (std::size_t i = lines; i < log.size(); ++i)
            paints += log[i].find("bench paint ") != std::string::npos;
        EXPECT_EQ(paints, row.status == 204 ? 1 : 0);
    }
    // The logged page is decoded: "%2Fform%2Fmain_1.asp%3Fco%3D3" appears as
    // "/form/main_1.asp?co=3". The time keeps its text "1797000000123.000".
    const auto log = service.log();
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) {
                               return line.ends_with(
                                   "bench paint first-contentful-paint at=1797000000123.000 "
                                   "page=/form/main_1.asp?co=3");
                           }),
              log.end());
}

}  // namespace
}  // namespace quendrix::service
