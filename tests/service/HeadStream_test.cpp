// The stream a worker answers on: it hands out the head the front read, and gives up on a
// client that does not take the whole answer within the write time-out, however it trickles.
#include "service/http/HeadStream.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace quendrix::service {
namespace {

using namespace std::chrono_literals;

// A connected pair of Unix stream sockets with a small send buffer on the server end and a small
// receive buffer on the client end, so a 1 MiB answer soon fills the kernel's buffers and a write
// has to wait on the client.
class SocketPair {
public:
    SocketPair()
    {
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds);
        int small = 4096;
        setsockopt(m_fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt(m_fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    ~SocketPair()
    {
        close(m_fds[0]);
        close(m_fds[1]);
    }
    int server() const { return m_fds[0]; }
    int client() const { return m_fds[1]; }

private:
    int m_fds[2] = {-1, -1};
};

TEST(HeadStream, ReadsGiveTheHeadAndThenTheEnd)
{
    SocketPair pair;
    // The head is 18 bytes: 14 of request line and 4 of line ends. It is read first, then the
    // stream is no longer readable and a read returns 0 as the end.
    HeadStream stream(pair.server(), "GET / HTTP/1.1\r\n\r\n", "127.0.0.9", 4242, 1s);
    char buffer[64];
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 18);
    EXPECT_EQ(std::string(buffer, 18), "GET / HTTP/1.1\r\n\r\n");
    EXPECT_FALSE(stream.is_readable());
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 0);
    std::string ip;
    int port = 0;
    stream.get_remote_ip_and_port(ip, port);
    EXPECT_EQ(ip, "127.0.0.9");
    EXPECT_EQ(port, 4242);
}

TEST(HeadStream, AnAnswerNotTakenWithinTheTimeOutFailsWhetherTheClientStallsOrTrickles)
{
    constexpr auto timeOut = 1s;
    const std::string answer(1 << 20, 'x');
    // A client that never reads, then one that takes one byte every 100 ms; about ten bytes a
    // second cannot drain 1 MiB, so the write must fail on the time-out even while bytes keep
    // moving.
    for (bool trickles : {false, true}) {
        SocketPair pair;
        std::atomic<bool> done{false};
        std::thread client([&] {
            char byte;
            while (trickles && !done) {
                // MSG_DONTWAIT keeps the thread from blocking in recv, so it sees done within 100
                // ms once the write has given up.
                [[maybe_unused]] auto n = recv(pair.client(), &byte, 1, MSG_DONTWAIT);
                std::this_thread::sleep_for(100ms);
            }
        });
        HeadStream stream(pair.server(), "", "127.0.0.1", 1, timeOut);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(stream.write(answer.data(), answer.size()), -1) << trickles;
        auto took = std::chrono::steady_clock::now() - start;
        done = true;
        client.join();
        // At least 0.9 of the time-out allows for coarse clocks; under five times shows that a
        // trickle does not stretch the limit.
        EXPECT_GE(took, timeOut * 9 / 10) << trickles;
        EXPECT_LT(took, timeOut * 5) << trickles;
    }
}

TEST(HeadStream, AnAnswerTakenInTimeIsWhole)
{
    SocketPair pair;
    const std::string answer(1 << 20, 'y');
    std::string received;
    // Reads in 64 KiB pieces until it has the whole answer or the socket ends or fails; the 10 s
    // time-out lies far above what the transfer needs.
    std::thread client([&] {
        char buffer[65536];
        while (received.size() < answer.size()) {
            auto n = recv(pair.client(), buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
    HeadStream stream(pair.server(), "", "127.0.0.1", 1, 10s);
    EXPECT_EQ(stream.write(answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
    client.join();
    EXPECT_EQ(received, answer);
}

}  // namespace
}  // namespace quendrix::service
