#include "service/Service.h"

#include <sys/socket.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "service/ArticleSeed.h"
#include "service/BenchProbe.h"
#include "service/Schema.h"

namespace quendrix::service {

namespace {

// Browsers hold idle connections open; enough workers that they never starve the client.
constexpr std::size_t workerThreads = 32;
constexpr int listenBacklog = 128;

std::filesystem::path prepareFolder(const std::filesystem::path& dir)
{
    if (dir.empty())
        throw std::runtime_error("no data folder given");
    if (!std::filesystem::exists(dir)) {
        std::filesystem::create_directories(dir);
        // Password hashes live here.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    }
    return dir / "service.db";
}

void sendPage(httplib::Response& res, const Page& page, bool bench)
{
    res.status = page.status;
    res.set_content(bench ? BenchProbe::withScript(page.html) : page.html,
                    "text/html; charset=utf-8");
    res.set_header("Cache-Control", "no-store");
    res.set_header("Content-Security-Policy",
                   bench ? BenchProbe::contentSecurityPolicy()
                         : "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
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
      m_api(m_accounts, m_sessions, m_log, m_settings.clock),
      m_pages(m_articles, m_sessions, m_log, m_settings.clock),
      m_server(std::make_unique<HttpServer>())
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
    server.new_task_queue = [] { return new httplib::ThreadPool(workerThreads); };
    server.set_default_headers({{"Server", "quendrix-service"}});
    // httplib's default adds SO_REUSEPORT, with which a second service on the same port
    // would silently share the connections (and split the sessions) with the first.
    server.set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    auto api = [this](std::string (ApiHandler::*handler)(std::string_view, std::string_view)) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            sendReply(res, (m_api.*handler)(req.get_param_value("str"), req.remote_addr));
        };
    };
    server.Get("/api/login.asp", api(&ApiHandler::login));
    server.Get("/api/reg.asp", api(&ApiHandler::signUp));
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
    bool bound = false;
    if (port == 0) {
        port = m_server->bind_to_any_port(host);
        bound = port > 0;
    } else {
        bound = m_server->bind_to_port(host, port);
    }
    if (!bound)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    m_server->widenBacklog(listenBacklog);
    return port;
}

void Service::serve()
{
    m_serving = true;
    m_server->listen_after_bind();
    m_serving = false;
}

void Service::stop()
{
    // The server only stops once it runs; serve() may have been called a moment ago.
    using namespace std::chrono_literals;
    for (int i = 0; i < 500 && m_serving && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(10ms);
    m_server->stop();
}

}  // namespace quendrix::service
