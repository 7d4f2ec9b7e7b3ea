// What one client may hold of the HTTP layer: the bounds that keep a login answered promptly
// whatever other clients send or leave unsent. "Per peer" counts by the peer's key: the
// local user for a loopback peer, the address for a remote one (see PeerIdentity).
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
    // total, the peer with the most connections without a complete head gives up the one
    // it has sent nothing on for longest; at its own cap, a peer gives up its own. Both
    // shrink to fit the descriptor limit the service starts with (see kReservedDescriptors).
    std::size_t maxConnections = 512;
    std::size_t maxConnectionsPerPeer = 64;
    // Throttled requests waiting their turn: per peer, and in all (outside the total above,
    // inside the descriptor limit). One more gets its refusal at once.
    std::size_t maxHeldPerPeer = 2;
    std::size_t maxHeld = 128;
    // Requests that hash a password run on hashingWorkers threads of their own, at most
    // hashingPerPeer of them for one peer; the others wait for a place, in the order they
    // came, among the connections. Everything else runs on workers threads; past the queue,
    // new ones get 503.
    std::size_t hashingWorkers = 4;
    std::size_t hashingPerPeer = 2;
    std::size_t workers = 32;
    std::size_t queueLength = 256;
    // A client that has not taken its whole answer after this long from its first byte is
    // dropped; the front writes, so such a client holds no worker meanwhile.
    std::chrono::milliseconds writeTimeout{5000};
    // Refusals and evictions reach the log as one line per peer and this interval.
    std::chrono::milliseconds refusalSummary{60000};
};

// Descriptors kept back from the limit for the database, the log, the listening and
// netlink sockets and the workers' needs.
inline constexpr std::size_t kReservedDescriptors = 64;

// The largest answer, head and body, the service gives: its pages and files are well within
// it (ServiceAnswers_test checks every one); a handler's answer past it is sent as a 500.
inline constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

}  // namespace quendrix::service
