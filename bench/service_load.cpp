// Load on the local service: N clients at once, each with its own account and machine,
// logging in and sending online reports back to back for a fixed time, every request on a
// fresh connection as the client makes it. Reports requests per second and latencies, and
// fails (exit 1) on any error or any session lost on the way.
//
//   service_load [--clients N] [--seconds S] [--reports R] [--port P]
//
// Without --port the service runs in-process on a free loopback port with a temporary
// folder; with it, a running quendrix-service on 127.0.0.1:P is loaded (its accounts
// load01... are made or reused; making them waits out its sign-up throttle the first time).
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ServiceConfig.h"
#include "protocol/UnitAES.h"
#include "protocol/ck.h"
#include "service/Service.h"

namespace {

using namespace quendrix;
using Clock = std::chrono::steady_clock;

struct Settings {
    int clients = 50;
    int seconds = 10;
    int reportsPerLogin = 10;
    int port = 0;
};

struct Tally {
    std::vector<double> loginMs, reportMs;
    long errors = 0;
    std::string firstError;
    bool lostSession = false;
};

std::string join(const std::vector<std::string>& fields, char sep)
{
    std::string list;
    for (std::size_t i = 0; i < fields.size(); ++i)
        list += (i ? std::string(1, sep) : std::string()) + fields[i];
    return list;
}

class LoadClient {
public:
    LoadClient(int port, int index) : m_port(port)
    {
        char name[16];
        std::snprintf(name, sizeof name, "load%02d", index);
        m_user = name;
        char machine[40];
        std::snprintf(machine, sizeof machine, "%032X", 0xB000 + index);
        m_machine = machine;
    }

    // Makes the account, or finds it taken from an earlier run; false without a reply.
    bool signUp()
    {
        return get("api/reg.asp?str=" +
                   encryptText(join({m_user, password, "", m_machine}, '|'), appkey))
            .has_value();
    }

    // True when the login was accepted.
    bool login(Tally& tally)
    {
        std::string token = randstr(10);
        auto start = Clock::now();
        auto body = get("api/login.asp?str=" +
                        encryptText(join({token, m_user, password, m_machine}, '|'), appkey));
        tally.loginMs.push_back(msSince(start));
        if (!body)
            return fail(tally, "login: no reply");
        auto fields = splitstr(decryptText(*body, appkey), "|");
        if (fields.size() < 3 || fields[1] != token || fields[2] != encryptText(loginProof, token))
            return fail(tally, "login of " + m_user + " not accepted");
        return true;
    }

    // True when the report was acknowledged.
    bool report(Tally& tally, bool online = true)
    {
        std::string token = randstr(8);
        auto start = Clock::now();
        auto body =
            get("api/online.asp?str=" +
                encryptText(join({token, online ? "1" : "0", m_user, m_machine}, ','), appkey));
        tally.reportMs.push_back(msSince(start));
        if (!body)
            return fail(tally, "report: no reply");
        if (decryptText(*body, token) != onlineAck) {
            tally.lostSession = true;
            return fail(tally, "report of " + m_user + " not acknowledged");
        }
        return true;
    }

private:
    static constexpr const char* password = "load-pass-1";

    static double msSince(Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    static bool fail(Tally& tally, const std::string& what)
    {
        if (tally.errors++ == 0)
            tally.firstError = what;
        return false;
    }

    std::optional<std::string> get(const std::string& pathAndQuery)
    {
        httplib::Client client("127.0.0.1", m_port);
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        auto result = client.Get(("/" + pathAndQuery).c_str());
        if (!result || result->status != 200)
            return std::nullopt;
        return result->body;
    }

    int m_port;
    std::string m_user, m_machine;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    auto rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(rank, values.size() - 1)];
}

bool parse(int argc, char** argv, Settings& s)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        int value = std::atoi(argv[i + 1]);
        if (name == "--clients")
            s.clients = value;
        else if (name == "--seconds")
            s.seconds = value;
        else if (name == "--reports")
            s.reportsPerLogin = value;
        else if (name == "--port")
            s.port = value;
        else
            return false;
    }
    return argc % 2 == 1 && s.clients > 0 && s.clients < 100 && s.seconds > 0 &&
           s.reportsPerLogin > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!parse(argc, argv, settings)) {
        std::cerr << "usage: service_load [--clients N<100] [--seconds S] [--reports R] "
                     "[--port P]\n";
        return 2;
    }

    std::unique_ptr<service::Service> server;
    std::thread serving;
    std::filesystem::path folder;
    int port = settings.port;
    if (port == 0) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qdx-load-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::cerr << "service_load: no temporary folder\n";
            return 1;
        }
        folder = pattern;
        service::ServiceSettings s;
        s.dataDir = folder;
        s.log = [](const std::string&) {};  // a line per login: not what is measured
        // Every client signs up from the same address, once, before the clock starts.
        s.signUps.allowance = 100;
        server = std::make_unique<service::Service>(s);
        port = server->bind("127.0.0.1", 0);
        serving = std::thread([&server] { server->serve(); });
    }

    std::vector<LoadClient> clients;
    for (int i = 1; i <= settings.clients; ++i)
        clients.emplace_back(port, i);
    for (auto& c : clients) {
        if (!c.signUp()) {
            std::cerr << "service_load: no service on port " << port << "\n";
            return 1;
        }
    }

    std::vector<Tally> tallies(clients.size());
    std::atomic<bool> go{false};
    auto deadline = Clock::now();
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            auto& tally = tallies[i];
            while (Clock::now() < deadline) {
                if (!clients[i].login(tally))
                    continue;
                for (int r = 0; r < settings.reportsPerLogin && Clock::now() < deadline; ++r)
                    clients[i].report(tally);
            }
        });
    }
    auto start = Clock::now();
    deadline = start + std::chrono::seconds(settings.seconds);
    go = true;
    for (auto& t : threads)
        t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    // After the load every session must still be there, and the offline report end it.
    Tally after;
    for (auto& c : clients) {
        c.report(after, true);
        c.report(after, false);
    }

    Tally all;
    for (auto& t : tallies) {
        all.loginMs.insert(all.loginMs.end(), t.loginMs.begin(), t.loginMs.end());
        all.reportMs.insert(all.reportMs.end(), t.reportMs.begin(), t.reportMs.end());
        all.errors += t.errors;
        all.lostSession |= t.lostSession;
        if (all.firstError.empty())
            all.firstError = t.firstError;
    }

    if (server) {
        server->stop();
        serving.join();
        server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    auto requests = all.loginMs.size() + all.reportMs.size();
    std::vector<double> every = all.loginMs;
    every.insert(every.end(), all.reportMs.begin(), all.reportMs.end());
    std::printf("clients %d, %.1f s, %s service\n", settings.clients, elapsed,
                settings.port ? "external" : "in-process");
    std::printf("requests %zu (logins %zu, online reports %zu): %.0f requests/s\n", requests,
                all.loginMs.size(), all.reportMs.size(), static_cast<double>(requests) / elapsed);
    std::printf("| request | p50 ms | p99 ms | max ms |\n|---|---:|---:|---:|\n");
    std::printf("| login | %.1f | %.1f | %.1f |\n", percentile(all.loginMs, 50),
                percentile(all.loginMs, 99), percentile(all.loginMs, 100));
    std::printf("| online report | %.1f | %.1f | %.1f |\n", percentile(all.reportMs, 50),
                percentile(all.reportMs, 99), percentile(all.reportMs, 100));
    std::printf("| all | %.1f | %.1f | %.1f |\n", percentile(every, 50), percentile(every, 99),
                percentile(every, 100));
    std::printf("errors during the load: %ld; after it: %ld; sessions lost: %s\n", all.errors,
                after.errors, all.lostSession || after.lostSession ? "yes" : "none");
    if (!all.firstError.empty() || !after.firstError.empty())
        std::printf("first error: %s\n",
                    (all.firstError.empty() ? after.firstError : all.firstError).c_str());
    return all.errors == 0 && after.errors == 0 ? 0 : 1;
}
