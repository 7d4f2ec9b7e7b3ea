// The service put together: its folder, stores, routes and front.
#include "service/Service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <any>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "service/BenchProbe.h"
#include "service/site/ArticleSeed.h"
#include "service/site/Attachments.h"
#include "service/store/Schema.h"

namespace quendrix::service {

namespace {

// Password hashes and telephone numbers live here: the folder and the database's files are
// the owner's alone, also when the folder was made by someone else (a package's state
// folder) or by an older version.
std::filesystem::path prepareFolder(const std::filesystem::path& dir)
{
    namespace fs = std::filesystem;
    // An empty path would make the database a relative name in the working folder.
    if (dir.empty())
        throw std::runtime_error("no data folder given");
    // A folder reached through a symbolic link, as systemd's StateDirectory= with DynamicUser=
    // gives it, is taken as it is: the libstdc++ of Debian 11 (GCC 10) refuses to "create" it.
    if (!fs::is_directory(dir))
        fs::create_directories(dir);
    // Narrowing the folder's mode may fail, as on a folder owned by someone else, and is not
    // fatal; failing to open the database file is.
    std::error_code ignored;
    fs::permissions(dir, fs::perms::owner_all, ignored);
    auto file = dir / "service.db";
    // SQLite gives the -wal and -shm files the mode of the database, so it is made first.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_NOFOLLOW makes the open fail on a symbolic link at the database's name; fchmod also
    // narrows a file that already existed with a wider mode, since O_CREAT's 0600 applies only to
    // a new one.
    if (fd < 0)
        throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
    ::fchmod(fd, 0600);
    ::close(fd);
    // A companion file that does not exist yet makes permissions fail quietly.
    for (const char* companion : {"-wal", "-shm"})
        fs::permissions(file.string() + companion, fs::perms::owner_read | fs::perms::owner_write,
                        ignored);
    return file;
}

constexpr const char* kLoginRoute = "/api/login.asp";
constexpr const char* kSignUpRoute = "/api/reg.asp";
// The trailing slash makes this prefix's length exactly what is cut off a request's path to leave
// the file name.
constexpr const char* kFilesFolder = "/form/files/";

// The throttle's limits come from the settings, so the defaults of LoginThrottleLimits never apply
// here.
LoginThrottleLimits throttleLimits(const ServiceSettings& settings)
{
    LoginThrottleLimits limits;
    limits.perKeyAndAccount = settings.loginFailures;
    limits.perKey = settings.loginFailuresPerPeer;
    limits.perAccount = settings.loginFailuresPerAccount;
    limits.signUps = settings.signUps;
    return limits;
}

// The login as its route decoded it; a request that reached the handler otherwise is
// decoded here.
LoginAttempt attemptOf(const HttpRequest& req)
{
    // The login route's admit step stores the decoded attempt in req.routed, so the handler reuses
    // it, with the accountWide flag admitLogin set, instead of deciphering again.
    if (const auto* attempt = std::any_cast<LoginAttempt>(&req.routed))
        return *attempt;
    return ApiHandler::decodeLogin(req.param("str"), req.key);
}

HttpResponse pageAnswer(const Page& page, bool bench)
{
    HttpResponse res;
    res.status = page.status;
    res.contentType = "text/html; charset=utf-8";
    // In bench mode a page gets the reporting script and BenchProbe's policy in place of the one
    // built below.
    res.body = bench ? BenchProbe::withScript(page.html) : page.html;
    res.setHeader("Cache-Control", "no-store");
    // Pages may use only inline styles, forms posting to this service and, when page.script is
    // set, scripts from this service such as /form/page.js.
    res.setHeader("Content-Security-Policy",
                  bench ? BenchProbe::contentSecurityPolicy()
                        : std::string("default-src 'none'; style-src 'unsafe-inline'; ") +
                              (page.script ? "script-src 'self'; " : "") +
                              "form-action 'self'; "
                              "base-uri 'none'");
    // The start page's address carries the login's cipher text.
    res.setHeader("Referrer-Policy", "no-referrer");
    res.setHeader("X-Content-Type-Options", "nosniff");
    return res;
}

// An API reply is the cipher text its handler produced, sent as plain ASCII and never cached.
HttpResponse replyAnswer(const std::string& cipher)
{
    HttpResponse res;
    res.contentType = "text/plain; charset=us-ascii";
    res.body = cipher;
    res.setHeader("Cache-Control", "no-store");
    return res;
}

}  // namespace

// Members are built in declaration order: the folder is prepared and the database opened before
// any store, and the log and throttle exist before m_api takes them.
Service::Service(ServiceSettings settings)
    : m_settings(std::move(settings)),
      m_log(m_settings.log),
      m_db(prepareFolder(m_settings.dataDir)),
      m_accounts(m_db),
      m_sessions(m_db, m_settings.sessionIdleSeconds),
      m_articles(m_db),
      m_throttle(throttleLimits(m_settings)),
      m_api(m_accounts, m_sessions, m_log, m_settings.clock, m_throttle),
      m_pages(m_articles, m_sessions, m_log, m_settings.clock)
{
    // The seed callback uses the stores' Locked methods because this lock is held while
    // Schema::ensure runs it.
    auto lock = m_db.lock();
    bool created = Schema::ensure(m_db, [this] {
        m_accounts.createLocked(kDemoName, kDemoPassword, kDemoTelephone, m_settings.clock());
        for (const auto& article : ArticleSeed::articles())
            m_articles.insertLocked(article);
    });
    if (created)
        m_log.line("",
                   "new database in " + m_settings.dataDir.string() + " with account " + kDemoName);
    lock.unlock();
    routes();
    // The server's log callback and routes hold this; m_server is declared last, so it is
    // destroyed before every store and the log it uses.
    m_server = std::make_unique<HttpServer>(
        m_settings.limits, m_router,
        [this](const std::string& key, const std::string& text) { m_log.line(key, text); },
        m_settings.splitLocalUsers);
    m_log.line("", m_server->identity().howLocalPeersCount());
}

Service::~Service()
{
    stop();
}

// Every answer goes through here: the benchmark's probe sees each request, and an exception
// becomes a 500 with a log line.
Route Service::guarded(Route::Answer answer)
{
    // The probe logs before the answer runs, so its time marks when the request reached its route.
    // Any exception, standard or not, is logged with the peer and path and becomes a 500 with a
    // plain-text body.
    Route route;
    route.answer = [this, answer = std::move(answer)](const HttpRequest& req) {
        if (m_settings.bench)
            BenchProbe::seen(req, m_log);
        try {
            return answer(req);
        } catch (const std::exception& e) {
            m_log.line(req.peer, "internal error at " + req.path + ": " + e.what());
        } catch (...) {
            m_log.line(req.peer, "internal error at " + req.path);
        }
        HttpResponse res;
        res.status = 500;
        res.contentType = "text/plain; charset=utf-8";
        res.body = "服务器内部错误";
        return res;
    };
    return route;
}

void Service::routes()
{
    using TimePoint = Route::TimePoint;
    // Every plain route goes through guarded, so it is probed and caught like the costly ones
    // below.
    auto exact = [this](std::string path, Route::Answer answer) {
        m_router.exact(std::move(path), guarded(std::move(answer)));
    };
    using Api = std::string (ApiHandler::*)(std::string_view, std::string_view);
    // Adapts an ApiHandler member taking the parameter str and the peer into an answer carrying
    // its cipher reply.
    auto api = [this](Api handler) {
        return [this, handler](const HttpRequest& req) {
            return replyAnswer((m_api.*handler)(req.param("str"), req.peer));
        };
    };

    // Password guesses and sign-ups wait their turn in the front, holding no worker, and
    // hash in a lane of their own.
    Route login = guarded([this](const HttpRequest& req) {
        return replyAnswer(m_api.login(attemptOf(req), req.peer));
    });
    // admit decides when the request may be answered before any handler runs; busy is the answer
    // given in place of the handler's.
    login.costly = true;
    login.admit = [this](HttpRequest& req, TimePoint now) {
        req.routed = ApiHandler::decodeLogin(req.param("str"), req.key);
        // The cast cannot miss, since routed was just given a LoginAttempt; admitLogin sets
        // accountWide on that stored copy, which giveBack later reads.
        return m_throttle.admitLogin(*std::any_cast<LoginAttempt>(&req.routed), now);
    };
    login.release = [this](const HttpRequest& req, TimePoint now) {
        // A request released before admit stored an attempt gives nothing back.
        if (const auto* attempt = std::any_cast<LoginAttempt>(&req.routed))
            m_throttle.giveBack(*attempt, now);
    };
    // Only the guarded answer is kept; the rest of the guarded route is dropped.
    login.busy = guarded([this](const HttpRequest& req) {
                     return replyAnswer(m_api.loginBusy(attemptOf(req), req.peer));
                 }).answer;
    m_router.exact(kLoginRoute, std::move(login));

    Route signUp = guarded([this](const HttpRequest& req) {
        return replyAnswer(m_api.signUp(req.param("str"), req.peer, req.key));
    });
    signUp.costly = true;
    // A sign-up counts against its key alone; there is no account to count it against yet.
    signUp.admit = [this](HttpRequest& req, TimePoint now) {
        return m_throttle.admitSignUp(req.key, now);
    };
    signUp.release = [this](const HttpRequest& req, TimePoint now) {
        m_throttle.giveBackSignUp(req.key, now);
    };
    signUp.busy = guarded([this](const HttpRequest& req) {
                      return replyAnswer(m_api.signUpBusy(req.peer));
                  }).answer;
    m_router.exact(kSignUpRoute, std::move(signUp));

    exact("/api/getp.asp", api(&ApiHandler::retrieve));
    exact("/api/online.asp", api(&ApiHandler::online));

    // Copied once, so the page answers capture a plain bool rather than reading the settings.
    const bool bench = m_settings.bench;
    exact("/form/index.asp", [this, bench](const HttpRequest& req) {
        return pageAnswer(m_pages.start(req.param("str"), req.peer), bench);
    });
    exact("/form/main.asp", [this, bench](const HttpRequest& req) {
        return pageAnswer(m_pages.channel("0", req.peer), bench);
    });
    exact("/form/main_1.asp", [this, bench](const HttpRequest& req) {
        // co reaches the pages as given, except "0", which is answered not found rather than
        // served twice.
        auto co = req.param("co");
        // main_1.asp serves channels 1 to 9; channel 0 has main.asp.
        return pageAnswer(
            co == "0" ? m_pages.notFound(req.path, req.peer) : m_pages.channel(co, req.peer),
            bench);
    });
    exact("/form/article.asp", [this, bench](const HttpRequest& req) {
        return pageAnswer(m_pages.article(req.param("id"), req.peer), bench);
    });
    exact("/form/search.asp", [this, bench](const HttpRequest& req) {
        return pageAnswer(m_pages.search(req.param("kw"), req.param("src")), bench);
    });
    // The script that pages load under script-src 'self'.
    exact("/form/page.js", [](const HttpRequest&) {
        HttpResponse res;
        res.contentType = "text/javascript; charset=utf-8";
        res.body = std::string(PageRenderer::pageScript());
        res.setHeader("X-Content-Type-Options", "nosniff");
        return res;
    });
    // Only the names of the list: the address chooses no path.
    m_router.under(kFilesFolder, guarded([this, bench](const HttpRequest& req) {
                       // The name is the rest of the path: /form/files/a.pdf looks up "a.pdf", and
                       // a name with slashes or dots is looked up as it stands, so it finds
                       // nothing unless listed.
                       auto name =
                           std::string_view(req.path).substr(std::string_view(kFilesFolder).size());
                       const Attachment* file = findAttachment(name);
                       if (file == nullptr)
                           return pageAnswer(m_pages.notFound(req.path, req.peer), bench);
                       HttpResponse res;
                       res.contentType = std::string(file->type);
                       res.body = std::string(file->bytes);
                       res.setHeader("Content-Disposition",
                                     std::string(file->inlineShown ? "inline" : "attachment") +
                                         "; filename=\"" + std::string(file->name) + "\"");
                       res.setHeader("X-Content-Type-Options", "nosniff");
                       return res;
                   }));
    // Without --bench there is no paint route, and /bench/paint gets the not-found page.
    if (bench) {
        exact("/bench/paint",
              [this](const HttpRequest& req) { return BenchProbe::paint(req, m_log); });
    }
    exact("/", [](const HttpRequest&) {
        HttpResponse res;
        res.status = 302;
        res.setHeader("Location", "/form/main.asp");
        return res;
    });
    // An empty 204 keeps favicon requests off the not-found page.
    exact("/favicon.ico", [](const HttpRequest&) { return HttpResponse::bare(204); });
    // Any path no route matched gets the not-found page.
    m_router.otherwise(guarded([this, bench](const HttpRequest& req) {
        return pageAnswer(m_pages.notFound(req.path, req.peer), bench);
    }));
}

int Service::bind(const std::string& host, int port)
{
    return m_server->bindTo(host, port);
}

void Service::serve()
{
    m_server->serve();
}

void Service::stop()
{
    m_server->requestStop();
}

}  // namespace quendrix::service
