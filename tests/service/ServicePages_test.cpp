// The pages the client's browser shows.
#include <gtest/gtest.h>

#include <regex>

#include "RunningService.h"
#include "TempFolder.h"
#include "service/site/Attachments.h"
#include "service/site/Channels.h"

namespace quendrix::service {
namespace {

// Each test gets a new folder and a service on it. The folder is declared first, so it is built
// before the service and outlives it.
class ServicePagesTest : public ::testing::Test {
protected:
    static std::string channelPath(int n)
    {
        // Channel 0 is main.asp and the others are main_1.asp with co set to the index: 3 gives
        // "form/main_1.asp?co=3&sjs=Ab3dE".
        return n == 0 ? "form/main.asp?sjs=Ab3dE"
                      : "form/main_1.asp?co=" + std::to_string(n) + "&sjs=Ab3dE";
    }

    // A headline of the page's own list, not of the side list of recent articles.
    static bool listsHeadline(const std::string& page, const std::string& start)
    {
        // The pattern needs class="t" right before the article link and `start` right after it, so
        // links without that class do not match. `start` goes into the regex unescaped, so it must
        // hold no regex metacharacters.
        return std::regex_search(
            page, std::regex("class=\"t\" href=\"article\\.asp\\?id=[0-9]+\">" + start));
    }

    static int count(const std::string& text, const std::string& what)
    {
        int n = 0;
        // The search resumes one byte after each hit, so overlapping hits count: "aa" in "aaa"
        // counts 2.
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    TempFolder folder;
    RunningService service{folder.path()};
};

TEST_F(ServicePagesTest, EveryChannelHasItsOwnPageOfArticles)
{
    for (int n = 0; n < kChannelCount; ++n) {
        auto page = service.get(channelPath(n));
        SCOPED_TRACE(kChannelNames[n]);
        ASSERT_EQ(page.status, 200);
        EXPECT_EQ(page.get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_NE(page.body.find("<meta charset=\"utf-8\">"), std::string::npos);
        EXPECT_NE(page.body.find("<title>" + std::string(kChannelNames[n])), std::string::npos);
        // Each list entry is an anchor with class t, and every channel must have at least three.
        EXPECT_GE(count(page.body, "<a class=\"t\" href=\"article.asp?id="), 3);
        // Two text inputs one Tab apart, and no resource from outside: the one outside
        // address is the documents channel's link to another site.
        EXPECT_NE(page.body.find("id=\"kw\""), std::string::npos);
        EXPECT_NE(page.body.find("id=\"src\""), std::string::npos);
        EXPECT_EQ(count(page.body, "http://"), n == kDocumentsChannel ? 1 : 0);
        EXPECT_EQ(page.body.find("https://"), std::string::npos);
    }
}

TEST_F(ServicePagesTest, ChannelPagesShowOnlyTheirChannel)
{
    // Channel 3 lists this headline and channel 2 must not, so each page keeps to its own channel.
    auto market = service.get(channelPath(3)).body;
    auto policy = service.get(channelPath(2)).body;
    EXPECT_TRUE(listsHeadline(market, "本周钢材价格"));
    EXPECT_FALSE(listsHeadline(policy, "本周钢材价格"));
}

TEST_F(ServicePagesTest, ArticleLinksLeadToTheArticle)
{
    auto page = service.get(channelPath(7)).body;
    std::smatch link;
    // The first link's address and text are captured. The article's h1 must repeat that text, and
    // the article must carry channel 7's return-link text.
    ASSERT_TRUE(std::regex_search(page, link,
                                  std::regex("href=\"(article\\.asp\\?id=[0-9]+)\">([^<]+)</a>")));
    auto article = service.get("form/" + link[1].str());
    ASSERT_EQ(article.status, 200);
    EXPECT_NE(article.body.find("<h1>" + link[2].str() + "</h1>"), std::string::npos);
    EXPECT_NE(article.body.find("返回技术资料"), std::string::npos);
}

TEST_F(ServicePagesTest, DocumentsChannelOffersAttachmentsAndLinksThatOpenWindows)
{
    auto page = service.get(channelPath(kDocumentsChannel));
    ASSERT_EQ(page.status, 200);
    // The loop below checks every listed attachment, so this count pins the list at three.
    ASSERT_EQ(attachments().size(), 3u);
    for (const auto& file : attachments()) {
        SCOPED_TRACE(std::string(file.name));
        EXPECT_NE(page.body.find("href=\"files/" + std::string(file.name) + "\""),
                  std::string::npos);
        auto sent = service.get("form/files/" + std::string(file.name));
        ASSERT_EQ(sent.status, 200);
        EXPECT_EQ(sent.body, file.bytes);
        EXPECT_EQ(sent.get_header_value("Content-Type"), file.type);
        // inlineShown picks the disposition: a file not shown inline comes as attachment;
        // filename="name".
        EXPECT_EQ(sent.get_header_value("Content-Disposition"),
                  std::string(file.inlineShown ? "inline" : "attachment") + "; filename=\"" +
                      std::string(file.name) + "\"");
    }
    // The result is dereferenced without a check, so this name must stay in the list.
    EXPECT_EQ(findAttachment("price-list.xls")->type, "application/vnd.ms-excel");
    EXPECT_TRUE(std::regex_search(
        page.body, std::regex("href=\"article\\.asp\\?id=[0-9]+\" target=\"_blank\"")));
    EXPECT_TRUE(std::regex_search(
        page.body, std::regex("<button[^>]* data-href=\"article\\.asp\\?id=[0-9]+\"")));
    EXPECT_NE(page.body.find("href=\"http://www.example.com/\" target=\"_blank\""),
              std::string::npos);
    // The button's script comes from the service itself; the pages allow no other.
    EXPECT_NE(page.get_header_value("Content-Security-Policy").find("script-src 'self'"),
              std::string::npos);
    EXPECT_NE(page.body.find("<script src=\"page.js\"></script>"), std::string::npos);
    auto script = service.get("form/page.js");
    ASSERT_EQ(script.status, 200);
    EXPECT_NE(script.body.find("window.open("), std::string::npos);
    // Other channels have none of it.
    EXPECT_EQ(service.get(channelPath(3)).body.find("files/"), std::string::npos);
}

TEST_F(ServicePagesTest, OnlyTheListedFilesAreServed)
{
    // An unlisted name, an encoded ../, an empty name and a listed name with an extra suffix must
    // all get 404.
    for (const std::string path : {"form/files/other.pdf", "form/files/..%2Fmain.asp",
                                   "form/files/", "form/files/price-list.xls.bak"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(service.get(path).status, 404);
    }
}

TEST_F(ServicePagesTest, PagesThatDoNotExistSayItWithA404AndOneLogLine)
{
    // co=0 belongs to main.asp, not to main_1.asp. A co that is missing or not a number, and an id
    // that is unknown or has trailing text, all count as missing pages.
    for (const std::string path :
         {"form/main_1.asp?co=0&sjs=x", "form/main_1.asp?co=10&sjs=x", "form/main_1.asp?co=abc",
          "form/main_1.asp", "form/article.asp?id=99999", "form/article.asp?id=1x",
          "form/nothing.asp", "api/nothing.asp"}) {
        // Each request must add exactly one log line, counted from the log's size before it.
        auto before = service.logSize();
        auto page = service.get(path);
        EXPECT_EQ(page.status, 404) << path;
        EXPECT_NE(page.body.find("不存在"), std::string::npos) << path;
        EXPECT_EQ(service.logSize(), before + 1) << path;
    }
}

TEST_F(ServicePagesTest, SearchFindsByKeywordAndSourceAndTakesWildcardsLiterally)
{
    auto steel = service.get("form/search.asp?kw=%E9%92%A2%E6%9D%90&src=").body;  // 钢材
    EXPECT_TRUE(listsHeadline(steel, "本周钢材价格"));

    auto bySource = service.get("form/search.asp?kw=&src=%E4%BC%9A%E5%91%98%E5%8F%91%E5%B8%83")
                        .body;  // 会员发布
    EXPECT_TRUE(listsHeadline(bySource, "求购"));
    EXPECT_FALSE(listsHeadline(bySource, "本周钢材价格"));

    // "%钢" read as a pattern would match every article that mentions 钢.
    auto percent = service.get("form/search.asp?kw=%25%E9%92%A2&src=").body;
    // The page must report a count of zero results.
    EXPECT_NE(percent.find("共 0 条"), std::string::npos);

    auto script = service.get("form/search.asp?kw=%3Cscript%3E%22&src=").body;
    // The keyword must come back escaped inside the input's value, and the raw tag must appear
    // nowhere in the page.
    EXPECT_NE(script.find("value=\"&lt;script&gt;&quot;\""), std::string::npos);
    EXPECT_EQ(script.find("<script>"), std::string::npos);
}

}  // namespace
}  // namespace quendrix::service
