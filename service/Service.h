// The whole local service: database, stores, handlers and the HTTP server in front of them.
// The program runs one; tests run one in-process on a port of their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "service/ApiHandler.h"
#include "service/Clock.h"
#include "service/LoginThrottle.h"
#include "service/ServiceLog.h"
#include "service/http/HttpLimits.h"
#include "service/http/HttpServer.h"
#include "service/http/Router.h"
#include "service/site/SitePages.h"
#include "service/store/AccountStore.h"
#include "service/store/ArticleStore.h"
#include "service/store/Database.h"
#include "service/store/SessionStore.h"

namespace quendrix::service {

struct ServiceSettings {
    std::filesystem::path dataDir;
    ServiceLog::Sink log = ServiceLog::standardError();
    Clock clock = systemClock();
    // The client reports every 30 s; four missed reports end a session.
    std::int64_t sessionIdleSeconds = 120;
    // Timing probes for the benchmarks: see BenchProbe.
    bool bench = false;
    HttpLimits limits;
    // Refused passwords per peer (its key: see PeerIdentity) and account, per peer for all
    // its accounts, and per account from peers that guessed it before; sign-ups per peer.
    // Past the allowance, answers come one per interval. One account guessed at its pace
    // never uses up its peer's allowance.
    ThrottleLimits loginFailures{10, std::chrono::milliseconds(2000)};
    ThrottleLimits loginFailuresPerPeer{60, std::chrono::milliseconds(1000)};
    ThrottleLimits loginFailuresPerAccount{20, std::chrono::milliseconds(2000)};
    ThrottleLimits signUps{10, std::chrono::milliseconds(10000)};
    // Loopback peers counted per local user where the kernel tells the owner of their
    // socket; false: all of them as one.
    bool splitLocalUsers = true;
};

class Service {
public:
    // Creates the folder and the database as needed; a new database gets the demo account
    // and the articles.
    explicit Service(ServiceSettings settings);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Port 0 picks a free one. Returns the port bound; throws when it cannot bind.
    int bind(const std::string& host, int port);
    // Serves until stop(); call after bind(). Throws with the reason when serving ends
    // without a stop.
    void serve();
    // From any thread, at any time, before serve() too: serve() returns promptly.
    void stop();

    static constexpr const char* kDemoName = "demo";
    static constexpr const char* kDemoPassword = "demo1234";
    static constexpr const char* kDemoTelephone = "13800138000";

private:
    Route guarded(Route::Answer answer);
    void routes();

    ServiceSettings m_settings;
    ServiceLog m_log;
    Database m_db;
    AccountStore m_accounts;
    SessionStore m_sessions;
    ArticleStore m_articles;
    LoginThrottle m_throttle;
    ApiHandler m_api;
    SitePages m_pages;
    Router m_router;
    std::unique_ptr<HttpServer> m_server;
};

}  // namespace quendrix::service
