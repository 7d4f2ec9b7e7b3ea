// The pages the client's browser shows: the start page after a login, the ten channels,
// articles and the search. Data from the stores, HTML from PageRenderer.
#pragma once

#include <string>
#include <string_view>

#include "service/Clock.h"
#include "service/ServiceLog.h"
#include "service/site/PageRenderer.h"
#include "service/store/ArticleStore.h"
#include "service/store/SessionStore.h"

namespace quendrix::service {

struct Page {
    int status = 200;
    std::string html;
    // Loads the service's page script: only the pages with buttons that need it allow one.
    bool script = false;
};

class SitePages {
public:
    SitePages(ArticleStore& articles, SessionStore& sessions, ServiceLog& log, Clock clock);

    // str: the cipher text of the login that opened the session.
    Page start(std::string_view cipher, std::string_view peer);
    // co: "0" for the channel of main.asp, "1" to "9" for main_1.asp.
    Page channel(std::string_view co, std::string_view peer);
    Page article(std::string_view id, std::string_view peer);
    Page search(std::string_view keyword, std::string_view source);
    Page notFound(std::string_view path, std::string_view peer);

private:
    PageRenderer renderer();

    ArticleStore& m_articles;
    SessionStore& m_sessions;
    ServiceLog& m_log;
    Clock m_clock;
};

}  // namespace quendrix::service
