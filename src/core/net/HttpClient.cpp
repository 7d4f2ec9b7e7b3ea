#include "net/HttpClient.h"

#include <curl/curl.h>
#include <linux/tcp.h>  // tcpi_bytes_received, which glibc's netinet/tcp.h lacks
#include <locale.h>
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
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
using Url = std::unique_ptr<CURLU, UrlDeleter>;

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

std::string urlPart(CURLU* url, CURLUPart part, unsigned int flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK)
        return {};
    std::string result = text;
    curl_free(text);
    return result;
}

Target targetOf(CURLU* parsed)
{
    Target target;
    std::string scheme = urlPart(parsed, CURLUPART_SCHEME);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const std::string host = urlPart(parsed, CURLUPART_HOST);
    if ((scheme != "http" && scheme != "https") || host.empty())
        throw HttpError("HTTP: only http and https URLs with a host are fetched (" + scheme + ":)");
    // The Host field allows ASCII alone; libcurl connects to the same ASCII form. The whole
    // URL is converted first: libcurl 7.88 loses the host's copy when converting the host part
    // alone fails, and not when converting the URL does.
    if (urlPart(parsed, CURLUPART_URL, CURLU_PUNYCODE).empty())
        throw HttpError("HTTP: the host name " + host + " has no ASCII form");
    target.host = urlPart(parsed, CURLUPART_HOST, CURLU_PUNYCODE);
    if (target.host.empty())
        throw HttpError("HTTP: the host name " + host + " has no ASCII form");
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
    Target target = targetOf(parsed.get());
    target.url = url;
    return target;
}

// Location read as a reference to the URL it came with; libcurl sends no fragment.
Target redirectTarget(const std::string& base, const std::string& location)
{
    return parseTarget(resolveReference(base, location));
}

// libcurl reads a host name in the character set of the thread's locale when it converts it
// to ASCII; our URLs are UTF-8 whatever the user's locale is.
class Utf8Names {
public:
    Utf8Names() : m_previous(utf8() != locale_t(0) ? uselocale(utf8()) : locale_t(0)) {}
    ~Utf8Names()
    {
        if (m_previous != locale_t(0))
            uselocale(m_previous);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    static locale_t utf8()
    {
        static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return locale;
    }
    locale_t m_previous;
};

std::string hostFieldOf(const Target& target)
{
    if (target.port.empty() || target.port == "80")
        return target.host;
    return target.host + ":" + target.port;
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
    // The handle's open sockets with the bytes the kernel had received on each at the last
    // look: libcurl hands over no part of a status, header or chunk-size line until it ends.
    std::vector<std::pair<curl_socket_t, std::uint64_t>> sockets;

    void reset()
    {
        body.clear();
        sent = stalled = tooLarge = false;
        lastData = Clock::now();
    }

    void noteSocketBytes()
    {
        for (auto& [fd, received] : sockets) {
            tcp_info info{};
            socklen_t length = sizeof info;
            if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
                length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
                continue;
            if (info.tcpi_bytes_received != received) {
                received = info.tcpi_bytes_received;
                lastData = Clock::now();
            }
        }
    }
};

int onSocketOpened(void* user, curl_socket_t fd, curlsocktype)
{
    static_cast<Exchange*>(user)->sockets.emplace_back(fd, 0);
    return CURL_SOCKOPT_OK;
}

int onSocketClosing(void* user, curl_socket_t fd)
{
    auto& sockets = static_cast<Exchange*>(user)->sockets;
    sockets.erase(std::remove_if(sockets.begin(), sockets.end(),
                                 [fd](const auto& socket) { return socket.first == fd; }),
                  sockets.end());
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

// Called once the connection (and TLS) is up; from here the read time-out counts.
int onConnected(void* user, char*, char*, int, int)
{
    auto* exchange = static_cast<Exchange*>(user);
    exchange->noteSocketBytes();
    exchange->sent = true;
    exchange->lastData = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// A read stalls when no byte arrives on the socket for the read time-out. libcurl's
// low-speed limit would average over a window and also end a slow trickle, which a per-read
// time-out allows.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* exchange = static_cast<Exchange*>(user);
    exchange->noteSocketBytes();
    if (exchange->sent && Clock::now() - exchange->lastData >= exchange->readTimeout) {
        exchange->stalled = true;
        return 1;
    }
    return 0;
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
    const Utf8Names utf8Names;
    Target target = parseTarget(url);

    // Made before the handle: closing its connections at the end calls back into it.
    Exchange exchange;
    exchange.maxBody = m_maxBody;
    exchange.readTimeout = m_readTimeout;
    char detail[CURL_ERROR_SIZE] = "";

    // One handle for the whole call: its cookie engine and connections end with it.
    Easy curl(curl_easy_init());
    if (!curl)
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
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    for (int request = 1;; ++request) {
        const Slist headers = requestHeaders(target);
        curl_easy_setopt(h, CURLOPT_URL, target.url.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        exchange.reset();
        detail[0] = '\0';
        const CURLcode rc = curl_easy_perform(h);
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
    const Utf8Names utf8Names;
    return hostFieldOf(parseTarget(url));
}

}  // namespace quendrix
