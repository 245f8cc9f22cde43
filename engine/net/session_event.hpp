#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace orvane::net {

// What host and client report to the session layer, which drains the queue every frame.
struct SessionEvent {
    std::uint8_t kind = 0;
    std::uint8_t slot = 0;
    std::string name;
    std::string text;
};

namespace session_event {
inline constexpr std::uint8_t connected = 0;
inline constexpr std::uint8_t rejected = 1;
inline constexpr std::uint8_t failed = 2;
inline constexpr std::uint8_t reconnecting = 3;
inline constexpr std::uint8_t reconnected = 4;
inline constexpr std::uint8_t player_joined = 5;
inline constexpr std::uint8_t player_left = 6;
inline constexpr std::uint8_t chat = 7;
inline constexpr std::uint8_t registered = 8;
inline constexpr std::uint8_t refused = 9;
// The host stopped answering an address's join requests for a while (text: the address; name:
// how many more addresses it silenced since the last such event without naming them, or empty).
inline constexpr std::uint8_t sender_silenced = 10;
// The host answers no join request with a rejoin token for a while (text: the seconds), but a
// player's from the endpoint its slot last had.
inline constexpr std::uint8_t rejoins_closed = 11;
// The client acts on no Leave from its host for a while (text: the seconds): someone at the
// host's endpoint sent too many wrong connection ids.
inline constexpr std::uint8_t host_leaves_closed = 12;
// The host refuses join requests from an address for a while (text: the address; name: how many
// more addresses it refused since the last such event without naming them, or empty): it joined
// too often.
inline constexpr std::uint8_t joins_paused = 13;
// A chat line said while the client has no link (text: the line): it goes out once the link is back.
inline constexpr std::uint8_t chat_held = 14;
// A chat line that was not sent and will not be (text: the line).
inline constexpr std::uint8_t chat_unsent = 15;
}  // namespace session_event

// A queue nobody drains (the session layer stalls) must not grow without end under a flood of
// joins or chat: beyond this many the oldest events are dropped.
inline constexpr std::size_t max_queued_events = 256;

class SessionEventQueue {
public:
    void push(std::uint8_t kind, std::uint8_t slot, std::string name, std::string text) {
        if (events_.size() >= max_queued_events) events_.pop_front();
        events_.push_back(SessionEvent{kind, slot, std::move(name), std::move(text)});
    }
    std::vector<SessionEvent> take() {
        std::vector<SessionEvent> out(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
        events_.clear();
        return out;
    }
    std::size_t size() const { return events_.size(); }

private:
    std::deque<SessionEvent> events_;
};

}  // namespace orvane::net
