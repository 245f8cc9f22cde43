/*
 * Converts IPv4 endpoints between text and the host-order number that NetAddress holds.
 * parse_address trims the input, splits off the port and tries parse_ipv4 on what remains; only
 * text that is no dotted quad goes on to the name lookup. Both parsers write their result as the
 * last step, so a failed call leaves the caller's address as it was.
 */
#include "net/net_address.hpp"

#include <cstdio>

#include "net/udp_socket.hpp"

namespace orvane::net {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '.';
}

}  // namespace

std::string ipv4_text(std::uint32_t ip) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", unsigned(ip >> 24), unsigned((ip >> 16) & 0xFF),
                  unsigned((ip >> 8) & 0xFF), unsigned(ip & 0xFF));
    return buf;
}

std::string NetAddress::to_string() const { return ipv4_text(ip) + ":" + std::to_string(port); }

bool parse_ipv4(const std::string& text, std::uint32_t& out) {
    std::uint32_t value = 0;
    std::size_t i = 0;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
        std::size_t digits = 0;
        std::uint32_t part = 0;
        // Stops after three digits, so part is at most 999 and cannot overflow. Leading zeros are
        // accepted and read as decimal: "010" is 10.
        while (i < text.size() && is_digit(text[i]) && digits < 3) {
            part = part * 10 + std::uint32_t(text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || part > 255) return false;
        value = (value << 8) | part;
    }
    if (i != text.size()) return false;  // a fourth digit, a fifth group or anything else
    out = value;
    return true;
}

bool parse_address(const std::string& text, std::uint16_t default_port, NetAddress& out, std::string& error) {
    std::string s = text;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || s[start] == '\t')) ++start;
    s.erase(0, start);
    if (s.empty()) {
        error = "keine Adresse angegeben";
        return false;
    }

    std::string host = s;
    std::uint32_t port = default_port;
    const std::size_t colon = s.rfind(':');
    if (colon != std::string::npos) {
        const std::string port_text = s.substr(colon + 1);
        host = s.substr(0, colon);
        // Five digits at most keep the sum below at 99999, which fits 32 bits, so the range check
        // after it sees the true number.
        if (port_text.empty() || port_text.size() > 5) {
            error = "Port fehlt oder ist zu lang: \"" + text + "\"";
            return false;
        }
        port = 0;
        for (char c : port_text) {
            if (!is_digit(c)) {
                error = "Port ist keine Zahl: \"" + port_text + "\"";
                return false;
            }
            port = port * 10 + std::uint32_t(c - '0');
        }
    }
    // Also catches a default_port of 0 when the text names no port.
    if (port == 0 || port > 65535) {
        error = "Port außerhalb 1 bis 65535";
        return false;
    }
    if (host.empty()) {
        error = "Rechnername fehlt";
        return false;
    }

    std::uint32_t ip = 0;
    if (!parse_ipv4(host, ip)) {
        for (char c : host) {
            if (!is_host_char(c)) {
                error = "ungültiger Rechnername \"" + host + "\"";
                return false;
            }
        }
        switch (resolve_host_ipv4(host, ip)) {
            case ResolveResult::found:
                break;
            case ResolveResult::no_network:
                error = "Winsock nicht verfügbar";
                return false;
            case ResolveResult::not_found:
                error = "Rechnername \"" + host + "\" nicht gefunden";
                return false;
        }
    }
    out.ip = ip;
    out.port = std::uint16_t(port);
    return true;
}

}  // namespace orvane::net
