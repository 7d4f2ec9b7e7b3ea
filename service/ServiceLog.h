// One line per event, handed to a sink (stderr in the program) one at a time, from any
// request thread.
// Callers pass no password and no cipher text of a credential; the line itself is cut and
// stripped of control characters, so input cannot forge further lines.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace quendrix::service {

class ServiceLog {
public:
    // Receives each line without its line break.
    using Sink = std::function<void(const std::string&)>;

    explicit ServiceLog(Sink sink);

    // Writes to stderr.
    static Sink standardError();

    void line(std::string_view peer, std::string_view what);

private:
    Sink m_sink;
    std::mutex m_mutex;
};

}  // namespace quendrix::service
