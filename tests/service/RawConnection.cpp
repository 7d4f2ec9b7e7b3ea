// Hand-made TCP connections to the service from a chosen loopback address and user.
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace quendrix::service {

int connectFrom(const std::string& from, int port, int owner)
{
    // A socket belongs to the file-system user of the thread that makes it, and setfsuid
    // changes that of the calling thread alone.
    if (owner >= 0)
        ::setfsuid(static_cast<uid_t>(owner));
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (owner >= 0)
        ::setfsuid(::geteuid());
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

RawConnection::RawConnection(const std::string& from, int port, int owner)
    : m_fd(connectFrom(from, port, owner))
{
    if (m_fd < 0)
        throw std::runtime_error("cannot connect from " + from);
}

RawConnection::~RawConnection()
{
    ::close(m_fd);
}

bool RawConnection::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        auto n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> RawConnection::readUntilClosed(std::chrono::milliseconds limit)
{
    std::string received;
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char buffer[4096];
        auto n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return received;
        received.append(buffer, static_cast<std::size_t>(n));
    }
}

bool RawConnection::heardFrom()
{
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

RawAnswer rawGet(const std::string& from, int port, const std::string& pathAndQuery, int owner)
{
    auto start = std::chrono::steady_clock::now();
    RawConnection connection(from, port, owner);
    connection.send("GET /" + pathAndQuery + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    auto reply = connection.readUntilClosed(std::chrono::seconds(30));
    RawAnswer answer;
    answer.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (!reply)
        return answer;
    answer.statusLine = reply->substr(0, reply->find("\r\n"));
    auto bodyAt = reply->find("\r\n\r\n");
    if (bodyAt != std::string::npos)
        answer.body = reply->substr(bodyAt + 4);
    return answer;
}

std::chrono::milliseconds median(std::vector<std::chrono::milliseconds> times)
{
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

bool canActAsOtherUsers()
{
    return ::geteuid() == 0;
}

}  // namespace quendrix::service
