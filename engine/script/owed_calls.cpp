/*
 * Keeps calls in the order they were asked for and hands them out while a frame has room. add
 * gives each new call a rising serial, and serve merges the kinds by taking the smallest serial
 * due. An entry is either due, parked or running, and the indexes must change together with that
 * state. waiting_ maps the key of each entry that is not running to its serial, which is how
 * repeats are found.
 */
#include "script/owed_calls.hpp"

#include <algorithm>
#include <iterator>

namespace orvane::script {

OwedCall owed_call_of(const OwedCall& call) {
    OwedCall c = call;
    // A popup "X" asked for with owner 5 and again with owner 9 becomes the same key, so the
    // second request merges into the first. add and remove both go through here and must agree on
    // the key.
    switch (c.kind) {
        case OwedKind::popup:
            c.id = 0;
            c.owner = 0;
            break;
        case OwedKind::button:
            c.name.clear();
            break;
        default:
            c.owner = 0;
            c.name.clear();
            break;
    }
    return c;
}

bool OwedCalls::add(const OwedCall& given, std::size_t limit, bool parked) {
    const OwedCall call = owed_call_of(given);
    Key key = key_of(call);
    // Tested before the limit, so a repeat succeeds even when its kind is full. The entry already
    // there keeps its place and its parked state.
    if (waiting_.count(key) != 0) return true;
    const std::size_t k = index_of(call.kind);
    if (entries_[k].size() >= limit) return false;
    const std::uint64_t serial = next_serial_++;
    waiting_.emplace(std::move(key), serial);
    // Serials only rise, so the end is the right hint for the insertion here and in due_.
    entries_[k].emplace_hint(entries_[k].end(), serial, Entry{call, false, parked});
    if (parked) {
        parked_[ParkKey{static_cast<std::uint8_t>(k), call.id}].insert(serial);
    } else {
        due_[k].insert(due_[k].end(), serial);
    }
    return true;
}

void OwedCalls::unpark(std::size_t kind, std::uint64_t serial, const Entry& entry) {
    const auto p = parked_.find(ParkKey{static_cast<std::uint8_t>(kind), entry.call.id});
    if (p == parked_.end()) return;
    // An emptied set is dropped with its key, so parked_ holds no ids without calls.
    p->second.erase(serial);
    if (p->second.empty()) parked_.erase(p);
}

void OwedCalls::erase(std::size_t kind, std::uint64_t serial) {
    const auto it = entries_[kind].find(serial);
    if (it == entries_[kind].end()) return;
    const Entry& e = it->second;
    // A running entry gave up its key when serve started it. The key may by now belong to a newer
    // equal call, which has to stay findable.
    if (!e.running) {
        const auto w = waiting_.find(key_of(e.call));
        if (w != waiting_.end() && w->second == serial) waiting_.erase(w);
    }
    // Must come before the entry is erased, because unpark reads the call's id from it.
    if (e.parked) unpark(kind, serial, e);
    due_[kind].erase(serial);
    entries_[kind].erase(it);
}

void OwedCalls::serve(std::uint32_t kinds, const std::function<bool()>& room,
                      const std::function<Served(const OwedCall&)>& run) {
    // Per kind the serial from which its calls are still to be tried in this pass.
    std::array<std::uint64_t, owed_kind_count> from{};
    for (;;) {
        // The front among the kinds: the smallest serial that falls due at or behind each kind's mark.
        std::size_t kind = owed_kind_count;
        std::uint64_t serial = 0;
        // With sectors due at 4 and 9 and an area at 6, the order of service is 4, 6, 9. The mark
        // keeps a call that answered wait from being picked again in this pass.
        for (std::size_t k = 0; k < owed_kind_count; ++k) {
            if ((kinds & (1u << k)) == 0 || due_[k].empty()) continue;
            const auto it = due_[k].lower_bound(from[k]);
            if (it == due_[k].end()) continue;
            if (kind == owed_kind_count || *it < serial) {
                kind = k;
                serial = *it;
            }
        }
        if (kind == owed_kind_count) return;
        if (!room()) return;
        Entry& entry = entries_[kind].at(serial);
        // While its call runs the entry is no longer waiting: the same call asked for again by the
        // running code (a dialog that opens itself) is a new call, not a repeat.
        entry.running = true;
        due_[kind].erase(serial);
        waiting_.erase(key_of(entry.call));
        // A call with a lower serial that is woken later in this pass lies before the mark and is
        // left for the next pass.
        from[kind] = serial + 1;
        const OwedCall call = entry.call;  // the run may queue calls
        const Served served = run(call);
        const auto it = entries_[kind].find(serial);
        if (it == entries_[kind].end()) continue;  // dropped meanwhile
        if (served == Served::done) {
            // due_ and waiting_ were cleared of this serial before the run, so only the entry
            // itself is left to erase.
            entries_[kind].erase(it);
            continue;
        }
        Entry& after = it->second;
        after.running = false;
        // A repeat queued while it ran is merged into it.
        Key key = key_of(after.call);
        // The repeat has to go first: with its key still present the emplace below would do
        // nothing, and the key would point to an erased entry. The older serial survives, so the
        // call keeps its place.
        if (const auto repeat = waiting_.find(key); repeat != waiting_.end()) erase(kind, repeat->second);
        waiting_.emplace(std::move(key), serial);
        if (served == Served::park) {
            after.parked = true;
            parked_[ParkKey{static_cast<std::uint8_t>(kind), after.call.id}].insert(serial);
            continue;
        }
        due_[kind].insert(serial);
        // The serial is already back in due_, so the next pass starts with it again.
        if (served == Served::hold) return;
    }
}

void OwedCalls::wake(OwedKind kind, std::int32_t id) {
    const std::size_t k = index_of(kind);
    const auto p = parked_.find(ParkKey{static_cast<std::uint8_t>(k), id});
    if (p == parked_.end()) return;
    for (const std::uint64_t serial : p->second) {
        entries_[k].at(serial).parked = false;
        // The old serial is kept, so a woken call goes ahead of calls queued after it.
        due_[k].insert(serial);
    }
    parked_.erase(p);
}

void OwedCalls::wake_all(std::uint32_t kinds) {
    for (auto p = parked_.begin(); p != parked_.end();) {
        const std::size_t k = p->first.first;
        if ((kinds & (1u << k)) == 0) {
            ++p;
            continue;
        }
        for (const std::uint64_t serial : p->second) {
            entries_[k].at(serial).parked = false;
            due_[k].insert(serial);
        }
        p = parked_.erase(p);
    }
}

std::vector<OwedCall> OwedCalls::waiting(std::uint32_t kinds) const {
    std::vector<std::pair<std::uint64_t, const OwedCall*>> found;
    for (std::size_t k = 0; k < owed_kind_count; ++k) {
        if ((kinds & (1u << k)) == 0) continue;
        for (const auto& [serial, e] : entries_[k]) {
            if (!e.running) found.emplace_back(serial, &e.call);
        }
    }
    // Each kind's map is already sorted, but the kinds were collected one after the other.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<OwedCall> out;
    out.reserve(found.size());
    for (const auto& f : found) out.push_back(*f.second);
    return out;
}

void OwedCalls::remove(std::uint32_t kinds, const std::function<bool(const OwedCall&)>& which) {
    for (std::size_t k = 0; k < owed_kind_count; ++k) {
        if ((kinds & (1u << k)) == 0) continue;
        // The serials are gathered first, since erasing inside the loop would invalidate its
        // iterator. A running entry is passed over, because serve still has to settle it.
        std::vector<std::uint64_t> gone;
        for (const auto& [serial, e] : entries_[k]) {
            if (!e.running && (!which || which(e.call))) gone.push_back(serial);
        }
        for (const std::uint64_t serial : gone) erase(k, serial);
    }
}

bool OwedCalls::remove(const OwedCall& call) {
    // Fields the kind does not run with are cleared first, so they cannot keep the call from being
    // found.
    const auto w = waiting_.find(key_of(owed_call_of(call)));
    if (w == waiting_.end()) return false;
    erase(index_of(call.kind), w->second);
    return true;
}

}  // namespace orvane::script
