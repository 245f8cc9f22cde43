#pragma once

// The calls the game owes the scripts: a sector that came near, a trigger area the hero entered, a
// dialog a script opened, a talk, a pressed button, a chest's fill. They wait here in order until a
// frame has room for them, and leave only once their call ran, so that a spent frame makes a call
// late, never lost.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace orvane::script {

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

constexpr std::uint32_t owed_mask(OwedKind kind) { return 1u << static_cast<unsigned>(kind); }
inline constexpr std::uint32_t owed_all_kinds = (1u << owed_kind_count) - 1;

// What serving one call did with it.
enum class Served : std::uint8_t {
    done,  // its call ran (or there is nothing left to run): it leaves the queue
    wait,  // it cannot run yet (no sector loaded, a dialog shown): it stays, the next one is tried
    hold,  // it stays, and so does everything behind it
};

class OwedCalls {
public:
    // Queues the call behind the others; a call equal to one still waiting is merged into it. False
    // when `limit` calls of its kind wait already.
    bool add(const OwedCall& call, std::size_t limit);
    // Calls of the kinds in `kinds` (owed_mask bits), front to back, each once `room` says the frame
    // has room for it; the rest stay as they are. Calls queued meanwhile are served in the same pass.
    void serve(std::uint32_t kinds, const std::function<bool()>& room,
               const std::function<Served(const OwedCall&)>& run);
    // The waiting calls of the kinds, in order (a call being served is not waiting).
    std::vector<OwedCall> waiting(std::uint32_t kinds) const;
    std::size_t count(OwedKind kind) const { return counts_[static_cast<std::size_t>(kind)]; }
    // Drops waiting calls of the kinds, those for which `which` holds when it is given.
    void remove(std::uint32_t kinds, const std::function<bool(const OwedCall&)>& which = {});

private:
    struct Entry {
        OwedCall call;
        std::uint64_t serial = 0;
        bool running = false;
    };
    using Key = std::tuple<std::uint8_t, std::int32_t, std::int32_t, std::string>;
    static Key key_of(const OwedCall& call) {
        return {static_cast<std::uint8_t>(call.kind), call.id, call.owner, call.name};
    }
    std::size_t find(std::uint64_t serial) const;
    void forget(const Entry& entry);

    std::vector<Entry> entries_;  // in serial order
    std::set<Key> waiting_;       // keys of the entries not being served
    std::array<std::size_t, owed_kind_count> counts_{};
    std::uint64_t next_serial_ = 0;
};

}  // namespace orvane::script
