#pragma once

// The one meter of script work. A record is one step; what it makes the game do beyond that is
// charged by the primitives that do the work (lower-casing and hashing a name, copying or
// composing a text, going through entries, creating, loading a sector), at the rates below, to
// the meter of the running top-level call. The same meter reads the call's clock for the loops of
// the runtime and of the host alike, so a long loop stops between two of its units once the
// call's time is spent.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace orvane::script {

// Rates, in steps; a step is about the time of one plain record (some nanoseconds).
// A record's own operands cost one step each, and its bytes one step per this many.
inline constexpr std::size_t record_bytes_per_step = 64;
// A text copied or composed (its +Var() parts resolved), per this many bytes.
inline constexpr std::size_t text_bytes_per_step = 16;
// A name made into its key (lower-cased, hashed, and compared once where it is found), per this
// many bytes.
inline constexpr std::size_t key_bytes_per_step = 2;
// One entry a lookup or a removal goes through.
inline constexpr std::uint64_t entry_work = 1;
// A +Var() part of a name: a variable lookup.
inline constexpr std::uint64_t lookup_work = 4;
// Creating a creature or object (the lists grow into fresh memory), a variable (a name, an index
// entry, a slot), a dialog entry (indexed by its name; its bytes are charged like a record's).
inline constexpr std::uint64_t creation_work = 128;
inline constexpr std::uint64_t variable_work = 16;
inline constexpr std::uint64_t dialog_entry_work = 16;
// One piece of a trigger area, one cell tried for a spawn, one sector loaded.
inline constexpr std::uint64_t area_piece_work = 8;
inline constexpr std::uint64_t cell_try_work = 4;
inline constexpr std::uint64_t sector_load_work = 20000;
// The clock is read once this many steps or loop units were counted since the last read.
inline constexpr std::uint64_t steps_per_clock_read = 256;

// The backstop of a running call: its end on a steady clock, for costs no charge foresaw.
struct ScriptTimer {
    std::function<std::uint64_t()> now;  // nanoseconds; empty: no backstop
    std::uint64_t deadline = std::numeric_limits<std::uint64_t>::max();
    bool expired = false;

    // Reads the clock; true once the deadline has passed (and from then on until the next call).
    bool spent() {
        if (!expired && now && deadline != std::numeric_limits<std::uint64_t>::max() && now() >= deadline) {
            expired = true;
        }
        return expired;
    }
};

class ScriptMeter {
public:
    void charge(std::uint64_t steps) {
        work_ = steps > std::numeric_limits<std::uint64_t>::max() - work_ ? std::numeric_limits<std::uint64_t>::max()
                                                                          : work_ + steps;
    }
    // The primitives' charges.
    void keyed(std::size_t bytes) { charge(bytes / key_bytes_per_step); }
    void copied(std::size_t bytes) { charge(bytes / text_bytes_per_step); }
    void went_through(std::size_t entries) { charge(entries * entry_work); }
    void sectors_loaded(std::uint64_t count) {
        charge(count > std::numeric_limits<std::uint64_t>::max() / sector_load_work
                   ? std::numeric_limits<std::uint64_t>::max()
                   : count * sector_load_work);
    }
    // What was charged since the runtime last took it.
    std::uint64_t take();

    // One unit of a loop over operands or entries: true when the running call's time is spent,
    // and the loop stops before the unit. The clock is read every steps_per_clock_read units.
    bool out_of_time();
    void set_timer(ScriptTimer* timer) { timer_ = timer; }
    const ScriptTimer* timer() const { return timer_; }

private:
    std::uint64_t work_ = 0;
    std::uint64_t units_ = 0;
    ScriptTimer* timer_ = nullptr;
};

// The meter of the top-level call that runs now on this thread; null between calls, so that work
// outside scripts is nobody's charge.
ScriptMeter* running_meter();

// Makes a meter the running one for its lifetime; nests.
class RunningMeter {
public:
    explicit RunningMeter(ScriptMeter& meter);
    ~RunningMeter();
    RunningMeter(const RunningMeter&) = delete;
    RunningMeter& operator=(const RunningMeter&) = delete;

private:
    ScriptMeter* outer_;
};

// Charges to the running meter, if any.
inline void charge_keyed(std::size_t bytes) {
    if (ScriptMeter* m = running_meter()) m->keyed(bytes);
}
inline void charge_copied(std::size_t bytes) {
    if (ScriptMeter* m = running_meter()) m->copied(bytes);
}
inline void charge_entries(std::size_t entries) {
    if (ScriptMeter* m = running_meter()) m->went_through(entries);
}
inline void charge_steps(std::uint64_t steps) {
    if (ScriptMeter* m = running_meter()) m->charge(steps);
}
// For loops of the host: one unit, true when the running call's time is spent.
inline bool out_of_time() {
    ScriptMeter* m = running_meter();
    return m != nullptr && m->out_of_time();
}

// A name as the scripts compare it: its bytes with A-Z folded, and their hash. A name becomes its
// key once, where it enters (an operand of a record, a name stored with a trigger); lookups take
// the key, so a record that names one thing many times lower-cases and hashes it once. The hash
// is keyed with a secret drawn once per run: a mod cannot choose names that fill one bucket of
// an index, and nothing may depend on the order in which an index holds its names.
class NameKey {
public:
    NameKey();
    // Charged to the running meter.
    explicit NameKey(std::string_view name);
    const std::string& bytes() const { return bytes_; }
    std::size_t hash() const { return hash_; }
    bool empty() const { return bytes_.empty(); }
    bool operator==(const NameKey& other) const { return hash_ == other.hash_ && bytes_ == other.bytes_; }

private:
    std::string bytes_;
    std::size_t hash_;
};

struct NameKeyHash {
    std::size_t operator()(const NameKey& key) const { return key.hash(); }
};

}  // namespace orvane::script
