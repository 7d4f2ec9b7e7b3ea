// How close to its 5 s read time-out the HTTP client cuts a silent peer: a loopback server
// sends part of a reply (or nothing), falls silent, and notes how long after its last byte the
// client hangs up. Each round runs the cases at once; prints the minimum, median and maximum
// of each case and exits 1 when one falls outside 5 s ± 0.2.
//
//   read_limit [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "RawHttpServer.h"
#include "net/HttpClient.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quendrix::test::RawHttpServer;

struct Case {
    const char* name;
    std::string bytes;
};

// Milliseconds from the server's last byte to the client's hanging up; -1 when it did not
// within a minute or the client did not report a stall.
double cutAfter(const std::string& bytes)
{
    std::promise<double> cut;
    RawHttpServer server([&](const std::string&, RawHttpServer::Connection& connection) {
        // Off the beat of a look once a second from the request's start.
        if (!bytes.empty())
            connection.waitForStop(100ms);
        connection.send(bytes);
        const auto last = Clock::now();
        const bool closed = connection.waitForClose(60s);
        cut.set_value(
            closed ? std::chrono::duration<double, std::milli>(Clock::now() - last).count() : -1);
        return false;
    });
    bool stalled = false;
    try {
        quendrix::HttpClient().Get(server.base() + "/");
    } catch (const quendrix::HttpError& error) {
        stalled = std::strstr(error.what(), "no data") != nullptr;
    }
    const double result = cut.get_future().get();
    return stalled ? result : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 10;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));

    const Case cases[] = {
        {"silent after the request", ""},
        {"silent in the status line", "HTTP/1.1 20"},
        {"silent in the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
    };
    std::vector<std::vector<double>> figures(std::size(cases));
    for (int run = 0; run < runs; ++run) {
        std::vector<std::future<double>> round;
        for (const Case& c : cases)
            round.push_back(std::async(std::launch::async, [&c] { return cutAfter(c.bytes); }));
        for (std::size_t i = 0; i < round.size(); ++i)
            figures[i].push_back(round[i].get());
    }

    bool met = true;
    std::printf("| case | runs | min ms | median ms | max ms | within 5000 ± 200 ms |\n");
    std::printf("|---|---:|---:|---:|---:|---|\n");
    for (std::size_t i = 0; i < figures.size(); ++i) {
        std::vector<double>& f = figures[i];
        std::sort(f.begin(), f.end());
        const bool within = f.front() >= 4800 && f.back() <= 5200;
        met = met && within;
        std::printf("| %s | %zu | %.0f | %.0f | %.0f | %s |\n", cases[i].name, f.size(), f.front(),
                    f[f.size() / 2], f.back(), within ? "yes" : "**no**");
    }
    return met ? 0 : 1;
}
