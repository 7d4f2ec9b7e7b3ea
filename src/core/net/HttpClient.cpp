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
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "net/UriReference.h"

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

Target parseTarget(const std::string& url)
{
    Url parsed(curl_url());
    if (!parsed)
        throw HttpError("HTTP: out of memory");
    const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS);
    if (rc != CURLUE_OK)
        throw HttpError(std::string("HTTP: not a usable URL: ") + curl_url_strerror(rc));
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
    std::chrono::milliseconds readTimeout{};
    bool sent = false;
    bool stalled = false;
    bool tooLarge = false;
    Clock::time_point lastData;
    // The handle's open sockets. Only the one that carries the request counts for the read
    // time-out: bytes on a connection kept for later (say, to the host a redirect came from)
    // are no answer to this request.
    std::vector<curl_socket_t> sockets;
    curl_socket_t current = CURL_SOCKET_BAD;
    std::uint64_t currentReceived = 0;

    void reset()
    {
        body.clear();
        sent = stalled = tooLarge = false;
        current = CURL_SOCKET_BAD;
        lastData = Clock::now();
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

    // libcurl names the active socket only once its request has ended (7.88, ACTIVESOCKET):
    // the request's own is found by the ends that libcurl reports for it.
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

    // How long the poll may wait before the read time-out is due; zero once it has passed.
    std::optional<std::chrono::milliseconds> timeLeft() const
    {
        if (!sent)
            return std::nullopt;
        const auto left = lastData + readTimeout - Clock::now();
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

// What libcurl hands over came off the socket as well: this still counts where the kernel
// keeps no count of bytes received (before Linux 4.1).
std::size_t onHeader(char*, std::size_t size, std::size_t count, void* user)
{
    static_cast<Exchange*>(user)->lastData = Clock::now();
    return size * count;
}

// Called once the connection (and TLS) is up, new or reused; from here the read time-out
// counts.
int onConnected(void* user, char* peerIp, char* localIp, int peerPort, int localPort)
{
    auto* exchange = static_cast<Exchange*>(user);
    exchange->watch({peerIp, localIp, peerPort, localPort});
    exchange->sent = true;
    exchange->lastData = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// The handle in the multi handle for one request, taken out again however the request ends.
class Attached {
public:
    Attached(CURLM* multi, CURL* easy) : m_multi(multi), m_easy(easy)
    {
        if (curl_multi_add_handle(multi, easy) != CURLM_OK)
            throw HttpError("HTTP: cannot start a transfer");
    }
    ~Attached() { curl_multi_remove_handle(m_multi, m_easy); }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

private:
    CURLM* m_multi;
    CURL* m_easy;
};

// Runs one request. libcurl's own transfer loop looks at a stalled read once a second, which
// would cut a silent peer up to a second late: here the wait for the socket ends when the read
// time-out is due. libcurl's low-speed limit would average over a window and also end a slow
// trickle, which a per-read time-out allows.
CURLcode perform(CURLM* multi, CURL* easy, Exchange& exchange)
{
    constexpr std::chrono::milliseconds kLongestWait{1000};
    const Attached attached(multi, easy);
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            return CURLE_OUT_OF_MEMORY;
        if (running == 0)
            break;
        exchange.noteSocketBytes();
        const std::optional<std::chrono::milliseconds> left = exchange.timeLeft();
        if (left && left->count() == 0) {
            exchange.stalled = true;
            return CURLE_OPERATION_TIMEDOUT;
        }
        // Before the request is sent, libcurl's own timers (the connect time-out) shorten it.
        const std::chrono::milliseconds wait = std::min(left.value_or(kLongestWait), kLongestWait);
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

std::optional<std::string> locationOf(CURL* curl)
{
    curl_header* header = nullptr;
    if (curl_easy_header(curl, "Location", 0, CURLH_HEADER, -1, &header) != CURLHE_OK)
        return std::nullopt;
    // libcurl leaves the line's CR on an empty value.
    std::string value = header->value;
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    value.erase(std::find_if_not(value.rbegin(), value.rend(), blank).base(), value.end());
    value.erase(value.begin(), std::find_if_not(value.begin(), value.end(), blank));
    return value;
}

std::string failureText(CURLcode rc, const Exchange& exchange, const char* detail,
                        const Target& target, std::chrono::milliseconds connectTimeout)
{
    const std::string where = target.origin;
    if (exchange.stalled)
        return "HTTP: no data from " + where + " for " +
               std::to_string(exchange.readTimeout.count()) + " ms";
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

std::string HttpClient::Get(const std::string& url)
{
    globalInit();
    Target target = parseTarget(url);

    // Made before the handles: closing their connections at the end calls back into it.
    Exchange exchange;
    exchange.maxBody = m_maxBody;
    exchange.readTimeout = m_readTimeout;
    char detail[CURL_ERROR_SIZE] = "";

    // One pair of handles for the whole call: the cookie engine and the connections end with
    // it. The easy handle is cleaned up before the multi handle that keeps its connections.
    Multi multi(curl_multi_init());
    Easy curl(curl_easy_init());
    if (!multi || !curl)
        throw HttpError("HTTP: cannot start a transfer");
    CURL* h = curl.get();

    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectTimeout.count()));
    // The time-out covers the name lookup too, but libcurl would still wait for its resolver
    // thread, and a name server that never answers holds that thread for 10 s and more.
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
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
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onConnected);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &exchange);

    for (int request = 1;; ++request) {
        const Slist headers = requestHeaders(target);
        curl_easy_setopt(h, CURLOPT_URL, target.url.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        exchange.reset();
        detail[0] = '\0';
        const CURLcode rc = perform(multi.get(), h, exchange);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
        if (rc != CURLE_OK)
            throw HttpError(failureText(rc, exchange, detail, target, m_connectTimeout));

        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        const std::optional<std::string> location = locationOf(h);
        const bool redirect = (status >= 300 && status <= 399 && status != 304) || location;
        if (!redirect) {
            if (status >= 200 && status <= 299)
                return std::move(exchange.body);
            throw HttpError("HTTP: status " + std::to_string(status) + " from " + target.origin);
        }
        if (request == maxRequests)
            return {};
        if (!location)
            throw HttpError("HTTP: status " + std::to_string(status) + " from " + target.origin +
                            " without a Location");
        target = redirectTarget(target.url, *location);
    }
}

std::string hostField(const std::string& url)
{
    globalInit();
    return hostFieldOf(parseTarget(url));
}

}  // namespace quendrix
