// One line per event, handed to a sink (stderr in the program) one at a time, from any
// request thread.
// Callers pass no password and no cipher text of a credential; the line itself is cut and
// cleaned of controls, separators, directional overrides and invalid UTF-8, so that input
// can neither forge further lines nor disguise one on a terminal.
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

    // The text with every C0 and C1 control, DEL, U+2028, U+2029, directional mark, override
    // and isolate and every byte that is not UTF-8 replaced by "?", cut after about limit
    // bytes (at a character's end, then "...").
    static std::string clean(std::string_view text, std::size_t limit);

private:
    Sink m_sink;
    std::mutex m_mutex;
};

}  // namespace quendrix::service
