// The HTTP library's view of one connection whose request head has already been read: reads
// come from that head, writes go to the socket, and the whole answer must be taken within
// the write time-out from its first byte, so that a client that reads a byte now and then cannot
// keep a worker.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

namespace quendrix::service {

class HeadStream : public httplib::Stream {
public:
    HeadStream(int fd, std::string head, std::string peer, int peerPort,
               std::chrono::milliseconds writeTimeout);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_fd; }

private:
    int m_fd;
    std::string m_head;
    std::size_t m_read = 0;
    std::string m_peer;
    int m_peerPort;
    std::chrono::milliseconds m_writeTimeout;
    // Set at the first write: the handler's own time does not count.
    mutable std::chrono::steady_clock::time_point m_writeDeadline{};
};

}  // namespace quendrix::service
