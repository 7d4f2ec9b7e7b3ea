// A loopback stand-in of the information service whose answers each test scripts. It
// decrypts what it receives, as the real service does, and encrypts its replies the same way.
#pragma once

#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quendrix::test {

class ScriptedService {
public:
    struct Request {
        std::string api;                  // "login", "reg", "getp", "online", or "page"
        std::string target;               // path and query as received
        std::string cipher;               // the query's value
        std::vector<std::string> fields;  // the decrypted field list (api requests)
        std::string configAtRequest;      // the watched file's content at that moment
    };
    struct Answer {
        int status = 200;
        std::string body;
    };
    using Script = std::function<Answer(const Request&)>;

    ScriptedService();
    ~ScriptedService();
    ScriptedService(const ScriptedService&) = delete;
    ScriptedService& operator=(const ScriptedService&) = delete;

    // "http://127.0.0.1:PORT/", with prefix added after the slash.
    std::string baseUrl(const std::string& prefix = {}) const;

    void script(const std::string& api, Script answer);
    // The file whose content each request records (the client's config.ini).
    void watchConfig(const std::string& path);
    // Runs in the server's thread while a request is answered; the client is blocked then.
    void duringRequest(std::function<void()> probe);

    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& api) const;

    // Reply bodies as the service builds them.
    static std::string loginAccepted(const Request& request);
    static std::string loginRefused(const Request& request, const std::string& message);
    static std::string loginWrongToken(const Request& request);
    static std::string regReply(bool accepted, const std::string& message);
    static std::string getpAnswered(const Request& request, const std::string& message);
    static std::string getpWrongToken(const Request& request);
    static std::string onlineReply(const Request& request, const std::string& word);

private:
    void handle(const std::string& api, const httplib::Request& in, httplib::Response& out);

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, Script> m_scripts;
    std::vector<Request> m_requests;
    std::string m_config;
    std::function<void()> m_probe;
};

}  // namespace quendrix::test
