// Parsing quendrix-service's command line, its defaults and its usage text.
#include "service/ServiceOptions.h"

#include <charconv>
#include <cstdlib>

#include "ServiceConfig.h"

namespace quendrix::service {

namespace {

// The port taken when the client's base URL names none.
constexpr int kHttpPort = 80;

std::optional<int> portNumber(std::string_view text)
{
    // from_chars must use up the whole text: "8080x" stops early and "+80" or " 80" fail at once,
    // so all are refused, as are values past 65535; port 0 passes.
    int port = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port < 0 ||
        port > 65535)
        return std::nullopt;
    return port;
}

// HOST:PORT, with [v6 address]:PORT for IPv6.
bool splitAddress(std::string_view text, std::string& host, int& port)
{
    // Splitting at the last colon lets a bracketed IPv6 host keep its colons: "[::1]:8080" gives
    // host "::1" and port 8080, while "::1:8080" is refused because its host part holds a colon.
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    auto hostPart = text.substr(0, colon);
    if (hostPart.front() == '[') {
        // The brackets must enclose at least one character: "[]:80" is refused.
        if (hostPart.size() < 3 || hostPart.back() != ']')
            return false;
        hostPart = hostPart.substr(1, hostPart.size() - 2);
    } else if (hostPart.find(':') != std::string_view::npos) {
        return false;
    }
    auto number = portNumber(text.substr(colon + 1));
    if (!number)
        return false;
    host = hostPart;
    port = *number;
    return true;
}

// The address in the client's default base URL, so that both agree out of the box.
void defaultAddress(std::string& host, int& port)
{
    std::string_view url = kDefaultWeburl;
    constexpr std::string_view kScheme = "http://";
    host = "127.0.0.1";
    port = kHttpPort;
    if (url.substr(0, kScheme.size()) != kScheme)
        return;
    url.remove_prefix(kScheme.size());
    auto authority = url.substr(0, url.find('/'));
    // splitAddress sets nothing when it fails, so an authority without a valid port, such as
    // "localhost", becomes the host and keeps port 80.
    if (!splitAddress(authority, host, port) && !authority.empty())
        host = authority;
}

std::filesystem::path defaultDataDir()
{
    // XDG_DATA_HOME counts only when it is an absolute path; otherwise HOME is used, and without
    // either a folder relative to the working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "quendrix-service";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/quendrix-service";
    return "quendrix-service-data";
}

}  // namespace

std::optional<ServiceOptions> ServiceOptionParser::parse(const std::vector<std::string>& args,
                                                         std::string& error)
{
    ServiceOptions options;
    defaultAddress(options.host, options.port);
    options.dataDir = defaultDataDir();
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // "--name=value" is split at the first '=', so "--data=a=b" gives the folder "a=b"; a
        // value given this way is used even when empty.
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        auto takeValue = [&]() -> std::optional<std::string> {
            if (value)
                return value;
            // The next argument is taken whatever it looks like: "--data --bench" makes the folder
            // "--bench".
            if (i + 1 < args.size())
                return args[++i];
            error = name + " needs a value";
            return std::nullopt;
        };
        // --help only sets a flag and parsing goes on, so a later unknown option still fails.
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--bench") {
            options.bench = true;
        } else if (name == "--listen") {
            auto text = takeValue();
            if (!text)
                return std::nullopt;
            if (!splitAddress(*text, options.host, options.port)) {
                error = "--listen wants HOST:PORT, not '" + *text + "'";
                return std::nullopt;
            }
        } else if (name == "--data") {
            auto text = takeValue();
            if (!text)
                return std::nullopt;
            if (text->empty()) {
                error = "--data wants a folder";
                return std::nullopt;
            }
            options.dataDir = *text;
        } else {
            // The message quotes the argument as given, so "--port=80" is named whole, not as
            // "--port".
            error = "unknown option '" + args[i] + "'";
            return std::nullopt;
        }
    }
    // An option given twice keeps its last value, since each one overwrites the field.
    return options;
}

std::string ServiceOptionParser::usage()
{
    return "Usage: quendrix-service [--listen HOST:PORT] [--data DIR] [--bench]\n"
           "\n"
           "The local stand-in of the Quendrix information service: answers the client's\n"
           "login, sign-up, password retrieval and online reports and serves its pages.\n"
           "\n"
           "  --listen HOST:PORT  address to serve (default: that of the client's built-in\n"
           "                      base URL); port 0 takes a free port\n"
           "  --data DIR          folder of the database, created when missing (default:\n"
           "                      $XDG_DATA_HOME/quendrix-service)\n"
           "  --bench             for the benchmarks: log every request with its time in\n"
           "                      microseconds, and let every page report its paint times\n"
           "                      to /bench/paint, which logs them\n"
           "  --help              this text\n"
           "\n"
           "Prints \"listening on HOST:PORT\" once it serves. Log lines go to stderr.\n"
           "A new database holds the account demo / demo1234.\n";
}

}  // namespace quendrix::service
