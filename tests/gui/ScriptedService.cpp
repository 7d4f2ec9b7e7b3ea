// The scripted service's routes, its cipher on both ways and its record of requests.
#include "ScriptedService.h"

#include <fstream>
#include <sstream>

#include "ServiceConfig.h"
#include "protocol/UnitAES.h"
#include "protocol/ck.h"

namespace quendrix::test {

namespace {

std::string readFile(const std::string& path)
{
    // A missing or unreadable file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace

ScriptedService::ScriptedService()
{
    for (const char* api : {"login", "reg", "getp", "online"}) {
        const std::string name = api;
        // The pattern allows any path before /api/, so a base URL with a prefix still reaches the
        // same handler; the escaped dot matches only a literal dot.
        m_server.Get(".*/api/" + name + "\\.asp",
                     [this, name](const httplib::Request& in, httplib::Response& out) {
                         handle(name, in, out);
                     });
    }
    // Any path holding /form/ counts as a page request, and its query is not decrypted.
    m_server.Get(".*/form/.*", [this](const httplib::Request& in, httplib::Response& out) {
        handle("page", in, out);
    });
    // One request per connection: the browser keeps its connections open, and stopping would
    // wait out each one's keep-alive time.
    m_server.set_keep_alive_max_count(1);
    // bind_to_any_port gives -1 when no port can be bound; the wait loop below checks m_port so it
    // doesn't spin then.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // bind_to_any_port has bound the socket already: requests wait in its backlog. Listening
    // before the constructor returns all the same: a stop() that came before the thread's
    // loop began would leave it waiting in accept() for good.
    while (m_port > 0 && !m_server.is_running())
        std::this_thread::yield();
}

ScriptedService::~ScriptedService()
{
    // stop() ends the loop in listen_after_bind, so the join that follows can return.
    m_server.stop();
    m_thread.join();
}

std::string ScriptedService::baseUrl(const std::string& prefix) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + prefix;
}

void ScriptedService::script(const std::string& api, Script answer)
{
    std::lock_guard lock(m_mutex);
    m_scripts[api] = std::move(answer);
}

void ScriptedService::watchConfig(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_config = path;
}

void ScriptedService::duringRequest(std::function<void()> probe)
{
    std::lock_guard lock(m_mutex);
    m_probe = std::move(probe);
}

std::vector<ScriptedService::Request> ScriptedService::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<ScriptedService::Request> ScriptedService::requests(const std::string& api) const
{
    std::vector<Request> result;
    // Copies the record under the lock through requests(), then filters the copy, keeping the
    // order received.
    for (const Request& request : requests()) {
        if (request.api == api)
            result.push_back(request);
    }
    return result;
}

void ScriptedService::handle(const std::string& api, const httplib::Request& in,
                             httplib::Response& out)
{
    Request request;
    request.api = api;
    request.target = in.target;
    // Everything after the first '=' is the cipher: for /api/login.asp?d=AbC it is "AbC"; a target
    // without '=' leaves it empty.
    const auto query = in.target.find('=');
    if (query != std::string::npos)
        request.cipher = in.target.substr(query + 1);
    if (api != "page") {
        try {
            const std::string list = decryptText(request.cipher, appkey);
            // online requests separate their fields with commas, the others with '|'.
            request.fields = splitstr(list, api == "online" ? "," : "|");
        } catch (const std::exception&) {
            // Recorded without fields; the test sees what came.
        }
    }
    Script answer;
    std::function<void()> probe;
    {
        std::lock_guard lock(m_mutex);
        // The config file is read while holding the lock, so the recorded content is the one at
        // the moment this request was recorded.
        if (!m_config.empty())
            request.configAtRequest = readFile(m_config);
        auto found = m_scripts.find(api);
        if (found != m_scripts.end())
            answer = found->second;
        probe = m_probe;
        // The request is recorded before the probe and the script run, so both see it in
        // requests().
        m_requests.push_back(request);
    }
    // The probe runs outside the lock, so it may call requests() or script() without deadlocking
    // on the non-recursive mutex.
    if (probe)
        probe();
    // Unscripted pages get a small default page, and unscripted api requests get a 404.
    if (api == "page" && !answer) {
        out.set_content("<html><body>page</body></html>", "text/html");
        return;
    }
    if (!answer) {
        out.status = 404;
        return;
    }
    const Answer reply = answer(request);
    out.status = reply.status;
    out.set_content(reply.body, "text/html");
}

std::string ScriptedService::loginAccepted(const Request& request)
{
    // The first decrypted field is the client's token; it is echoed back and is also the key of
    // the inner encrypted loginProof.
    const std::string& token = request.fields.at(0);
    return encryptText("1|" + token + "|" + encryptText(loginProof, token) + "|欢迎", appkey);
}

std::string ScriptedService::loginRefused(const Request& request, const std::string& message)
{
    const std::string& token = request.fields.at(0);
    return encryptText("0|" + token + "|N|" + message, appkey);
}

std::string ScriptedService::loginWrongToken(const Request&)
{
    // The reply carries a token the client didn't send.
    return encryptText("1|WRONGTOKEN|x|x", appkey);
}

std::string ScriptedService::regReply(bool accepted, const std::string& message)
{
    // Registration replies carry no token, only 1 or 0 and the message.
    return encryptText(std::string(accepted ? "1" : "0") + "|" + message, appkey);
}

std::string ScriptedService::getpAnswered(const Request& request, const std::string& message)
{
    return encryptText("1|" + request.fields.at(0) + "|x|" + message, appkey);
}

std::string ScriptedService::getpWrongToken(const Request&)
{
    return encryptText("1|WRONGTOKEN|x|x", appkey);
}

std::string ScriptedService::onlineReply(const Request& request, const std::string& word)
{
    // Unlike the other replies, this one is encrypted with the request's first field as key, not
    // with appkey.
    return encryptText(word, request.fields.at(0));
}

}  // namespace quendrix::test
