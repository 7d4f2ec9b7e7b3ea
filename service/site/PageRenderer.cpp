// The pages' HTML: the frame, the stylesheet, the start, channel, article and search pages.
#include "service/site/PageRenderer.h"

#include <ctime>

#include "protocol/HtmlText.h"
#include "service/site/Attachments.h"
#include "service/site/Channels.h"

namespace quendrix::service {

namespace {

// Inserted into page titles, header and footer as it stands, without escaping.
constexpr std::string_view kSiteName = "Quendrix 信息服务";
constexpr std::string_view kHotline = "400-820-1688";

// Copied into every page's style element by layout, so pages need no separate stylesheet request;
// its class names are the ones the functions below emit.
constexpr std::string_view kStylesheet = R"css(
*{box-sizing:border-box;margin:0;padding:0}
html,body{background:#eef2f6;color:#222}
body{font:14px/1.7 "Noto Sans CJK SC","Noto Sans SC","WenQuanYi Micro Hei","Microsoft YaHei",sans-serif}
a{color:#1a4f8b;text-decoration:none}
a:hover{color:#c0392b;text-decoration:underline}
.top{height:50px;padding:0 20px;display:flex;align-items:center;justify-content:space-between;
 background:linear-gradient(#1f5c99,#164677);color:#fff}
.brand{font-size:19px;font-weight:bold;letter-spacing:1px}
.brand small{font-size:12px;font-weight:normal;opacity:.8;margin-left:10px;letter-spacing:0}
.who{font-size:13px}
.who strong{color:#ffe28a}
.crumb{max-width:962px;margin:0 auto;padding:8px 20px 0;font-size:12px;color:#6b7785}
.wrap{max-width:962px;margin:0 auto;padding:8px 20px 6px;display:flex;gap:14px}
.main{flex:1;min-width:0}
.side{width:236px;flex:none}
.box{background:#fff;border:1px solid #d6dee7;border-radius:4px;margin-bottom:12px}
.box h2{font-size:15px;padding:7px 12px;color:#164677;border-bottom:2px solid #1f5c99;
 display:flex;justify-content:space-between;align-items:baseline}
.box h2 span{font-size:12px;font-weight:normal;color:#8a96a3}
.list{list-style:none}
.list li{padding:9px 12px;border-bottom:1px dashed #e1e6ec}
.list li:last-child{border-bottom:none}
.list .t{font-size:15px;font-weight:bold}
.meta{color:#8a96a3;font-size:12px}
.sum{color:#555;font-size:13px}
.tag{display:inline-block;margin-right:6px;padding:0 6px;border-radius:2px;font-size:12px;
 font-weight:normal;background:#e6eef7;color:#1f5c99}
.empty{padding:14px 12px;color:#8a96a3}
.welcome{padding:10px 12px;background:#fffbea;border-color:#eedc9a}
.welcome b{color:#b05a00}
.notice{padding:10px 12px;background:#fff3f3;border-color:#efc2c2;color:#a33}
form.search{padding:8px 12px 12px}
form.search label{display:block;margin-top:4px;font-size:12px;color:#66717e}
form.search input{width:100%;padding:4px 6px;border:1px solid #b9c6d3;border-radius:3px;font:inherit}
form.search input:focus{outline:none;border-color:#1f5c99;box-shadow:0 0 0 2px #cfe0f2}
form.search button{width:100%;margin-top:9px;padding:4px;border:none;border-radius:3px;
 background:#1f5c99;color:#fff;font:inherit;cursor:pointer}
form.search button:hover{background:#164677}
.hot{list-style:none;padding:4px 0}
.hot li{padding:3px 12px;font-size:13px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.hot li::before{content:"·";color:#1f5c99;margin-right:6px}
.contact{padding:8px 12px;font-size:13px;color:#444}
.contact b{display:block;font-size:17px;color:#c0392b}
.doc{padding:14px 22px 18px}
.doc h1{font-size:20px;line-height:1.5;color:#164677}
.doc .meta{margin:4px 0 10px;padding-bottom:8px;border-bottom:1px solid #e1e6ec}
.doc p{margin:8px 0;text-indent:2em}
.doc .back{margin-top:14px;font-size:13px}
.files{list-style:none;padding:4px 0}
.files li{padding:5px 12px;border-bottom:1px dashed #e1e6ec}
.files li:last-child{border-bottom:none}
.links{padding:8px 12px 10px;display:flex;flex-wrap:wrap;gap:8px 18px;align-items:center;font-size:13px}
.links button{padding:2px 12px;border:1px solid #1f5c99;border-radius:3px;background:#fff;
 color:#1f5c99;font:inherit;cursor:pointer}
.foot{padding:4px 0 14px;text-align:center;font-size:12px;color:#8a96a3}
)css";

std::string articleLink(const Article& article)
{
    // A relative link carrying only the numeric id, so nothing in it needs escaping.
    return "article.asp?id=" + std::to_string(article.id);
}

std::string articleList(const std::vector<Article>& articles, bool withChannel)
{
    // An empty list renders a placeholder paragraph instead of an empty ul.
    if (articles.empty())
        return "<p class=\"empty\">本栏目暂无内容。</p>";
    std::string html = "<ul class=\"list\">";
    for (const auto& a : articles) {
        html += "<li>";
        // The tag is added only for a channel from 0 to kChannelCount - 1, so an out-of-range
        // channel prints no tag instead of indexing past the array.
        if (withChannel && a.channel >= 0 && a.channel < kChannelCount)
            html += "<span class=\"tag\">" + std::string(kChannelNames[a.channel]) + "</span>";
        // Every article field goes through htmlEscape; the channel names above are constants and
        // are inserted as they stand.
        html += "<a class=\"t\" href=\"" + articleLink(a) + "\">" + htmlEscape(a.title) + "</a>";
        html += "<div class=\"meta\">" + htmlEscape(a.source) + " · " + htmlEscape(a.published) +
                "</div>";
        html += "<div class=\"sum\">" + htmlEscape(a.summary) + "</div></li>";
    }
    return html + "</ul>";
}

std::string paragraphs(std::string_view body)
{
    std::string html;
    while (!body.empty()) {
        // Paragraphs are separated by a blank line, and a single newline stays inside its
        // paragraph; for "a\n\n\n\nb" the loop yields "a", an empty piece that is skipped, then
        // "b", giving two paragraphs.
        auto end = body.find("\n\n");
        auto paragraph = body.substr(0, end);
        if (!paragraph.empty())
            html += "<p>" + htmlEscape(paragraph) + "</p>";
        // When no separator remains the rest was the last paragraph, and emptying body ends the
        // loop.
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 2);
    }
    return html;
}

// The documents, an article that opens in a new window by link and by script, and a link to
// another site.
std::string documentsBox(const std::vector<Article>& articles)
{
    std::string html = "<section class=\"box\"><h2>资料下载</h2><ul class=\"files\">";
    // Each file links to files/ plus its name, relative to the current page; names and titles come
    // from the fixed attachment list and are not escaped.
    for (const auto& file : attachments())
        html += "<li><a href=\"files/" + std::string(file.name) + "\">" + std::string(file.title) +
                "</a></li>";
    html += "</ul></section><section class=\"box\"><h2>相关链接</h2><div class=\"links\">";
    // Both new-window links point at the channel's first article and are left out when it has
    // none; the button does nothing until a script reads its data-href, as pageScript does.
    if (!articles.empty()) {
        const std::string link = articleLink(articles.front());
        html += "<a id=\"newWindowArticle\" href=\"" + link +
                "\" target=\"_blank\">在新窗口中阅读：" + htmlEscape(articles.front().title) +
                "</a><button type=\"button\" id=\"openArticle\" data-href=\"" + link +
                "\">弹出窗口阅读</button>";
    }
    html +=
        "<a id=\"externalSite\" href=\"http://www.example.com/\" target=\"_blank\">"
        "行业协会网站（外部链接）</a></div></section>"
        "<script src=\"page.js\"></script>";
    return html;
}

// Formats epoch seconds in the server's local time zone as YYYY-MM-DD HH:MM, sixteen characters
// that fit the 32-byte buffer; localtime_r writes into local rather than a shared static buffer.
std::string localTime(std::int64_t seconds)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

}  // namespace

// The date text and the hot list are fixed for the renderer's lifetime: every page shows the same
// m_today and the same side list.
PageRenderer::PageRenderer(std::string today, std::vector<Article> hot)
    : m_today(std::move(today)), m_hot(std::move(hot))
{
}

// Finds each button with a data-href attribute and opens that address in a new window on click.
std::string_view PageRenderer::pageScript()
{
    // Kept out of the pages, so that they allow no inline script.
    return "document.querySelectorAll('button[data-href]').forEach(function (button) {\n"
           "    button.addEventListener('click', function () {\n"
           "        window.open(button.getAttribute('data-href'), '_blank');\n"
           "    });\n"
           "});\n";
}

std::string PageRenderer::channelLink(int channel)
{
    // Channel 0 is the start page; channel 7, for example, becomes "main_1.asp?co=7".
    return channel == 0 ? "main.asp" : "main_1.asp?co=" + std::to_string(channel);
}

std::string PageRenderer::side(std::string_view keyword, std::string_view source) const
{
    // The keyword and source are escaped into the inputs' value attributes, so a search page shows
    // the query it answered and a quote in it cannot end the attribute.
    std::string html = "<aside class=\"side\">";
    html +=
        "<section class=\"box\"><h2>信息检索</h2>"
        "<form class=\"search\" action=\"search.asp\" method=\"get\">"
        "<label for=\"kw\">关键词</label>"
        "<input id=\"kw\" name=\"kw\" type=\"text\" maxlength=\"40\" "
        "placeholder=\"如：机床、钢材\" "
        "value=\"" +
        htmlEscape(keyword) +
        "\">"
        "<label for=\"src\">信息来源</label>"
        "<input id=\"src\" name=\"src\" type=\"text\" maxlength=\"40\" placeholder=\"可不填\" "
        "value=\"" +
        htmlEscape(source) +
        "\">"
        "<button type=\"submit\">搜 索</button></form></section>";
    html += "<section class=\"box\"><h2>最新资讯</h2><ul class=\"hot\">";
    for (const auto& a : m_hot)
        html += "<li><a href=\"" + articleLink(a) + "\" title=\"" + htmlEscape(a.title) + "\">" +
                htmlEscape(a.title) + "</a></li>";
    html += "</ul></section>";
    html += "<section class=\"box\"><h2>服务热线</h2><div class=\"contact\"><b>" +
            std::string(kHotline) + "</b>工作日 8:30-17:30</div></section>";
    return html + "</aside>";
}

std::string PageRenderer::layout(std::string_view title, std::string_view who,
                                 std::string_view crumb, std::string_view main,
                                 std::string_view keyword, std::string_view source) const
{
    // Only title is escaped here; who, crumb and main are inserted as they stand, so callers must
    // pass them as HTML with any text already escaped.
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\">"
        "<title>" +
        htmlEscape(title) + " - " + std::string(kSiteName) + "</title><style>" +
        std::string(kStylesheet) + "</style></head><body>";
    html += "<header class=\"top\"><div class=\"brand\">" + std::string(kSiteName) +
            "<small>行业信息 · 一站直达</small></div><div class=\"who\">" + std::string(who) +
            "</div></header>";
    html += "<div class=\"crumb\">当前位置：" + std::string(crumb) + "</div>";
    // The side column is rendered on every page, with the search inputs filled from keyword and
    // source.
    html += "<div class=\"wrap\"><main class=\"main\">" + std::string(main) + "</main>" +
            side(keyword, source) + "</div>";
    html += "<footer class=\"foot\">© 2025 " + std::string(kSiteName) +
            " · 本页面信息仅供会员参考</footer></body></html>\n";
    return html;
}

std::string PageRenderer::startPage(const std::optional<Session>& session, std::string_view notice,
                                    const std::vector<Article>& notices,
                                    const std::vector<Article>& latest) const
{
    std::string who = m_today;
    std::string main;
    // With a session the header and a welcome box name the escaped user and the login time;
    // without one the escaped notice is shown instead.
    if (session) {
        who = "欢迎您，<strong>" + htmlEscape(session->user) + "</strong>";
        main += "<section class=\"box welcome\">欢迎您，<b>" + htmlEscape(session->user) +
                "</b>！本次登录时间 " + localTime(session->openedAt) +
                "。点击窗口上方的频道按钮浏览各类信息。</section>";
    } else {
        who = "您尚未登录";
        main += "<section class=\"box notice\">" + htmlEscape(notice) + "</section>";
    }
    // Notices are listed without channel tags, the latest articles with them.
    main += "<section class=\"box\"><h2>平台公告</h2>" + articleList(notices, false) + "</section>";
    main += "<section class=\"box\"><h2>最新资讯<span>" + m_today + "</span></h2>" +
            articleList(latest, true) + "</section>";
    // The first channel's name serves as both title and crumb; layout escapes the title, while the
    // crumb is a constant.
    return layout(kChannelNames[0], who, kChannelNames[0], main);
}

std::string PageRenderer::channelPage(int channel, const std::vector<Article>& articles) const
{
    // channel indexes kChannelNames unchecked, so it must lie in 0 to kChannelCount - 1.
    std::string name(kChannelNames[channel]);
    std::string main = "<section class=\"box\"><h2>" + name + "<span>共 " +
                       std::to_string(articles.size()) + " 条</span></h2>" +
                       articleList(articles, channel == 0) + "</section>";
    // Only the documents channel adds the download and new-window boxes, fed with the same article
    // list.
    if (channel == kDocumentsChannel)
        main += documentsBox(articles);
    std::string crumb = channel == 0 ? name : "首页 › " + name;
    return layout(name, m_today, crumb, main);
}

std::string PageRenderer::articlePage(const Article& article) const
{
    // An out-of-range channel falls back to 0, so its name and back link become the start page's
    // instead of indexing past the array.
    int channel = article.channel >= 0 && article.channel < kChannelCount ? article.channel : 0;
    std::string name(kChannelNames[channel]);
    std::string main = "<article class=\"box doc\"><h1>" + htmlEscape(article.title) +
                       "</h1><div class=\"meta\">来源：" + htmlEscape(article.source) +
                       "　发布日期：" + htmlEscape(article.published) + "</div>" +
                       paragraphs(article.body) + "<div class=\"back\"><a href=\"" +
                       channelLink(channel) + "\">‹ 返回" + name + "</a></div></article>";
    // The crumb links back to the channel; the article title is escaped by layout.
    return layout(article.title, m_today,
                  "<a href=\"" + channelLink(channel) + "\">" + name + "</a> › 正文", main);
}

std::string PageRenderer::searchPage(std::string_view keyword, std::string_view source,
                                     const std::optional<std::vector<Article>>& results) const
{
    std::string main;
    // No results means no search was run and shows a prompt; an empty vector means a search with
    // no hits, which gets its own message and a count of 0.
    if (!results) {
        main =
            "<section class=\"box\"><h2>信息检索</h2><p class=\"empty\">"
            "请在右侧输入关键词或信息来源后搜索。</p></section>";
    } else {
        std::string heading = "检索结果<span>共 " + std::to_string(results->size()) + " 条</span>";
        main = "<section class=\"box\"><h2>" + heading + "</h2>" +
               (results->empty() ? std::string("<p class=\"empty\">没有找到相关信息，"
                                               "请换个关键词试试。</p>")
                                 : articleList(*results, true)) +
               "</section>";
    }
    // keyword and source go on to layout so the side form keeps them.
    return layout("信息检索", m_today, "信息检索", main, keyword, source);
}

std::string PageRenderer::messagePage(std::string_view title, std::string_view text) const
{
    // The title is escaped here for the heading and again for the crumb, since layout inserts the
    // crumb as it stands but escapes the title itself.
    std::string main = "<section class=\"box\"><h2>" + htmlEscape(title) +
                       "</h2><p class=\"empty\">" + htmlEscape(text) +
                       "</p><p class=\"empty\"><a href=\"main.asp\">返回首页</a></p></section>";
    return layout(title, m_today, htmlEscape(title), main);
}

}  // namespace quendrix::service
