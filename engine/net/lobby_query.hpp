#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/datagram_transport.hpp"
#include "net/datagrams.hpp"
#include "net/lobby_row.hpp"
#include "net/os_random.hpp"

namespace orvane::net {

struct LobbyEntry {
    std::uint32_t public_number = 0;
    std::uint32_t host_ip = 0;
    std::uint16_t host_port = 0;
    std::uint8_t players = 0;
    std::uint8_t max_players = 0;
    std::uint8_t addon = 0;
    std::uint8_t difficulty = 0;
    std::uint8_t host_class = 0;
    std::uint32_t stamp = 0;
    std::uint32_t mod_hash = 0;
    std::uint16_t unused = 0;
    std::string name;
    NetAddress ping_address;
    double ping_ms = -1;  // -1 = none yet
    bool compatible = false;
};

enum class LobbyStatus : std::uint8_t { ready, no_master, asking, complete, master_silent };

// Asks the master server for the session list page by page, marks what this engine can join
// and pings each listed host directly.
class LobbyQuery {
public:
    static constexpr double page_timeout = 3.0;
    static constexpr int max_datagrams_per_update = 256;
    static constexpr std::uint16_t max_pages = 16;
    static constexpr std::uint32_t ping_round_count = 3;
    // A pong claiming a longer round trip than this is not an answer to our ping.
    static constexpr double max_ping_ms = 10000.0;

    // Each query's nonce is a fresh draw from `random` (the engine: the system's source).
    LobbyQuery(DatagramTransport& transport, const NetAddress& master, std::uint32_t mod_hash, RandomSource random);
    // Fixed draws from a seed, for tests that replay a query.
    LobbyQuery(DatagramTransport& transport, const NetAddress& master, std::uint32_t mod_hash, std::uint32_t seed);

    void start(double now);
    void update(double now);
    std::string status_text() const;
    LobbyStatus status() const { return status_; }
    const std::vector<LobbyEntry>& entries() const { return shown_; }
    std::vector<LobbyRow> rows() const;
    std::uint16_t current_page() const { return page_; }

private:
    std::uint32_t draw();
    void request_page(std::uint16_t page, double now);
    void ping_round(double now);
    void handle_list_page(const Datagram& d, double now);
    void handle_pong(const Datagram& d, double now);

    DatagramTransport& transport_;
    NetAddress master_;
    std::uint32_t mod_hash_;
    RandomSource random_;
    LobbyStatus status_;
    std::uint32_t nonce_ = 0;
    std::uint16_t page_ = 0;
    std::uint16_t page_count_ = 0;
    std::uint32_t tries_ = 0;
    double last_request_ = 0;
    std::vector<LobbyEntry> shown_;
    std::vector<LobbyEntry> building_;
    double last_ping_round_ = -1e9;
    std::uint32_t ping_rounds_ = 0;
    double clock_start_ = -1;
};

}  // namespace orvane::net
