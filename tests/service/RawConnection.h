// A TCP connection to the service made by hand from a loopback address of the test's choice,
// so that a test can send what no HTTP client would, and stand for a peer of its own.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix::service {

// A TCP socket bound to `from` and connected to 127.0.0.1:port, owned by `owner` as for
// RawConnection; -1 when either fails.
int connectFrom(const std::string& from, int port, int owner = -1);

class RawConnection {
public:
    // from: a loopback address such as 127.0.0.2; owner: the uid the socket belongs to, so
    // that it stands for another local user (root only), or -1 for the test's own. Throws
    // when the connection fails.
    RawConnection(const std::string& from, int port, int owner = -1);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False once the service no longer takes what is sent.
    bool send(std::string_view bytes);
    // What the service sent up to its close; nullopt if it did not close within the limit.
    std::optional<std::string> readUntilClosed(std::chrono::milliseconds limit);
    // Whether the service has sent or closed anything by now.
    bool heardFrom();

private:
    int m_fd = -1;
};

// A GET over a RawConnection: the answer's status line and body, with the time it took.
struct RawAnswer {
    std::string statusLine;
    std::string body;
    std::chrono::milliseconds took{};
};
RawAnswer rawGet(const std::string& from, int port, const std::string& pathAndQuery,
                 int owner = -1);

// The middle of several answers' times: a fault that holds a request holds every round, while
// a busy machine may stall any one of them.
std::chrono::milliseconds median(std::vector<std::chrono::milliseconds> times);

// Uids of other local users for the tests that need them; they need root to act as them.
inline constexpr int kOtherUser = 61001;
inline constexpr int kThirdUser = 61002;
bool canActAsOtherUsers();

}  // namespace quendrix::service
