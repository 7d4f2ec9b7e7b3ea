// A loopback HTTP server that hands each request's raw head to a script, which writes the
// response bytes itself: the tests see exactly what the client sends and control exactly
// what it receives.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quendrix::test {

class RawHttpServer {
public:
    class Connection {
    public:
        // Writes all bytes; false once the client has gone.
        bool send(const std::string& bytes);
        // Waits up to the limit or until the server stops; true when the server stops.
        bool waitForStop(std::chrono::milliseconds limit);
        // Waits, reading and dropping what comes, until the client closes the connection (true)
        // or the limit passes or the server stops (false).
        bool waitForClose(std::chrono::milliseconds limit);

    private:
        friend class RawHttpServer;
        Connection(int fd, RawHttpServer& server) : m_fd(fd), m_server(server) {}
        int m_fd;
        RawHttpServer& m_server;
    };

    // The script answers one request; it returns false to close the connection after it.
    using Script = std::function<bool(const std::string& head, Connection& connection)>;

    enum class Loopback { ipv4, ipv6 };

    explicit RawHttpServer(Script script, Loopback loopback = Loopback::ipv4);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:port" or "http://[::1]:port".
    std::string base() const { return "http://" + m_host + ":" + std::to_string(m_port); }
    // Heads of the requests served so far, in order.
    std::vector<std::string> heads() const;

private:
    void run();
    void serve(int fd);

    Script m_script;
    int m_listener = -1;
    int m_port = 0;
    std::string m_host;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    std::vector<std::string> m_heads;
    std::thread m_thread;
};

// The path and query of a request head ("GET /a?b HTTP/1.1" gives "/a?b").
std::string targetOf(const std::string& head);
// The value of a header field in a request head, or "" when the field is absent.
std::string fieldOf(const std::string& head, const std::string& name);

}  // namespace quendrix::test
