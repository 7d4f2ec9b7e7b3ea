// What one client may hold of the HTTP layer: the bounds that keep a login answered promptly
// whatever other clients send or leave unsent.
#pragma once

#include <chrono>
#include <cstddef>

namespace quendrix::service {

struct HttpLimits {
    // From the connection's acceptance to the blank line that ends its request head; a
    // client that trickles its head is cut off here, not after a time per read.
    std::chrono::milliseconds headDeadline{5000};
    // The client's longest address (a 255-character name and password, enciphered) fits
    // with room to spare.
    std::size_t maxRequestLine = 8192;
    std::size_t maxHeaderCount = 64;
    std::size_t maxHeadBytes = 16384;
    // Connections open at once, reading, waiting for a worker or being answered. At the
    // total, the connection that has waited longest without a complete head makes room.
    std::size_t maxConnections = 512;
    std::size_t maxConnectionsPerPeer = 64;
    // Throttled requests waiting their turn, per address; they do not count in the total.
    // One more gets its refusal at once.
    std::size_t maxHeldPerPeer = 2;
    // Complete requests run on this many threads; past the queue, new ones get 503.
    std::size_t workers = 32;
    std::size_t queueLength = 256;
    // A client that has not taken its whole answer after this long from its first byte is
    // dropped; the front writes, so such a client holds no worker meanwhile.
    std::chrono::milliseconds writeTimeout{5000};
};

// The largest answer, head and body, the service gives: its pages and files are well within
// it (ServiceAnswers_test checks every one); a handler's answer past it is sent as a 500.
inline constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

}  // namespace quendrix::service
