// BSD sockets stand in for Winsock on Linux: the same non-blocking IPv4 UDP socket, the same
// error texts, and the start-up count kept as a plain counter (there is nothing to start).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "net/udp_socket.hpp"

namespace orvane::net {

namespace {

// Plain int without a lock, so sockets and look-ups that share it must not run on several threads
// at once.
int g_network_users = 0;

// NetAddress holds ip and port in host byte order; the socket calls want network order, so both
// are swapped here and swapped back on receipt.
sockaddr_in to_sockaddr(const NetAddress& a) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(a.ip);
    sa.sin_port = htons(a.port);
    return sa;
}

}  // namespace

bool acquire_network() {
    ++g_network_users;
    return true;
}

// Stops at 0, so a surplus release cannot drive the count negative.
void release_network() {
    if (g_network_users > 0) --g_network_users;
}

int network_users() { return g_network_users; }

// Blocks the caller until getaddrinfo answers. ip is written only when the result is found;
// otherwise it keeps its old value.
ResolveResult resolve_host_ipv4(const std::string& host, std::uint32_t& ip) {
    if (!acquire_network()) return ResolveResult::no_network;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo may list the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    ResolveResult result = ResolveResult::not_found;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0) {
        for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
            if (ai->ai_family == AF_INET && ai->ai_addr && ai->ai_addrlen >= sizeof(sockaddr_in)) {
                sockaddr_in sa;
                // Copied out rather than read through a cast pointer, and taken before
                // freeaddrinfo releases the list.
                std::memcpy(&sa, ai->ai_addr, sizeof sa);
                ip = ntohl(sa.sin_addr.s_addr);
                result = ResolveResult::found;
                break;
            }
        }
        ::freeaddrinfo(list);
    }
    release_network();
    return result;
}

UdpSocket::~UdpSocket() { close(); }

// May be called repeatedly: handle_ and started_ are each reset once handled, so the descriptor is
// closed once and the network count given back once. The two are tested separately because open
// can fail after the start-up but before a socket exists.
void UdpSocket::close() {
    if (handle_ != no_socket) {
        ::close(int(handle_));
        handle_ = no_socket;
    }
    if (started_) {
        release_network();
        started_ = false;
    }
}

// Closes a socket the object already holds before opening the new one, so a failed reopen leaves
// it closed. address_ is filled from the system at the end, as port 0 in bind only asks for a free
// port.
bool UdpSocket::open(const NetAddress& bind, std::string* error) {
    close();
    if (!acquire_network()) {
        if (error) *error = "Winsock nicht verfügbar";
        return false;
    }
    started_ = true;

    auto fail = [&](const char* step) {
        // errno is read first, because formatting the text and close() may overwrite it.
        const int code = errno;
        if (error) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s an %s (Fehler %d)", step, bind.to_string().c_str(), code);
            *error = buf;
        }
        close();
        return false;
    };

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return fail("socket fehlgeschlagen");
    // Stored before the remaining steps so that close() inside fail releases the descriptor when
    // one of them goes wrong.
    handle_ = std::uintptr_t(fd);

    const sockaddr_in sa = to_sockaddr(bind);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return fail("bind fehlgeschlagen");
    // The existing flags are read and kept; setting O_NONBLOCK alone would clear the others.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail("ioctlsocket fehlgeschlagen");
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) return fail("getsockname fehlgeschlagen");

    address_.ip = ntohl(bound.sin_addr.s_addr);
    address_.port = ntohs(bound.sin_port);
    if (address_.ip == 0) address_.ip = bind.ip;
    return true;
}

// Empty datagrams and port 0 are refused before the system is asked. A full send buffer also ends
// in false, since the socket does not block; nothing is queued for a retry.
bool UdpSocket::send_to(const NetAddress& to, const std::uint8_t* data, std::size_t size) {
    if (handle_ == no_socket || to.port == 0 || size == 0 || !data) return false;
    const sockaddr_in sa = to_sockaddr(to);
    const ssize_t n = ::sendto(int(handle_), data, size, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n < 0 || std::size_t(n) != size) return false;
    ++sent_;
    return true;
}

// Returns at most one datagram per call, so a caller polls until false to empty the queue. out is
// written only on success.
bool UdpSocket::receive(Datagram& out) {
    if (handle_ == no_socket) return false;
    std::uint8_t buf[receive_buffer_size];
    // ICMP errors of earlier sends and oversized datagrams are passed over, a bounded number of times.
    for (int call = 0; call < 16; ++call) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // MSG_TRUNC reports the real length, so an oversized datagram is skipped as under Winsock.
        const ssize_t n =
            ::recvfrom(int(handle_), buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) {
            if (errno == ECONNREFUSED || errno == EINTR) continue;
            // This is also the normal exit when nothing is waiting (EAGAIN).
            return false;
        }
        // n is the real length here: 2048 bytes still fit, 2049 are skipped. The test must precede
        // assign, which would otherwise read past buf.
        if (std::size_t(n) > sizeof buf) continue;
        out.sender.ip = ntohl(from.sin_addr.s_addr);
        out.sender.port = ntohs(from.sin_port);
        out.bytes.assign(buf, buf + n);
        ++received_;
        return true;
    }
    return false;
}

}  // namespace orvane::net
