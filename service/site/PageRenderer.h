// The HTML of the service's pages: UTF-8, one inline stylesheet, no outside resource but
// the service's own page script, laid
// out for the client's browser area of 962 x 578. Every text from the database or the
// request is escaped here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/store/ArticleStore.h"
#include "service/store/SessionStore.h"

namespace quendrix::service {

class PageRenderer {
public:
    // today: the date line of the header; hot: the side list of recent articles.
    PageRenderer(std::string today, std::vector<Article> hot);

    // The start page after a login; without a session it says so in notice.
    std::string startPage(const std::optional<Session>& session, std::string_view notice,
                          const std::vector<Article>& notices,
                          const std::vector<Article>& latest) const;
    std::string channelPage(int channel, const std::vector<Article>& articles) const;
    std::string articlePage(const Article& article) const;
    std::string searchPage(std::string_view keyword, std::string_view source,
                           const std::optional<std::vector<Article>>& results) const;
    std::string messagePage(std::string_view title, std::string_view text) const;

    // The one script the pages load, from page.js: buttons that open a page in a new window.
    static std::string_view pageScript();

    // Relative address of a channel's page, as the pages link to each other.
    static std::string channelLink(int channel);

private:
    std::string layout(std::string_view title, std::string_view who, std::string_view crumb,
                       std::string_view main, std::string_view keyword = {},
                       std::string_view source = {}) const;
    std::string side(std::string_view keyword, std::string_view source) const;

    std::string m_today;
    std::vector<Article> m_hot;
};

}  // namespace quendrix::service
