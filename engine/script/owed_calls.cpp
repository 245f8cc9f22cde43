#include "script/owed_calls.hpp"

#include <algorithm>

namespace orvane::script {

bool OwedCalls::add(const OwedCall& call, std::size_t limit) {
    Key key = key_of(call);
    if (waiting_.count(key) != 0) return true;
    std::size_t& n = counts_[static_cast<std::size_t>(call.kind)];
    if (n >= limit) return false;
    ++n;
    waiting_.insert(std::move(key));
    entries_.push_back(Entry{call, next_serial_++, false});
    return true;
}

std::size_t OwedCalls::find(std::uint64_t serial) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), serial,
                                     [](const Entry& e, std::uint64_t s) { return e.serial < s; });
    return static_cast<std::size_t>(it - entries_.begin());
}

void OwedCalls::forget(const Entry& entry) {
    --counts_[static_cast<std::size_t>(entry.call.kind)];
    if (!entry.running) waiting_.erase(key_of(entry.call));
}

void OwedCalls::serve(std::uint32_t kinds, const std::function<bool()>& room,
                      const std::function<Served(const OwedCall&)>& run) {
    std::size_t i = 0;
    while (i < entries_.size()) {
        Entry& entry = entries_[i];
        if ((kinds & owed_mask(entry.call.kind)) == 0 || entry.running) {
            ++i;
            continue;
        }
        if (!room()) return;
        // While its call runs the entry is no longer waiting: the same call asked for again by the
        // running code (a dialog that opens itself) is a new call, not a repeat.
        entry.running = true;
        waiting_.erase(key_of(entry.call));
        const std::uint64_t serial = entry.serial;
        const OwedCall call = entry.call;  // the run may queue calls and move the entries
        const Served served = run(call);
        i = find(serial);
        if (i >= entries_.size() || entries_[i].serial != serial) continue;  // dropped meanwhile
        Entry& after = entries_[i];
        if (served == Served::done) {
            forget(after);
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        after.running = false;
        // A repeat queued while it ran is merged into it.
        for (std::size_t k = i + 1; k < entries_.size(); ++k) {
            if (!entries_[k].running && entries_[k].call == after.call) {
                forget(entries_[k]);
                entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        }
        waiting_.insert(key_of(after.call));
        if (served == Served::hold) return;
        ++i;
    }
}

std::vector<OwedCall> OwedCalls::waiting(std::uint32_t kinds) const {
    std::vector<OwedCall> out;
    for (const Entry& e : entries_) {
        if ((kinds & owed_mask(e.call.kind)) != 0 && !e.running) out.push_back(e.call);
    }
    return out;
}

void OwedCalls::remove(std::uint32_t kinds, const std::function<bool(const OwedCall&)>& which) {
    std::erase_if(entries_, [&](const Entry& e) {
        if (e.running || (kinds & owed_mask(e.call.kind)) == 0 || (which && !which(e.call))) return false;
        forget(e);
        return true;
    });
}

}  // namespace orvane::script
