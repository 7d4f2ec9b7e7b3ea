// Log lines: the time, the peer, and the text made safe for a terminal and one line.
#include "service/ServiceLog.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <string>

namespace quendrix::service {

namespace {

constexpr std::size_t kMaxLine = 400;

std::string timestamp()
{
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

ServiceLog::ServiceLog(Sink sink) : m_sink(std::move(sink)) {}

ServiceLog::Sink ServiceLog::standardError()
{
    return [](const std::string& line) { std::cerr << line << '\n' << std::flush; };
}

std::string ServiceLog::clean(std::string_view text, std::size_t limit)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                                           : lead >= 0xE0 && lead <= 0xEF ? 3
                                           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                          : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && at + length <= text.size();
        for (std::size_t i = 1; valid && i < length; ++i) {
            auto next = static_cast<unsigned char>(text[at + i]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past Unicode's are not UTF-8 either.
        valid = valid && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
                !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
        if (!valid) {
            out += '?';
            ++at;
            continue;
        }
        // Controls, C0 and C1, move a terminal's cursor or start its escapes; the line and
        // paragraph separators break a line for some readers; the directional overrides and
        // isolates make a text read as another.
        bool unsafe = code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 ||
                      code == 0x2029 || (code >= 0x202A && code <= 0x202E) ||
                      (code >= 0x2066 && code <= 0x2069) || code == 0x200E || code == 0x200F ||
                      code == 0x061C;
        if (unsafe)
            out += '?';
        else
            out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

void ServiceLog::line(std::string_view peer, std::string_view what)
{
    std::string text = timestamp() + ' ' + clean(peer.empty() ? "-" : peer, kMaxLine) + ' ' +
                       clean(what, kMaxLine);
    std::lock_guard guard(m_mutex);
    m_sink(text);
}

}  // namespace quendrix::service
