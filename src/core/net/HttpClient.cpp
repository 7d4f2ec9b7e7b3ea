// One GET over libcurl: the request head, redirects, time limits, the proxy and TLS checks.
#include "net/HttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <idn2.h>
#include <linux/tcp.h>  // tcpi_bytes_received, which glibc's netinet/tcp.h lacks
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "net/ProxyRoute.h"
#include "net/UriReference.h"

// Names newer than the headers of the oldest release the client is built on (Debian 11's
// 7.74), with the values libcurl gives them: the program asks for them wherever it runs.
#if LIBCURL_VERSION_NUM < 0x075000
extern "C" const char* curl_url_strerror(CURLUcode code);
#endif
#if LIBCURL_VERSION_NUM < 0x075500
#define CURLOPT_PROTOCOLS_STR static_cast<CURLoption>(CURLOPTTYPE_OBJECTPOINT + 318)
#endif
#if LIBCURL_VERSION_NUM < 0x075700
#define CURLOPT_QUICK_EXIT static_cast<CURLoption>(CURLOPTTYPE_LONG + 322)
#endif

namespace quendrix {

namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
using Url = std::unique_ptr<CURLU, UrlDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What a request needs of its URL. The path and query stay out of messages: they carry the
// encrypted credentials.
struct Target {
    std::string url;
    std::string host;
    std::string port;  // as the URL names it, empty when it names none
    std::string origin;
};

std::string urlPart(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK)
        return {};
    std::string result = text;
    curl_free(text);
    return result;
}

// The host's ASCII form by the rules libcurl applies itself: UTS #46 non-transitional, then
// transitional for names that only IDNA 2003 allowed. libcurl would read the name in the
// character set of the user's locale; our URLs are UTF-8 whatever that is.
std::optional<std::string> asciiHost(const std::string& host)
{
    if (std::all_of(host.begin(), host.end(), [](unsigned char c) { return c < 0x80; }))
        return host;
    for (const int flags : {IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL, int(IDN2_TRANSITIONAL)}) {
        std::uint8_t* ascii = nullptr;
        if (idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(host.c_str()), &ascii, flags) ==
            IDN2_OK) {
            std::string result(reinterpret_cast<const char*>(ascii));
            idn2_free(ascii);
            return result;
        }
    }
    return std::nullopt;
}

Target targetOf(CURLU* parsed, const std::string& url)
{
    Target target;
    std::string scheme = urlPart(parsed, CURLUPART_SCHEME);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const std::string host = urlPart(parsed, CURLUPART_HOST);
    if ((scheme != "http" && scheme != "https") || host.empty())
        throw HttpError("HTTP: only http and https URLs with a host are fetched (" + scheme + ":)");
    // The Host field allows ASCII alone, and libcurl is handed the same form to connect to.
    const std::optional<std::string> ascii = asciiHost(host);
    const std::string refused = "HTTP: the host name " + host + " has no ASCII form";
    if (!ascii)
        throw HttpError(refused);
    target.url = url;
    if (*ascii != host) {
        if (curl_url_set(parsed, CURLUPART_HOST, ascii->c_str(), 0) != CURLUE_OK)
            throw HttpError(refused);
        target.url = urlPart(parsed, CURLUPART_URL);
        if (target.url.empty())
            throw HttpError(refused);
    }
    target.host = *ascii;
    target.port = urlPart(parsed, CURLUPART_PORT);
    target.origin = scheme + "://" + target.host + (target.port.empty() ? "" : ":" + target.port);
    return target;
}

// curl_url_strerror came with 7.80.
std::string urlErrorText(CURLUcode rc)
{
    const char* text = curl_url_strerror(rc);
    return text != nullptr ? text : "URL error " + std::to_string(int(rc));
}

Target parseTarget(const std::string& url)
{
    Url parsed(curl_url());
    if (!parsed)
        throw HttpError("HTTP: out of memory");
    const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS);
    if (rc != CURLUE_OK)
        throw HttpError("HTTP: not a usable URL: " + urlErrorText(rc));
    return targetOf(parsed.get(), url);
}

// Location read as a reference to the URL it came with; libcurl sends no fragment.
Target redirectTarget(const std::string& base, const std::string& location)
{
    return parseTarget(resolveReference(base, location));
}

std::string hostFieldOf(const Target& target)
{
    if (target.port.empty() || target.port == "80")
        return target.host;
    return target.host + ":" + target.port;
}

// Where a socket's ends are, as libcurl names them.
struct Ends {
    std::string peerIp, localIp;
    int peerPort = 0, localPort = 0;
    bool operator==(const Ends&) const = default;
};

bool addressOf(const sockaddr_storage& address, std::string& ip, int& port)
{
    char text[INET6_ADDRSTRLEN] = "";
    const void* raw = nullptr;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        raw = &v4.sin_addr;
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        raw = &v6.sin6_addr;
        port = ntohs(v6.sin6_port);
    } else {
        return false;
    }
    if (!inet_ntop(address.ss_family, raw, text, sizeof text))
        return false;
    ip = text;
    return true;
}

std::optional<Ends> endsOf(curl_socket_t fd)
{
    sockaddr_storage peer{}, local{};
    socklen_t peerLength = sizeof peer, localLength = sizeof local;
    Ends ends;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        !addressOf(peer, ends.peerIp, ends.peerPort) ||
        !addressOf(local, ends.localIp, ends.localPort))
        return std::nullopt;
    return ends;
}

// Bytes the kernel has received on a socket, status and header lines not yet whole included.
std::optional<std::uint64_t> bytesReceived(curl_socket_t fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return std::nullopt;
    return info.tcpi_bytes_received;
}

// State of one request, shared with libcurl's callbacks.
struct Exchange {
    std::string body;
    std::size_t maxBody = 0;
    std::chrono::milliseconds connectTimeout{};
    std::chrono::milliseconds readTimeout{};
    Clock::time_point started;
    bool sent = false;
    bool stalled = false;
    bool tooLarge = false;
    std::size_t headBytes = 0;
    bool headTooLarge = false;
    Clock::time_point lastData;
    // The first Location of the response whose head is being read or was read last; the heads
    // of a proxy's CONNECT reply and of interim 1xx replies come before and are replaced.
    std::optional<std::string> location;
    bool inHead = false;
    // The handle's open sockets. Only the one that carries the request counts for the read
    // time-out: bytes on a connection kept for later (say, to the host a redirect came from)
    // are no answer to this request.
    std::vector<curl_socket_t> sockets;
    curl_socket_t current = CURL_SOCKET_BAD;
    std::uint64_t currentReceived = 0;

    void reset()
    {
        body.clear();
        location.reset();
        sent = stalled = tooLarge = headTooLarge = inHead = false;
        headBytes = 0;
        current = CURL_SOCKET_BAD;
        started = lastData = Clock::now();
    }

    // libcurl keeps no part of a status, header or chunk-size line from us until it ends: the
    // socket's own count tells that bytes came.
    void noteSocketBytes()
    {
        if (current == CURL_SOCKET_BAD)
            return;
        const std::optional<std::uint64_t> received = bytesReceived(current);
        if (received && *received != currentReceived) {
            currentReceived = *received;
            lastData = Clock::now();
        }
    }

    // libcurl names the active socket only once its request has ended (ACTIVESOCKET): the
    // request's own is found by the ends that libcurl reports for it.
    void watch(const Ends& ends)
    {
        current = CURL_SOCKET_BAD;
        for (const curl_socket_t fd : sockets)
            if (endsOf(fd) == ends) {
                current = fd;
                currentReceived = bytesReceived(fd).value_or(0);
                return;
            }
    }

    // How long the poll may wait before the time-out of the request's phase is due: the
    // connect time-out until the request goes out, the read time-out after; zero once it has
    // passed. libcurl keeps the connect time-out too, but where it has no QUICK_EXIT (before
    // 7.87) its own ending it waits for a name lookup still running.
    std::chrono::milliseconds timeLeft() const
    {
        const auto due = sent ? lastData + readTimeout : started + connectTimeout;
        const auto left = due - Clock::now();
        if (left <= Clock::duration::zero())
            return std::chrono::milliseconds::zero();
        return std::chrono::ceil<std::chrono::milliseconds>(left);
    }
};

int onSocketOpened(void* user, curl_socket_t fd, curlsocktype)
{
    static_cast<Exchange*>(user)->sockets.push_back(fd);
    return CURL_SOCKOPT_OK;
}

int onSocketClosing(void* user, curl_socket_t fd)
{
    auto* exchange = static_cast<Exchange*>(user);
    auto& sockets = exchange->sockets;
    sockets.erase(std::remove(sockets.begin(), sockets.end(), fd), sockets.end());
    if (exchange->current == fd)
        exchange->current = CURL_SOCKET_BAD;
    return ::close(fd);
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    exchange->lastData = Clock::now();
    if (exchange->body.size() + bytes > exchange->maxBody) {
        exchange->tooLarge = true;
        return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    exchange->body.append(data, bytes);
    return bytes;
}

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

std::string trimmed(std::string value)
{
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    value.erase(std::find_if_not(value.rbegin(), value.rend(), blank).base(), value.end());
    value.erase(value.begin(), std::find_if_not(value.begin(), value.end(), blank));
    return value;
}

// Each line of each response head, one at a time. What libcurl hands over came off the socket
// as well: this still counts where the kernel keeps no count of bytes received (before Linux
// 4.1). The Location is read here on every libcurl; curl_easy_header came only with 7.84.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    exchange->lastData = Clock::now();
    exchange->headBytes += bytes;
    if (exchange->headBytes > HttpClient::kMaxHead) {
        exchange->headTooLarge = true;
        return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    const std::string line(data, bytes);
    if (startsWithNoCase(line, "HTTP/")) {
        exchange->inHead = true;
        exchange->location.reset();
    } else if (line == "\r\n" || line == "\n") {
        exchange->inHead = false;
    } else if (exchange->inHead && !exchange->location && startsWithNoCase(line, "Location:")) {
        exchange->location = trimmed(line.substr(std::strlen("Location:")));
    }
    return bytes;
}

// Once the request's head has gone out on its connection (new or reused, after a proxy's
// tunnel is up) the read time-out counts. libcurl tells this to its debug callback on every
// version; its PREREQFUNCTION, which would say it directly, came only with 7.80.
int onDebug(CURL* curl, curl_infotype type, char*, std::size_t, void* user)
{
    if (type != CURLINFO_HEADER_OUT)
        return 0;
    auto* exchange = static_cast<Exchange*>(user);
    char* peerIp = nullptr;
    char* localIp = nullptr;
    long peerPort = 0, localPort = 0;
    if (curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &peerIp) == CURLE_OK &&
        curl_easy_getinfo(curl, CURLINFO_LOCAL_IP, &localIp) == CURLE_OK &&
        curl_easy_getinfo(curl, CURLINFO_PRIMARY_PORT, &peerPort) == CURLE_OK &&
        curl_easy_getinfo(curl, CURLINFO_LOCAL_PORT, &localPort) == CURLE_OK && peerIp &&
        localIp)
        exchange->watch({peerIp, localIp, int(peerPort), int(localPort)});
    exchange->sent = true;
    exchange->lastData = Clock::now();
    return 0;
}

// Runs one request. libcurl's own transfer loop looks at a stalled read once a second, which
// would cut a silent peer up to a second late: here the wait for the socket ends when the read
// time-out is due. libcurl's low-speed limit would average over a window and also end a slow
// trickle, which a per-read time-out allows.
CURLcode perform(CURLM* multi, CURL* easy, Exchange& exchange)
{
    constexpr std::chrono::milliseconds kLongestWait{1000};
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            return CURLE_OUT_OF_MEMORY;
        if (running == 0)
            break;
        exchange.noteSocketBytes();
        const std::chrono::milliseconds left = exchange.timeLeft();
        if (left.count() == 0) {
            exchange.stalled = exchange.sent;
            return CURLE_OPERATION_TIMEDOUT;
        }
        const std::chrono::milliseconds wait = std::min(left, kLongestWait);
        if (curl_multi_poll(multi, nullptr, 0, int(wait.count()), nullptr) != CURLM_OK)
            return CURLE_OUT_OF_MEMORY;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            return message->data.result;
    return CURLE_FAILED_INIT;
}

Slist requestHeaders(const Target& target)
{
    // libcurl puts Host first and adds nothing else to a GET once Accept is ours.
    const std::string fields[] = {
        "Content-Type: text/html",
        "Host: " + hostFieldOf(target),
        "Accept: text/html, */*",
        "User-Agent: Mozilla/3.0 (compatible; Indy Library)",
    };
    Slist list;
    for (const std::string& field : fields) {
        curl_slist* longer = curl_slist_append(list.get(), field.c_str());
        if (!longer)
            throw HttpError("HTTP: out of memory");
        list.release();
        list.reset(longer);
    }
    return list;
}

std::string failureText(CURLcode rc, const Exchange& exchange, const char* detail,
                        const Target& target, std::chrono::milliseconds connectTimeout)
{
    const std::string where = target.origin;
    if (exchange.stalled)
        return "HTTP: no data from " + where + " for " +
               std::to_string(exchange.readTimeout.count()) + " ms";
    if (exchange.headTooLarge)
        return "HTTP: reply head from " + where + " is larger than " +
               std::to_string(HttpClient::kMaxHead) + " bytes";
    if (exchange.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        return "HTTP: reply from " + where + " is larger than " + std::to_string(exchange.maxBody) +
               " bytes";
    std::string text = *detail ? detail : curl_easy_strerror(rc);
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "HTTP: cannot resolve " + target.host + ": " + text;
        case CURLE_COULDNT_CONNECT:
            return "HTTP: cannot connect to " + where + ": " + text;
        case CURLE_OPERATION_TIMEDOUT:
            return "HTTP: no connection to " + where + " within " +
                   std::to_string(connectTimeout.count()) + " ms";
        default:
            return "HTTP: request to " + where + " failed: " + text;
    }
}

}  // namespace

HttpClient::HttpClient(std::chrono::milliseconds connectTimeout,
                       std::chrono::milliseconds readTimeout, std::size_t maxBody)
    : m_connectTimeout(connectTimeout), m_readTimeout(readTimeout), m_maxBody(maxBody)
{
}

namespace {

// One call's handles and the state their callbacks share. The easy handle is cleaned up before
// the multi handle that keeps its connections, and closing those calls back into the exchange.
struct Transfer {
    Exchange exchange;
    char detail[CURL_ERROR_SIZE] = "";
    Multi multi{curl_multi_init()};
    Easy easy{curl_easy_init()};
    bool attached = false;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() { detach(); }

    void attach()
    {
        if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK)
            throw HttpError("HTTP: cannot start a transfer");
        attached = true;
    }
    // Taking the handle out waits for a name lookup still running, unless QUICK_EXIT is on.
    void detach()
    {
        if (attached)
            curl_multi_remove_handle(multi.get(), easy.get());
        attached = false;
    }
};

// Before 7.87 (QUICK_EXIT) taking the handle out or cleaning up waits for a name lookup still
// running, which a name server that never answers holds for 10 s and more: the call's failure
// is not made to wait for it.
void cleanUpAside(std::unique_ptr<Transfer> transfer)
{
    std::thread([transfer = std::move(transfer)] {}).detach();
}

// Before 7.85 (PROTOCOLS_STR) the same is said as a bit mask, which later headers mark as
// deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void allowHttpOnlyBefore785(CURL* h)
{
    curl_easy_setopt(h, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
}
#pragma GCC diagnostic pop

std::string throughProxy(const ProxyRoute& route)
{
    return route.shown.empty() ? "" : " (through the proxy " + route.shown + ")";
}

}  // namespace

std::string HttpClient::Get(const std::string& url)
{
    globalInit();
    Target target = parseTarget(url);

    // One pair of handles for the whole call: the cookie engine and the connections end with it.
    auto transfer = std::make_unique<Transfer>();
    Exchange& exchange = transfer->exchange;
    exchange.maxBody = m_maxBody;
    exchange.connectTimeout = m_connectTimeout;
    exchange.readTimeout = m_readTimeout;
    if (!transfer->multi || !transfer->easy)
        throw HttpError("HTTP: cannot start a transfer");
    CURL* h = transfer->easy.get();
    char* detail = transfer->detail;

    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    // The proxy is the one GLib's resolver names, per URL: libcurl's own reading of the
    // environment (its no_proxy included) stays out.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    if (curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK)
        allowHttpOnlyBefore785(h);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    // The time-out covers the name lookup too, but libcurl would still wait for its resolver
    // thread, and a name server that never answers holds that thread for 10 s and more.
    const bool quickExit = curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK;
    // Without QUICK_EXIT, the wait in perform() ends the request first, and libcurl's own
    // limit stays behind it as a backstop.
    constexpr std::chrono::milliseconds kBackstop{1000};
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     long((m_connectTimeout + (quickExit ? std::chrono::milliseconds{0} : kBackstop))
                              .count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_maxBody));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caBundle.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, m_caBundle.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, onSocketOpened);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, onSocketClosing);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, &exchange);
    // The debug callback is called only with VERBOSE on; it then takes libcurl's text too,
    // which goes nowhere.
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);

    ProxyRoute route;
    try {
        for (int request = 1;; ++request) {
            // The origin is all a route depends on (no_proxy and ignore-hosts name hosts), and
            // the path and query stay with us: they carry the credentials, and a path libcurl
            // sends as it stands may be no URI that GLib accepts.
            route = proxyRouteFor(target.origin + "/");
            curl_easy_setopt(h, CURLOPT_PROXY, route.curlProxy.c_str());
            const Slist headers = requestHeaders(target);
            curl_easy_setopt(h, CURLOPT_URL, target.url.c_str());
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
            exchange.reset();
            detail[0] = '\0';
            transfer->attach();
            const CURLcode rc = perform(transfer->multi.get(), h, exchange);
            if (rc == CURLE_OK || quickExit)
                transfer->detach();
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
            if (rc != CURLE_OK) {
                long proxyStatus = 0;
                curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
                if (proxyStatus == 407)
                    throw HttpError("HTTP: the proxy " + route.shown + " asks for a password",
                                    route.shown);
                throw HttpError(
                    failureText(rc, exchange, detail, target, m_connectTimeout) +
                        throughProxy(route),
                    route.shown);
            }

            long status = 0;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            if (status == 407 && !route.shown.empty())
                throw HttpError("HTTP: the proxy " + route.shown + " asks for a password",
                                route.shown);
            const std::optional<std::string> location = exchange.location;
            const bool redirect = (status >= 300 && status <= 399 && status != 304) || location;
            if (!redirect) {
                if (status >= 200 && status <= 299)
                    return std::move(exchange.body);
                throw HttpError("HTTP: status " + std::to_string(status) + " from " +
                                    target.origin + throughProxy(route),
                                route.shown);
            }
            if (request == kMaxRequests)
                return {};
            if (!location)
                throw HttpError("HTTP: status " + std::to_string(status) + " from " +
                                target.origin + " without a Location");
            target = redirectTarget(target.url, *location);
        }
    } catch (const HttpError&) {
        if (!quickExit)
            cleanUpAside(std::move(transfer));
        throw;
    }
}

std::string hostField(const std::string& url)
{
    globalInit();
    return hostFieldOf(parseTarget(url));
}

}  // namespace quendrix
