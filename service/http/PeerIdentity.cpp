// Loopback peers keyed by the owner of their socket, asked of NETLINK_SOCK_DIAG.
#include "service/http/PeerIdentity.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace quendrix::service {

namespace {

// The kernel answers a user it cannot map into our user namespace (systemd's PrivateUsers)
// with the overflow uid: that one stands for every such user and tells nobody apart.
constexpr long kOverflowUid = 65534;
// A closed socket in TIME_WAIT reports uid 0, whoever owned it.
constexpr unsigned char kTimeWait = 6;
constexpr int kReplyWaitMs = 100;

// An IPv4 peer seen on an IPv6 socket is looked up as the IPv4 socket it is.
struct End {
    int family = AF_UNSPEC;
    std::uint16_t port = 0;  // network order
    std::uint32_t address[4] = {};
    bool loopback = false;
};

End endOf(const sockaddr_storage& address)
{
    End end;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        end.family = AF_INET;
        end.port = v4.sin_port;
        end.address[0] = v4.sin_addr.s_addr;
        end.loopback = (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        end.port = v6.sin6_port;
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
            end.family = AF_INET;
            std::memcpy(&end.address[0], &v6.sin6_addr.s6_addr[12], 4);
            end.loopback = (ntohl(end.address[0]) >> 24) == 127;
        } else {
            end.family = AF_INET6;
            std::memcpy(end.address, &v6.sin6_addr, 16);
            end.loopback = IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
        }
    }
    return end;
}

// Whether every user of the machine keeps its own uid here: a user namespace that maps only
// some (systemd's PrivateUsers=) shows all others as the overflow uid.
bool seesEveryUser()
{
    std::ifstream map("/proc/self/uid_map");
    unsigned long inside = 0, outside = 0, count = 0;
    if (!(map >> inside >> outside >> count))
        return true;  // no such file: no user namespaces at all
    return inside == 0 && outside == 0 && count == 4294967295UL;
}

}  // namespace

PeerIdentity::PeerIdentity(bool splitLocalUsers)
{
    if (!splitLocalUsers) {
        m_how = "local peers count as one: told so";
        return;
    }
    m_netlink = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (m_netlink < 0)
        m_how = std::string("local peers count as one: no socket diagnostics (") +
                std::strerror(errno) + ")";
    else if (!seesEveryUser())
        m_how = "local peers count by user, but the users this user namespace does not map "
                "count as one";
    else
        m_how = "local peers count by the user that owns their socket";
}

PeerIdentity::~PeerIdentity()
{
    if (m_netlink >= 0)
        ::close(m_netlink);
}

std::string PeerIdentity::key(const sockaddr_storage& peer, const sockaddr_storage& local,
                              const std::string& address)
{
    if (!endOf(peer).loopback)
        return address;
    long uid = ownerOf(peer, local);
    if (uid < 0 || uid == kOverflowUid)
        return kLoopbackKey;
    return "uid " + std::to_string(uid);
}

long PeerIdentity::ownerOf(const sockaddr_storage& peer, const sockaddr_storage& local)
{
    if (m_netlink < 0)
        return -1;
    End from = endOf(peer);
    End to = endOf(local);
    if (from.family != to.family)
        return -1;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = ++m_sequence;
    message.request.sdiag_family = static_cast<std::uint8_t>(from.family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The peer's socket: its source is the peer, its destination this end.
    message.request.id.idiag_sport = from.port;
    message.request.id.idiag_dport = to.port;
    std::memcpy(message.request.id.idiag_src, from.address, sizeof from.address);
    std::memcpy(message.request.id.idiag_dst, to.address, sizeof to.address);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(m_netlink, &message, sizeof message, MSG_DONTWAIT,
                 reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return -1;
    // The kernel answers before sendto returns; the wait only guards against a lost reply.
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        pollfd ready{m_netlink, POLLIN, 0};
        if (::poll(&ready, 1, kReplyWaitMs) <= 0)
            return -1;
        auto n = ::recv(m_netlink, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0)
            return -1;
        auto length = static_cast<std::size_t>(n);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            // Answers to earlier questions that came too late are skipped.
            if (header->nlmsg_seq != message.header.nlmsg_seq)
                continue;
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                return -1;
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            if (found->idiag_state == kTimeWait)
                return -1;
            return static_cast<long>(found->idiag_uid);
        }
    }
}

}  // namespace quendrix::service
