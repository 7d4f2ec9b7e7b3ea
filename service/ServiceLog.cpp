#include "service/ServiceLog.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <string>

namespace quendrix::service {

namespace {

constexpr std::size_t maxLine = 400;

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

void ServiceLog::line(std::string_view peer, std::string_view what)
{
    std::string text = timestamp() + ' ' + std::string(peer.empty() ? "-" : peer) + ' ';
    for (char c : what.substr(0, maxLine)) {
        auto byte = static_cast<unsigned char>(c);
        text += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    if (what.size() > maxLine)
        text += "...";
    std::lock_guard guard(m_mutex);
    m_sink(text);
}

}  // namespace quendrix::service
