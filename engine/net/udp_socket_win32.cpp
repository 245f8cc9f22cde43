/*
 * Implements the UDP socket and the host look-up on Winsock. Sockets and look-ups share one
 * start-up count, so Winsock stays loaded while at least one of them needs it. open takes a share,
 * creates and binds the socket, makes it non-blocking and reads back the real address; close gives
 * socket and share back in that order. The count is a plain int without a lock, so its users must
 * not run on several threads at once.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "net/udp_socket.hpp"

namespace orvane::net {

namespace {

// One counter for every socket and name look-up: WSAStartup on 0 -> 1, WSACleanup on 1 -> 0.
int g_network_users = 0;

sockaddr_in to_sockaddr(const NetAddress& a) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(a.ip);
    sa.sin_port = htons(a.port);
    return sa;
}

}  // namespace

// The count rises only after WSAStartup succeeded, so a failed start leaves it at 0 and the next
// call tries again. Each true result needs one release_network.
bool acquire_network() {
    if (g_network_users == 0) {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    }
    ++g_network_users;
    return true;
}

void release_network() {
    // A surplus release is ignored here, since going below 0 would make a later acquire skip
    // WSAStartup.
    if (g_network_users <= 0) return;
    if (--g_network_users == 0) WSACleanup();
}

int network_users() { return g_network_users; }

// Holds its own share during the look-up, so it works with no socket open. gethostbyname blocks
// the caller; ip is written only when the result is found.
ResolveResult resolve_host_ipv4(const std::string& host, std::uint32_t& ip) {
    if (!acquire_network()) return ResolveResult::no_network;
    ResolveResult result = ResolveResult::not_found;
    const hostent* h = gethostbyname(host.c_str());
    if (h && h->h_addrtype == AF_INET && h->h_length == 4 && h->h_addr_list && h->h_addr_list[0]) {
        in_addr a;
        // The hostent belongs to Winsock and must not be freed; the address is copied out before
        // release_network can shut Winsock down.
        std::memcpy(&a, h->h_addr_list[0], sizeof a);
        ip = ntohl(a.s_addr);
        result = ResolveResult::found;
    }
    release_network();
    return result;
}

UdpSocket::~UdpSocket() { close(); }

// The socket goes before the share, because release_network may run WSACleanup, after which
// closesocket would fail. Resetting both members makes a second call, such as the one from the
// destructor, do nothing.
void UdpSocket::close() {
    if (handle_ != no_socket) {
        closesocket(SOCKET(handle_));
        handle_ = no_socket;
    }
    if (started_) {
        release_network();
        started_ = false;
    }
}

bool UdpSocket::open(const NetAddress& bind, std::string* error) {
    close();
    if (!acquire_network()) {
        if (error) *error = "Winsock nicht verfügbar";
        return false;
    }
    started_ = true;

    auto fail = [&](const char* step) {
        // Fetched before anything else, since the calls in close() can replace the thread's last
        // error.
        const int code = WSAGetLastError();
        if (error) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s an %s (Fehler %d)", step, bind.to_string().c_str(), code);
            *error = buf;
        }
        close();
        return false;
    };

    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return fail("socket fehlgeschlagen");
    // Stored at once so that fail, through close(), also frees the socket when a later step goes
    // wrong.
    handle_ = std::uintptr_t(s);

    const sockaddr_in sa = to_sockaddr(bind);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return fail("bind fehlgeschlagen");
    u_long non_blocking = 1;
    if (ioctlsocket(s, FIONBIO, &non_blocking) != 0) return fail("ioctlsocket fehlgeschlagen");
    sockaddr_in bound{};
    int len = sizeof bound;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len) != 0) return fail("getsockname fehlgeschlagen");

    address_.ip = ntohl(bound.sin_addr.s_addr);
    address_.port = ntohs(bound.sin_port);
    if (address_.ip == 0) address_.ip = bind.ip;
    return true;
}

// sendto takes the length as an int, hence the INT_MAX bound before the cast.
bool UdpSocket::send_to(const NetAddress& to, const std::uint8_t* data, std::size_t size) {
    if (handle_ == no_socket || to.port == 0 || size == 0 || !data || size > std::size_t(INT_MAX)) return false;
    const sockaddr_in sa = to_sockaddr(to);
    const int n = sendto(SOCKET(handle_), reinterpret_cast<const char*>(data), int(size), 0,
                         reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n == SOCKET_ERROR || std::size_t(n) != size) return false;
    ++sent_;
    return true;
}

// Hands out one datagram per call, so a caller polls until false. After 16 passed-over results it
// gives up for this call even if more is waiting, which bounds the time spent here.
bool UdpSocket::receive(Datagram& out) {
    if (handle_ == no_socket) return false;
    char buf[receive_buffer_size];
    // A port-unreachable answer to an earlier send and an oversized datagram are passed over.
    for (int call = 0; call < 16; ++call) {
        sockaddr_in from{};
        int len = sizeof from;
        const int n = recvfrom(SOCKET(handle_), buf, int(sizeof buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n == SOCKET_ERROR) {
            const int code = WSAGetLastError();
            // Winsock reports a datagram larger than buf as WSAEMSGSIZE. Other codes end the call,
            // including WSAEWOULDBLOCK when nothing is waiting.
            if (code == WSAECONNRESET || code == WSAEMSGSIZE) continue;
            return false;
        }
        out.sender.ip = ntohl(from.sin_addr.s_addr);
        out.sender.port = ntohs(from.sin_port);
        out.bytes.assign(reinterpret_cast<const std::uint8_t*>(buf), reinterpret_cast<const std::uint8_t*>(buf) + n);
        ++received_;
        return true;
    }
    return false;
}

}  // namespace orvane::net
