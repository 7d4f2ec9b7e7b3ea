// A loopback web site for the page tests, serving the routes each test gives it.
#pragma once

#include <httplib.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quendrix::test {

// Listens on 127.0.0.1, on a port chosen at run time, or on a given one to come back where a
// stopped site was (port() is 0 when that port could not be had); over TLS when given a
// certificate. Listening before the constructor returns. One request per connection, so that
// stopping never waits out a kept-alive one. Counts the requests of each path and keeps every
// request's target.
class TestSite {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    struct Route {
        std::string pattern;  // httplib's: a regular expression over the path
        Handler handler;
    };

    // A certificate and its key, PEM files.
    struct Tls {
        std::string certificateFile;
        std::string keyFile;
    };

    explicit TestSite(const std::vector<Route>& routes, int port = 0);
    // An https:// site on a port chosen at run time.
    TestSite(const std::vector<Route>& routes, const Tls& tls);
    ~TestSite();
    TestSite(const TestSite&) = delete;
    TestSite& operator=(const TestSite&) = delete;

    int port() const { return m_port; }
    // http://127.0.0.1:port/ (https:// over TLS) and the path after it.
    std::string url(const std::string& path = "/") const;
    // The requests that reached the path, whatever their query.
    int requests(const std::string& path) const;
    std::vector<std::string> targets() const;

private:
    void start(const std::vector<Route>& routes, int port);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    bool m_tls = false;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_requests;
    std::vector<std::string> m_targets;
};

}  // namespace quendrix::test
