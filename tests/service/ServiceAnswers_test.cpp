// The largest answer of the service is known: every page and file it can give, at its
// largest, is within kMaxAnswerBytes.
#include <gtest/gtest.h>

#include "RawConnection.h"
#include "RunningService.h"
#include "TempFolder.h"
#include "Wire.h"
#include "service/http/HttpLimits.h"
#include "service/site/ArticleSeed.h"
#include "service/site/Attachments.h"
#include "service/site/Channels.h"

namespace quendrix::service {
namespace {

// Each target's whole answer, head and body, as it comes off the wire.
std::vector<std::string> everyTarget()
{
    std::vector<std::string> targets = {
        "form/main.asp",
        "form/page.js",
        "form/index.asp?str=" +
            requestCipher({"Tok0123456", Service::kDemoName, Service::kDemoPassword, machineA}, '|'),
        "form/article.asp?id=999999",
        "form/no-such-page",
        "",
        "favicon.ico",
    };
    for (int n = 1; n < kChannelCount; ++n)
        targets.push_back("form/main_1.asp?co=" + std::to_string(n));
    for (std::size_t id = 1; id <= ArticleSeed::articles().size() + 1; ++id)
        targets.push_back("form/article.asp?id=" + std::to_string(id));
    for (const auto& file : attachments())
        targets.push_back("form/files/" + std::string(file.name));
    // Searches that match much, and one whose words come back escaped at their longest.
    for (std::string word : {"%E7%9A%84", "a", "e", "1", "%20", "%3C%3C%3C%3C%3C%3C%3C%3C"}) {
        targets.push_back("form/search.asp?kw=" + word);
        targets.push_back("form/search.asp?src=" + word);
    }
    std::string escaped;
    for (int i = 0; i < 200; ++i)
        escaped += "%22";
    targets.push_back("form/search.asp?kw=" + escaped + "&src=" + escaped);
    return targets;
}

TEST(ServiceAnswers, EveryAnswerIsWithinTheLargestTheServiceGives)
{
    TempFolder folder;
    RunningService service(folder.path());
    std::size_t largest = 0;
    std::string largestTarget;
    for (const auto& target : everyTarget()) {
        RawConnection connection("127.0.0.1", service.port());
        connection.send("GET /" + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        auto reply = connection.readUntilClosed(std::chrono::seconds(10));
        ASSERT_TRUE(reply) << target;
        EXPECT_EQ(reply->find("HTTP/1.1 5"), std::string::npos) << target;
        EXPECT_LE(reply->size(), kMaxAnswerBytes) << target;
        if (reply->size() > largest) {
            largest = reply->size();
            largestTarget = target;
        }
    }
    std::cout << "largest answer: " << largest << " bytes, " << largestTarget.substr(0, 40) << '\n';
    // The bound says something: not far above the largest real answer.
    EXPECT_GT(largest * 8, kMaxAnswerBytes);
}

}  // namespace
}  // namespace quendrix::service
