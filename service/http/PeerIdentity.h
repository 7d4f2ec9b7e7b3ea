// Who a connection counts as for the caps and throttles: a remote peer by its address; a
// loopback peer, whose address any local process can choose, by the local user that owns the
// other end of the socket, as the kernel's socket diagnostics tell it.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace quendrix::service {

class PeerIdentity {
public:
    // splitLocalUsers false: every loopback peer is the one key kLoopbackKey.
    explicit PeerIdentity(bool splitLocalUsers = true);
    ~PeerIdentity();
    PeerIdentity(const PeerIdentity&) = delete;
    PeerIdentity& operator=(const PeerIdentity&) = delete;

    // peer and local: the two ends of an accepted TCP socket; address: the peer's numeric
    // address. "uid N" for a loopback peer whose owner is known, kLoopbackKey for one whose
    // owner is not (no socket diagnostics, a user outside the service's user namespace, a
    // socket already gone), the address itself otherwise.
    std::string key(const sockaddr_storage& peer, const sockaddr_storage& local,
                    const std::string& address);

    // Whether owners can be told at all: false where netlink sockets are not allowed.
    bool splitsLocalUsers() const { return m_netlink >= 0; }
    // How local peers are counted here, for the log at start: an administrator who restricts
    // the service (a unit's PrivateUsers= or RestrictAddressFamilies=) sees what it costs.
    const std::string& howLocalPeersCount() const { return m_how; }

    static constexpr const char* kLoopbackKey = "loopback";

private:
    // The uid of the socket with these ends, or -1.
    long ownerOf(const sockaddr_storage& peer, const sockaddr_storage& local);

    int m_netlink = -1;
    std::uint32_t m_sequence = 0;
    std::string m_how;
};

}  // namespace quendrix::service
