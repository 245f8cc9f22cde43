#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/datagram_transport.hpp"
#include "net/datagrams.hpp"
#include "net/guess_budget.hpp"
#include "net/os_random.hpp"
#include "net/peer_identity.hpp"
#include "net/reliable_channel.hpp"
#include "net/remote_peer.hpp"
#include "net/session_event.hpp"

namespace orvane::net {

enum class ClientState : std::uint8_t { connecting, connected, reconnecting, rejected, failed, disconnected };

// "verbinde", "verbunden", ...; "?" for a value outside the states.
const char* client_state_name(std::uint8_t state);

// Joins a session on another machine and keeps the link: repeats its join request until the
// host answers, sends its hero state 20 times a second, takes the other players' heroes,
// notices and chat, and rejoins by itself after a link time-out. Only datagrams from the
// host's endpoint are looked at.
class NetClient {
public:
    static constexpr double connect_timeout = 10.0;
    static constexpr double reconnect_timeout = 30.0;
    static constexpr double join_resend_interval = 0.25;
    static constexpr double own_state_period = 0.05;
    static constexpr double period_slack = 1e-6;  // rounding of the frame clock
    static constexpr double introduce_interval = 1.0;
    static constexpr int max_datagrams_per_update = 512;
    // Wrong connection ids from the host's endpoint are someone guessing the id that makes this
    // client leave: at most this many tries every id_guess_seconds are looked at, and while they
    // are spent the host's Leave is not acted on (the link times out instead). 2^31 tries at 16
    // in two minutes take about 500 years.
    static constexpr double id_guess_budget = 16.0;
    static constexpr double id_guess_seconds = 120.0;
    // Lines said while the link is down wait for it, up to this many. The host takes five at once and
    // then one a second, counted as they arrive; they go out within that allowance as counted here with
    // a margin for the frames on either side and the way, so that it drops none of them.
    static constexpr std::size_t max_held_lines = 16;
    static constexpr double chat_burst = 5.0;
    static constexpr double held_line_margin = 0.15;

    // Every nonce is a fresh draw from `random`: the engine gives the system's random source,
    // so a nonce seen by the master or on the way tells nothing about the next one.
    NetClient(DatagramTransport& transport, const NetAddress& host, const PeerIdentity& identity, RandomSource random,
              const ChannelParams& params);
    // Fixed draws from a seed, for tests that replay a session.
    NetClient(DatagramTransport& transport, const NetAddress& host, const PeerIdentity& identity, std::uint32_t seed,
              const ChannelParams& params);

    void update(double now);
    void leave(double now);
    void send_chat(const std::string& text);
    void set_master(const NetAddress& master, std::uint32_t session_number);
    std::vector<SessionEvent> take_events() { return events_.take(); }
    const char* state_name() const { return client_state_name(std::uint8_t(state_)); }
    void set_own_state(const HeroState& state) {
        own_state_ = state;
        own_state_set_ = true;
    }

    ClientState state() const { return state_; }
    std::uint8_t slot() const { return slot_; }
    const SessionInfo& session_info() const { return info_; }
    const std::vector<RemotePeer>& peers() const { return peers_; }
    const std::string& error() const { return error_; }
    double rtt() const { return channel_->rtt(); }
    const NetAddress& host_address() const { return host_; }
    const ReliableChannel& channel() const { return *channel_; }
    std::uint32_t nonce() const { return nonce_; }
    std::uint32_t rejoin_token() const { return rejoin_token_; }
    bool host_leaves_closed(double now) const { return id_guesses_.closed(now); }

private:
    std::uint32_t draw();
    void send(const std::vector<std::uint8_t>& bytes, const NetAddress& to);
    void send_join(double now);
    void handle(const Datagram& d, double now);
    void handle_message(const ChannelMessage& m, double now);
    void fail(const std::string& text);
    void reconnect(double now, const std::string& text);
    // Queues a line on the link; false when the queue refused it.
    bool send_line(const std::string& clean);
    double chat_allowance(double now) const;
    void send_held_lines();
    void give_up_held_lines();
    RemotePeer* peer_of(std::uint8_t slot);

    DatagramTransport& transport_;
    NetAddress host_;
    PeerIdentity identity_;
    RandomSource random_;
    ChannelParams params_;
    std::unique_ptr<ReliableChannel> channel_;
    ClientState state_ = ClientState::connecting;
    std::uint32_t nonce_ = 0;
    std::uint32_t cookie_ = 0;  // the host's answer to nonce_
    std::uint32_t rejoin_token_ = 0;
    std::uint8_t slot_ = 0;
    SessionInfo info_{"Orvane", 4, false, 0, 1};
    std::vector<RemotePeer> peers_;
    SessionEventQueue events_;
    HeroState own_state_;
    bool own_state_set_ = false;
    double phase_start_ = -1;
    double last_join_ = -1e9;
    double last_introduce_ = -1e9;
    double last_own_state_ = -1e9;
    double clock_start_ = -1;
    NetAddress master_;
    std::uint32_t session_number_ = 0;
    std::string error_;
    GuessBudget id_guesses_{id_guess_budget, id_guess_seconds};
    bool overflowed_ = false;       // the channel refused a message: the link starts over
    std::deque<std::string> held_;  // lines said while the link was down, oldest first
    // What the host lets this player say, as counted here.
    double chat_allowance_ = chat_burst;
    double last_chat_ = 0;
    double now_ = 0;  // of the latest update
};

}  // namespace orvane::net
