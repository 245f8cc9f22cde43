#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/siphash.hpp"
#include "net/datagram_transport.hpp"
#include "net/datagrams.hpp"
#include "net/guess_budget.hpp"
#include "net/os_random.hpp"
#include "net/peer_identity.hpp"
#include "net/reliable_channel.hpp"
#include "net/remote_peer.hpp"
#include "net/session_event.hpp"

namespace orvane::net {

// Runs a session on the host's machine (the host is slot 0): answers join requests, keeps one
// channel per client, relays hero states and chat, drops silent clients and keeps the session
// listed at the master server. Driven by update() once a frame; reports only through events.
class NetHost {
public:
    static constexpr double world_state_period = 0.05;
    // Frame clocks add up rounding errors; without this slack a period of 0.05 s at 100 frames
    // a second would often wait a sixth frame and send 17 states a second instead of 20.
    static constexpr double period_slack = 1e-6;
    static constexpr int max_datagrams_per_update = 512;
    static constexpr std::size_t max_datagram_size = 1200;
    static constexpr double reservation_time = 60.0;
    static constexpr double chat_burst = 5.0;
    static constexpr double refused_retry = 30.0;
    static constexpr double unregistered_retry = 2.0;
    // Hole punches answered per update: a flood of introductions cannot turn the host into
    // a reflector.
    static constexpr int max_introductions_per_update = 4;
    // One address is punched for at most this many introductions at once, and for one more
    // every punch_refill seconds; a client needs the first one or two while it joins.
    static constexpr double punch_burst = 3.0;
    static constexpr double punch_refill = 5.0;
    static constexpr std::size_t max_punch_targets = 64;
    // A join cookie is valid in the epoch it was made in and the next one, so a cookie that
    // was seen somewhere stops working after at most a minute.
    static constexpr double cookie_epoch_seconds = 30.0;
    // A sender that gets this many join cookies, rejoin tokens or connection ids wrong within a
    // minute hears nothing to its join requests for the next minute, and its Leaves are not acted
    // on. Counted per IP, since ports cost an attacker nothing: without it one sender could try a
    // 32-bit token thousands of times a second and take a live player's slot within hours.
    static constexpr int join_failure_budget = 8;
    static constexpr double join_silence_seconds = 60.0;
    static constexpr std::size_t max_join_senders = 1024;
    // Wrong rejoin tokens also count against one budget of the whole host, since a guesser can
    // use more addresses than any table of senders holds: once it is spent, requests with a
    // token go unanswered until it has filled up again, for everyone but a player coming back
    // from the endpoint its slot last had. Joins without a token go on. At most
    // rejoin_miss_budget guesses every rejoin_closed_seconds: a full session of 16 holds out
    // for decades against any number of addresses.
    // Wrong connection ids from a player's endpoint are guesses at that player's id and count
    // the same, against the sender's address and this budget; while either is spent no Leave
    // from that address is acted on, right id or not (the player then times out instead). A
    // forger at a player's endpoint gets 8 tries a minute: about 2^31 of them, 500 years, to
    // find the id that kicks it.
    static constexpr double rejoin_miss_budget = 16.0;
    static constexpr double rejoin_closed_seconds = 120.0;
    // Joins an address gets accepted: enough at once for players behind one shared address to fill
    // every free slot of the largest session, then one every accepted_join_refill seconds. Every
    // join and leave writes a line into each player's log and changes each player's roster, so an
    // address that joins more often than that is refused for join_silence_seconds. A player coming
    // back with its token (to its kept slot, or replacing its own link from a new port) spends
    // nothing: its slot bounds it (rejoin_burst below). A kept slot that ends unused gives the address its player
    // last played from one join back, so players behind one address who come back as new players
    // after a long drop find the joins they had.
    static constexpr double accepted_join_burst = 15.0;
    static constexpr double accepted_join_refill = 15.0;
    // Addresses whose joins are counted. An address whose allowance is full again holds nothing
    // back and is forgotten when room is needed; one still spending or refused is never forgotten,
    // since forgetting it would hand it a fresh burst. Addresses the table has no room for share
    // one allowance, as if they were one address: however many addresses a flood uses, the joins
    // it gets accepted stay within the rate of max_joining_addresses + 1 addresses. Making room
    // searches the table, only for a join that passed its cookie, and only once an entry can have
    // filled up again.
    static constexpr std::size_t max_joining_addresses = 256;
    // A player that comes back with its token while its link is alive replaces its own link: it
    // may do so this many times at once and once more every link time-out. Beyond that such
    // requests go unanswered until its allowance has grown again or its link has gone silent; its
    // client asks again four times a second. What it costs the others is bounded besides by the
    // roster below: a player back in its slot with its name and class is no news to them.
    static constexpr double rejoin_burst = 3.0;
    // Who is in which slot is state, not a stream: each player is sent the difference between what
    // it was last told of a slot and the slot now, one round at a time per slot (a PlayerLeft, a
    // PlayerInfo or both), the next round once that one is acknowledged and at least this long after
    // it. Joins and leaves in between only change the newest state, so no sequence of them, from any
    // number of addresses, fills a staying player's queue: it holds at most two such messages a slot.
    static constexpr double roster_notice_interval = 0.25;
    // A chat line or a hero state reaches a player only after what that player was told of the
    // sender's slot names the sender. A line from a player it has not heard of yet waits for that
    // slot's next round, which then goes out without waiting for the previous one's acknowledgement,
    // ahead of the line in the same ordered queue; hero states travel outside that order and wait until
    // the round is acknowledged. What one slot says may hold at most slot_chat_bound messages (lines
    // and the rounds they brought) unacknowledged in another player's queue, a round and a full burst;
    // a normal round adds two. Lines beyond wait here, at most max_waiting_lines of each player (two
    // players' a slot at most), and those of a sender that left before the player heard of it are
    // dropped. The slot's next round waits behind the lines of the player it names, so a player hears
    // everyone it was told of out, however slowly it acknowledges; a player with one line too many
    // waiting loses its own oldest, never another's. So links that come and go cannot
    // fill a staying player's queue by chatting, however many of them there are, nor speed up the
    // roster's pace, while a player's own burst goes out at once.
    static constexpr std::size_t slot_chat_bound = 7;
    static constexpr std::size_t max_waiting_lines = 16;
    // Silenced and refused addresses are named in the log at most once in this time; the next
    // line counts those left unnamed, so a flood from many addresses writes a line a minute.
    static constexpr double silence_report_interval = 60.0;

    // Tokens and connection ids come from here; the engine gives the system's random source,
    // so one observed token tells nothing about the next.
    using RandomSource = net::RandomSource;

    struct Client {
        NetAddress address;
        std::uint32_t connection_id = 0;  // this player's own id on every datagram
        std::uint8_t slot = 0;
        std::uint32_t nonce = 0;
        std::uint32_t rejoin_token = 0;
        std::uint8_t hero_class = 1;
        std::string name;
        ReliableChannel channel;
        double chat_allowance = chat_burst;
        double last_chat_time = 0;
        HeroState last_state;
        bool state_received = false;
        // Its queue refused a reliable message: it no longer acknowledges what it is sent, and
        // it is dropped rather than left with a player list that misses a change.
        bool overflowed = false;
        // What this player was last sent about each slot.
        struct Told {
            bool present = false;
            std::uint32_t token = 0;  // who: a player back with its token is the same one
            std::uint8_t hero_class = 0;
            std::string name;
            std::uint8_t left_reason = 0;  // why that player went, once it has
            std::uint16_t sequence = 0;    // of the latest notice about the slot
            bool in_flight = false;        // that notice is not acknowledged yet
            double sent = -1e9;
            // Sequences of the notices and lines about the slot that may still be unacknowledged.
            std::deque<std::uint16_t> queued;
            // Lines from the slot not queued yet, with who said them.
            struct Line {
                std::uint32_t token = 0;
                std::uint8_t hero_class = 0;
                std::string name;
                std::vector<std::uint8_t> payload;
            };
            std::deque<Line> waiting;
            void forget_acknowledged(const ReliableChannel& channel) {
                while (!queued.empty() && channel.acknowledged(queued.front())) queued.pop_front();
            }
            bool names(std::uint32_t who_token, std::uint8_t who_class, const std::string& who_name) const {
                return present && token == who_token && hero_class == who_class && name == who_name;
            }
        };
        std::array<Told, max_players> told;
        double rejoin_allowance = rejoin_burst;
        double last_rejoin = 0;

        Client(std::uint32_t id, const ChannelParams& params) : connection_id(id), channel(id, params) {}
    };

    struct Reservation {
        std::uint8_t slot = 0;
        std::uint32_t rejoin_token = 0;
        double expiry = 0;
        NetAddress address;                      // where its player last played from
        double rejoin_allowance = rejoin_burst;  // its player's, kept for its return
        double last_rejoin = 0;
        double chat_allowance = chat_burst;  // the same for what its player may say
        double last_chat_time = 0;
    };

    NetHost(DatagramTransport& transport, const SessionInfo& info, const PeerIdentity& identity, RandomSource random,
            const ChannelParams& params);
    // Fixed draws from a seed, for tests that replay a session.
    NetHost(DatagramTransport& transport, const SessionInfo& info, const PeerIdentity& identity, std::uint32_t seed,
            const ChannelParams& params);

    // Replaces the cookie key from the system's source: only for fuzzing and replayed tests,
    // which need the same cookies in every run.
    void use_cookie_key(const SipKey& key) { cookie_key_ = key; }
    // Another size for the table of senders: only for tests that show that its upkeep does not
    // grow with it.
    void use_sender_table_size(std::size_t senders) { max_senders_ = senders; }
    // The same for the table of joining addresses: tests outgrow a small one with few addresses.
    void use_joining_table_size(std::size_t addresses) { max_joining_ = addresses; }

    void update(double now);
    void close(double now);
    void send_chat(const std::string& text);
    void set_master(const NetAddress& master);
    std::vector<SessionEvent> take_events() { return events_.take(); }
    void set_own_state(const HeroState& state) {
        own_state_ = state;
        own_state_set_ = true;
    }

    const SessionInfo& session_info() const { return info_; }
    const PeerIdentity& identity() const { return identity_; }
    const std::vector<std::unique_ptr<Client>>& clients() const { return clients_; }
    const std::vector<RemotePeer>& peers() const { return peers_; }
    const std::vector<Reservation>& reservations() const { return reservations_; }
    std::uint32_t session_token() const { return session_token_; }
    std::uint32_t public_session_number() const { return public_number_; }
    const NetAddress& public_address() const { return public_address_; }
    double next_registration_time() const { return next_registration_; }
    double heartbeat_interval() const { return heartbeat_; }
    std::size_t tracked_senders() const { return senders_.size(); }
    std::size_t tracked_joining_addresses() const { return join_allowances_.size(); }
    bool rejoins_closed(double now) const { return guesses_.closed(now); }

private:
    std::uint32_t draw();
    std::uint32_t cookie(const NetAddress& from, std::uint32_t nonce, std::uint32_t epoch) const;
    bool punch_allowed(const NetAddress& target, double now);
    bool holds_token_at(std::uint32_t token, const NetAddress& at) const;
    bool sender_silenced(std::uint32_t ip, double now);
    void join_failure(const NetAddress& from, double now);
    void wrong_guess(const NetAddress& from, double now);
    void miss_a_token(double now);
    bool guesses_closed(std::uint32_t ip, double now);
    void send(const NetAddress& to, const std::vector<std::uint8_t>& bytes);
    void handle_peer(const Datagram& d, double now);
    void handle_master(const Datagram& d, double now, int& introductions);
    void handle_join(const JoinRequest& r, const NetAddress& from, double now);
    void handle_client_message(std::size_t index, const ChannelMessage& m, double now);
    void reject(const NetAddress& to, std::uint32_t nonce, std::uint8_t reason);
    // The removed player is told why, unless `tell` is false: its own endpoint asked to be
    // replaced, and a Leave there would only meet its next link.
    void remove_client(std::size_t index, std::uint8_t reason, double now, bool tell = true);
    void tell_roster(Client& c, double now);
    // One round for one slot; `for_line` does not wait for the previous round's acknowledgement, for
    // a line that must come after it.
    bool tell_slot(Client& c, std::uint8_t slot, const Client* who, double now, bool for_line);
    void relay_chat(Client& c, std::uint8_t slot, double now);
    // Drops the lines that would go unsaid anyway and, when the speaker has too many waiting, its oldest.
    static void make_room(Client::Told& t, const Client& speaker);
    const Client* client_in(std::uint8_t slot) const;
    // Whether this player's roster names the slot's player and has been acknowledged.
    bool knows_occupant(const Client& c, std::uint8_t slot, const Client* who) const;
    void queue_to(Client& c, std::uint8_t kind, std::span<const std::uint8_t> payload);
    void drop_overflowed(double now);
    bool holds_token(std::uint32_t token) const;
    void expire_reservations(double now);
    bool join_allowed(std::uint32_t ip, double now);
    struct JoinAllowance;
    JoinAllowance& allowance_of(std::uint32_t ip, double now);
    void forget_full_joining_addresses(double now);
    void spend_join(std::uint32_t ip);
    void give_join_back(std::uint32_t ip, double now);
    void reserve(const Client& c, double expiry);
    void send_world_states(double now);
    void register_at_master(double now);
    std::vector<std::uint8_t> accept_datagram(const Client& c) const;
    RemotePeer* peer_of(std::uint8_t slot);

    DatagramTransport& transport_;
    SessionInfo info_;
    PeerIdentity identity_;
    RandomSource random_;
    SipKey cookie_key_{};  // from the system's random source, whatever the token source is
    ChannelParams params_;
    std::vector<std::unique_ptr<Client>> clients_;
    std::uint32_t session_token_ = 0;
    std::vector<RemotePeer> peers_;
    std::vector<Reservation> reservations_;
    SessionEventQueue events_;
    HeroState own_state_;
    bool own_state_set_ = false;
    double last_world_state_ = -1e9;
    double start_time_ = -1;
    double last_update_ = 0;  // for removals outside update
    NetAddress master_;
    std::uint32_t session_id_ = 0;
    std::uint32_t session_key_ = 0;
    std::uint32_t register_nonce_ = 0;      // of the latest Register sent
    std::uint32_t acknowledged_nonce_ = 0;  // of the latest Register the master answered
    struct PunchBudget {
        NetAddress target;
        double allowance = 0;
        double last = 0;
    };
    std::vector<PunchBudget> punch_budgets_;
    struct SenderRecord {
        int failures = 0;
        double last_failure = 0;
        bool silent = false;
        double silent_until = 0;
        bool reported = false;                  // its first silence was logged or counted
        std::list<std::uint32_t>::iterator at;  // in failing_senders_, or in silenced_senders_ while silent
    };
    using SenderMap = std::map<std::uint32_t, SenderRecord>;
    void end_silence(SenderMap::iterator it);
    void forget_a_sender(double now);
    // A tree, not a hash table: the keys are chosen by whoever sends, and may be chosen to collide.
    std::size_t max_senders_ = max_join_senders;
    SenderMap senders_;                          // by IP
    std::list<std::uint32_t> failing_senders_;   // by last failure, oldest first
    std::list<std::uint32_t> silenced_senders_;  // by end of silence, soonest first
    // Names one address a line and counts the rest until the next line is due.
    struct AddressReport {
        std::uint8_t kind = 0;
        double next = 0;
        int unreported = 0;
        std::uint32_t last_ip = 0;
    };
    void report_address(AddressReport& report, std::uint32_t ip, double now);
    void flush_report(AddressReport& report, double now);
    void write_report(AddressReport& report, std::uint32_t ip, int others, double now);
    AddressReport silence_report_{session_event::sender_silenced};
    AddressReport pause_report_{session_event::joins_paused};
    GuessBudget guesses_{rejoin_miss_budget, rejoin_closed_seconds};
    struct JoinAllowance {
        double allowance = accepted_join_burst;
        double last = 0;
        double paused_until = -1;
        bool reported = false;  // its pause was logged or counted
    };
    std::size_t max_joining_ = max_joining_addresses;
    std::map<std::uint32_t, JoinAllowance> join_allowances_;  // by IP
    JoinAllowance strangers_;                                 // of the addresses the table has no room for
    double next_room_ = 0;                                    // no entry of the table is full again before this
    std::uint32_t public_number_ = 0;
    double next_registration_ = 0;
    double heartbeat_ = 10.0;
    std::int32_t registered_count_ = -1;
    NetAddress public_address_;
};

}  // namespace orvane::net
