#pragma once

// What names cost the game: names a mod could choose to flood a hashed name index, and the
// processor time of the making of a name's key (timed as support/timing.hpp times everything).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/timing.hpp"

namespace orvane::test {

// The buckets of a standard hashed map after `count` single insertions into an empty one.
std::size_t buckets_after(std::size_t count);

// `count` distinct lower-case names, the prefix and a number in base 36, whose standard string
// hash (the same in every run) falls into one bucket of `buckets`; ordinary_names gives the first
// `count` names of the same form.
std::vector<std::string> names_in_one_bucket(std::size_t count, std::size_t buckets, const std::string& prefix);
std::vector<std::string> ordinary_names(std::size_t count, const std::string& prefix);

// `count` integer keys from `first` on that the standard integer hash, the value itself, puts into
// one bucket of `buckets` (multiples of it), as a mod or a save could choose type numbers, ids or
// groups; spread_keys gives `count` consecutive keys from `first` on.
std::vector<std::uint32_t> keys_in_one_bucket(std::size_t count, std::size_t buckets, std::uint32_t first);
std::vector<std::uint32_t> spread_keys(std::size_t count, std::uint32_t first);

// The time of making the name's key once (what the meter charges key_bytes_per_step for): an
// operation that finds a thing by a key made before stays well under it, one that lower-cases
// and hashes the name again does not.
double keying_seconds(const std::string& name);
// The same work, once a call, to be timed beside others (test::growth_check).
std::function<void()> keying_work(const std::string& name);

}  // namespace orvane::test
