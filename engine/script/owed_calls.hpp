#pragma once

// The calls the game owes the scripts: a sector that came near, a trigger area the hero entered, a
// dialog a script opened, a talk, a pressed button, a chest's fill. They wait here in order until a
// frame has room for them, and leave only once their call ran, so that a spent frame makes a call
// late, never lost.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace orvane::script {

// What each kind runs with; the fields a kind does not name are not part of its call.
enum class OwedKind : std::uint8_t {
    sector = 0,       // id: sector key; its Init when not run yet, then its Enter
    sector_init = 1,  // id: sector key; its Init only
    area = 2,         // id: function index
    popup = 3,        // name: dialog name
    talk = 4,         // id: creature id
    button = 5,       // id: function index, owner: the dialog's speaker
    chest = 6,        // id: object id
};
inline constexpr std::size_t owed_kind_count = 7;

struct OwedCall {
    OwedKind kind = OwedKind::sector;
    std::int32_t id = 0;
    std::int32_t owner = 0;
    std::string name;

    bool operator==(const OwedCall&) const = default;
};

// The call with the fields its kind does not run with cleared: two calls that would run the same
// are one call whatever else they carried.
OwedCall owed_call_of(const OwedCall& call);

constexpr std::uint32_t owed_mask(OwedKind kind) { return 1u << static_cast<unsigned>(kind); }
inline constexpr std::uint32_t owed_all_kinds = (1u << owed_kind_count) - 1;

// What serving one call did with it.
enum class Served : std::uint8_t {
    done,  // its call ran (or there is nothing left to run): it leaves the queue
    wait,  // it cannot run yet (a dialog shown): it stays, the next one is tried; each pass tries it
    hold,  // it stays, and so does everything behind it
    park,  // it stays, but no pass tries it again until wake (kind, id) is called for it
};

// A pass costs the calls it serves plus those that fall due (woken or queued meanwhile), and a
// few steps for each kind it serves: a parked call costs nothing until it is woken, and a kind
// that is not served is never looked at.
class OwedCalls {
public:
    // Queues the call (as owed_call_of gives it) behind the others; a call equal to one still
    // waiting is merged into it. False when `limit` calls of its kind wait already. A call added
    // parked waits for wake (kind, id) as if a pass had parked it.
    bool add(const OwedCall& call, std::size_t limit, bool parked = false);
    // Calls of the kinds in `kinds` (owed_mask bits), front to back, each once `room` says the frame
    // has room for it; the rest stay as they are. Calls queued meanwhile are served in the same pass.
    void serve(std::uint32_t kinds, const std::function<bool()>& room,
               const std::function<Served(const OwedCall&)>& run);
    // Parked calls of the kind with the id fall due again, in their place.
    void wake(OwedKind kind, std::int32_t id);
    // Every parked call of the kinds falls due again.
    void wake_all(std::uint32_t kinds);
    // The waiting calls of the kinds, in order (a call being served is not waiting; a parked one is).
    std::vector<OwedCall> waiting(std::uint32_t kinds) const;
    std::size_t count(OwedKind kind) const { return entries_[index_of(kind)].size(); }
    // Drops waiting calls of the kinds, those for which `which` holds when it is given.
    void remove(std::uint32_t kinds, const std::function<bool(const OwedCall&)>& which = {});
    // Drops the waiting call equal to this one; false when none waits.
    bool remove(const OwedCall& call);

private:
    struct Entry {
        OwedCall call;
        bool running = false;
        bool parked = false;
    };
    using Key = std::tuple<std::uint8_t, std::int32_t, std::int32_t, std::string>;
    using ParkKey = std::pair<std::uint8_t, std::int32_t>;
    static Key key_of(const OwedCall& call) {
        return {static_cast<std::uint8_t>(call.kind), call.id, call.owner, call.name};
    }
    static std::size_t index_of(OwedKind kind) { return static_cast<std::size_t>(kind); }
    // Takes the entry out of every index and out of the queue.
    void erase(std::size_t kind, std::uint64_t serial);
    void unpark(std::size_t kind, std::uint64_t serial, const Entry& entry);

    // Per kind, by serial: every entry, and those a pass may try (neither running nor parked).
    std::array<std::map<std::uint64_t, Entry>, owed_kind_count> entries_;
    std::array<std::set<std::uint64_t>, owed_kind_count> due_;
    std::map<ParkKey, std::set<std::uint64_t>> parked_;
    std::map<Key, std::uint64_t> waiting_;  // the entry of each key that is not being served
    std::uint64_t next_serial_ = 0;
};

}  // namespace orvane::script
