// Which page a request gets, with the articles and session it shows.
#include "service/site/SitePages.h"

#include <charconv>
#include <ctime>

#include "service/RequestDecoder.h"
#include "service/site/Channels.h"

namespace quendrix::service {

namespace {

// These are list sizes and the bound on search text. kMaxSearchBytes counts bytes, so 120 bytes
// hold 40 three-byte CJK characters.
constexpr int kHotCount = 6;
constexpr int kListLimit = 30;
constexpr int kSearchLimit = 50;
constexpr std::size_t kMaxSearchBytes = 120;

// The start page always receives this notice; PageRenderer shows it only when no session was
// found.
constexpr std::string_view kNoSessionNotice =
    "您尚未登录或登录已失效，请关闭本窗口后重新登录。以下为公开信息。";

// Builds the header's date line in the server's local time zone. tm_year counts from 1900 and
// tm_mon from 0, hence the offsets; tm_wday 0 is Sunday, the first entry of kWeekdays.
std::string todayText(std::int64_t now)
{
    static constexpr const char* kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
    std::time_t t = static_cast<std::time_t>(now);
    std::tm local{};
    localtime_r(&t, &local);
    return std::to_string(local.tm_year + 1900) + "年" + std::to_string(local.tm_mon + 1) + "月" +
           std::to_string(local.tm_mday) + "日 星期" + kWeekdays[local.tm_wday];
}

// At most maxBytes bytes, never ending inside a UTF-8 character.
std::string_view cut(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // Walks back over UTF-8 continuation bytes (10xxxxxx) so the cut falls before a character's
    // lead byte. For example, with maxBytes 120 and a three-byte character at bytes 119 to 121,
    // text[120] is a continuation byte, so end stops at 119 and the whole character is dropped.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::optional<std::int64_t> number(std::string_view text)
{
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a leading minus but no plus or spaces. Trailing characters, as in "12a",
    // and values beyond int64 (result_out_of_range) both give nullopt.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

SitePages::SitePages(ArticleStore& articles, SessionStore& sessions, ServiceLog& log, Clock clock)
    : m_articles(articles), m_sessions(sessions), m_log(log), m_clock(std::move(clock))
{
}

PageRenderer SitePages::renderer()
{
    // A renderer is built per page, so each page reads the clock and queries the side list anew.
    // Channel 0 is left out of that list.
    return PageRenderer(todayText(m_clock()), m_articles.latestOfChannels(1, kHotCount));
}

Page SitePages::start(std::string_view cipher, std::string_view peer)
{
    std::optional<Session> session;
    auto request = RequestDecoder::decode(cipher, '|');
    if (!request.ok()) {
        m_log.line(peer, "start page: bad request: " + request.problem);
    } else if (request.fields.size() != 4) {
        m_log.line(peer, "start page: bad request: " + std::to_string(request.fields.size()) +
                             " fields instead of 4");
    } else {
        // The random token names the login; its password was checked when it was accepted.
        const auto& f = request.fields;
        // Fields 0, 1 and 3 go to findByLogin as token, user and machine id; field 2 is not used
        // here.
        session = m_sessions.findByLogin(f[0], f[1], f[3], m_clock());
        if (!session)
            m_log.line(peer, "start page: no live session for this login");
    }
    auto notices = m_articles.inChannel(0, 5);
    auto latest = m_articles.latestOfChannels(1, 10);
    // The answer is 200 with or without a session. Failures are only logged, and the page then
    // shows the public lists under the notice.
    return {200, renderer().startPage(session, kNoSessionNotice, notices, latest)};
}

Page SitePages::channel(std::string_view co, std::string_view peer)
{
    auto n = number(co);
    // Only whole decimal numbers from 0 to kChannelCount - 1 pass; "01" also reads as 1.
    if (!n || *n < 0 || *n >= kChannelCount) {
        // The echoed text is cut to 20 bytes so a long query cannot swell the log line.
        m_log.line(peer, "channel page: no channel " + std::string(cut(co, 20)));
        return {404, renderer().messagePage("栏目不存在", "您访问的栏目不存在或已调整。")};
    }
    int channel = static_cast<int>(*n);
    // Channel 0 lists the newest articles of all channels, because latestOfChannels takes channel
    // >= firstChannel; the others list only their own. Only the documents channel sets script.
    return {
        200,
        renderer().channelPage(channel, channel == 0 ? m_articles.latestOfChannels(0, kListLimit)
                                                     : m_articles.inChannel(channel, kListLimit)),
        channel == kDocumentsChannel};
}

Page SitePages::article(std::string_view id, std::string_view peer)
{
    auto n = number(id);
    std::optional<Article> found;
    // A non-numeric id skips the query and gets the same 404 as an unknown one.
    if (n)
        found = m_articles.find(*n);
    if (!found) {
        m_log.line(peer, "article page: no article " + std::string(cut(id, 20)));
        return {404, renderer().messagePage("文章不存在", "您访问的文章不存在或已被删除。")};
    }
    return {200, renderer().articlePage(*found)};
}

Page SitePages::search(std::string_view keyword, std::string_view source)
{
    // Both texts are cut before the query and before the echo, so the page shows exactly the text
    // that was searched.
    keyword = cut(keyword, kMaxSearchBytes);
    source = cut(source, kMaxSearchBytes);
    std::optional<std::vector<Article>> results;
    // With both fields empty, results stays unset and the renderer gets no list rather than an
    // empty one. A single empty field matches everything.
    if (!keyword.empty() || !source.empty())
        results = m_articles.search(keyword, source, kSearchLimit);
    return {200, renderer().searchPage(keyword, source, results)};
}

Page SitePages::notFound(std::string_view path, std::string_view peer)
{
    // The path is cut to 80 bytes before it enters the log.
    m_log.line(peer, "no page at " + std::string(cut(path, 80)));
    return {404, renderer().messagePage("页面不存在", "您访问的页面不存在。")};
}

}  // namespace quendrix::service
