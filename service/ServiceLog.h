// One line per event on a stream (stderr in the program), safe from any request thread.
// Callers pass no password and no cipher text of a credential; the line itself is cut and
// stripped of control characters, so input cannot forge further lines.
#pragma once

#include <mutex>
#include <ostream>
#include <string_view>

namespace quendrix::service {

class ServiceLog {
public:
    explicit ServiceLog(std::ostream& out);

    void line(std::string_view peer, std::string_view what);

private:
    std::ostream& m_out;
    std::mutex m_mutex;
};

}  // namespace quendrix::service
