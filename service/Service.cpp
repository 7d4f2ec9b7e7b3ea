#include "service/Service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <stdexcept>

#include "service/site/ArticleSeed.h"
#include "service/site/Attachments.h"
#include "service/BenchProbe.h"
#include "service/store/Schema.h"

namespace quendrix::service {

namespace {

// Password hashes and telephone numbers live here: the folder and the database's files are
// the owner's alone, also when the folder was made by someone else (a package's state
// folder) or by an older version.
std::filesystem::path prepareFolder(const std::filesystem::path& dir)
{
    namespace fs = std::filesystem;
    if (dir.empty())
        throw std::runtime_error("no data folder given");
    fs::create_directories(dir);
    std::error_code ignored;
    fs::permissions(dir, fs::perms::owner_all, ignored);
    auto file = dir / "service.db";
    // SQLite gives the -wal and -shm files the mode of the database, so it is made first.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
    ::fchmod(fd, 0600);
    ::close(fd);
    for (const char* companion : {"-wal", "-shm"})
        fs::permissions(file.string() + companion, fs::perms::owner_read | fs::perms::owner_write,
                        ignored);
    return file;
}

constexpr const char* loginRoute = "/api/login.asp";
constexpr const char* signUpRoute = "/api/reg.asp";

void sendPage(httplib::Response& res, const Page& page, bool bench)
{
    res.status = page.status;
    res.set_content(bench ? BenchProbe::withScript(page.html) : page.html,
                    "text/html; charset=utf-8");
    res.set_header("Cache-Control", "no-store");
    res.set_header("Content-Security-Policy",
                   bench ? BenchProbe::contentSecurityPolicy()
                         : std::string("default-src 'none'; style-src 'unsafe-inline'; ") +
                               (page.script ? "script-src 'self'; " : "") +
                               "form-action 'self'; "
                               "base-uri 'none'");
    // The start page's address carries the login's cipher text.
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Content-Type-Options", "nosniff");
}

void sendReply(httplib::Response& res, const std::string& cipher)
{
    res.set_content(cipher, "text/plain; charset=us-ascii");
    res.set_header("Cache-Control", "no-store");
}

}  // namespace

Service::Service(ServiceSettings settings)
    : m_settings(std::move(settings)),
      m_log(m_settings.log),
      m_db(prepareFolder(m_settings.dataDir)),
      m_accounts(m_db),
      m_sessions(m_db, m_settings.sessionIdleSeconds),
      m_articles(m_db),
      m_loginFailures(m_settings.loginFailures),
      m_signUps(m_settings.signUps),
      m_api(m_accounts, m_sessions, m_log, m_settings.clock, m_loginFailures, m_signUps),
      m_pages(m_articles, m_sessions, m_log, m_settings.clock),
      m_server(std::make_unique<HttpServer>(m_settings.limits))
{
    auto lock = m_db.lock();
    bool created = Schema::ensure(m_db, [this] {
        m_accounts.createLocked(demoName, demoPassword, demoTelephone, m_settings.clock());
        for (const auto& article : ArticleSeed::articles())
            m_articles.insertLocked(article);
    });
    if (created)
        m_log.line("",
                   "new database in " + m_settings.dataDir.string() + " with account " + demoName);
    lock.unlock();
    routes();
}

Service::~Service()
{
    stop();
}

void Service::routes()
{
    auto& server = *m_server;
    server.set_default_headers({{"Server", "quendrix-service"}});
    // Password guesses and sign-ups wait their turn in the front, holding no worker.
    server.setAdmission(
        [this](const std::string& peer, std::string_view path, HttpServer::TimePoint now) {
            // Matched as the routes below match them, as patterns.
            static const std::regex login(loginRoute), signUp(signUpRoute);
            std::string text(path);
            if (std::regex_match(text, login))
                return m_loginFailures.admit(peer, now);
            if (std::regex_match(text, signUp))
                return m_signUps.admit(peer, now);
            return now;
        });

    auto api = [this](std::string (ApiHandler::*handler)(std::string_view, std::string_view)) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            sendReply(res, (m_api.*handler)(req.get_param_value("str"), req.remote_addr));
        };
    };
    server.Get(loginRoute, api(&ApiHandler::login));
    server.Get(signUpRoute, api(&ApiHandler::signUp));
    server.Get("/api/getp.asp", api(&ApiHandler::retrieve));
    server.Get("/api/online.asp", api(&ApiHandler::online));

    server.Get("/form/index.asp", [this](const httplib::Request& req, httplib::Response& res) {
        sendPage(res, m_pages.start(req.get_param_value("str"), req.remote_addr), m_settings.bench);
    });
    server.Get("/form/main.asp", [this](const httplib::Request& req, httplib::Response& res) {
        sendPage(res, m_pages.channel("0", req.remote_addr), m_settings.bench);
    });
    server.Get("/form/main_1.asp", [this](const httplib::Request& req, httplib::Response& res) {
        auto co = req.get_param_value("co");
        // main_1.asp serves channels 1 to 9; channel 0 has main.asp.
        sendPage(res,
                 co == "0" ? m_pages.notFound(req.path, req.remote_addr)
                           : m_pages.channel(co, req.remote_addr),
                 m_settings.bench);
    });
    server.Get("/form/article.asp", [this](const httplib::Request& req, httplib::Response& res) {
        sendPage(res, m_pages.article(req.get_param_value("id"), req.remote_addr),
                 m_settings.bench);
    });
    server.Get("/form/search.asp", [this](const httplib::Request& req, httplib::Response& res) {
        sendPage(res, m_pages.search(req.get_param_value("kw"), req.get_param_value("src")),
                 m_settings.bench);
    });
    server.Get("/form/page.js", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(PageRenderer::pageScript()), "text/javascript; charset=utf-8");
        res.set_header("X-Content-Type-Options", "nosniff");
    });
    // Only the names of the list: the address chooses no path.
    server.Get("/form/files/([A-Za-z0-9._-]+)",
               [this](const httplib::Request& req, httplib::Response& res) {
                   const Attachment* file = findAttachment(req.matches[1].str());
                   if (file == nullptr) {
                       sendPage(res, m_pages.notFound(req.path, req.remote_addr), m_settings.bench);
                       return;
                   }
                   res.set_content(std::string(file->bytes), std::string(file->type));
                   res.set_header("Content-Disposition",
                                  std::string(file->inlineShown ? "inline" : "attachment") +
                                      "; filename=\"" + std::string(file->name) + "\"");
                   res.set_header("X-Content-Type-Options", "nosniff");
               });
    if (m_settings.bench)
        BenchProbe::install(server, m_log);
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/form/main.asp");
    });
    server.Get("/favicon.ico",
               [](const httplib::Request&, httplib::Response& res) { res.status = 204; });

    server.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty())
            return;
        int status = res.status;
        sendPage(res, m_pages.notFound(req.path, req.remote_addr), m_settings.bench);
        if (status != 404)
            res.status = status;
    });
    server.set_exception_handler(
        [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            m_log.line(req.remote_addr, "internal error at " + req.path + ": " + what);
            res.status = 500;
            res.set_content("服务器内部错误", "text/plain; charset=utf-8");
        });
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
