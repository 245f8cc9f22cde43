#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// The hash of an index whose keys come from outside (names a mod or a save chose): SipHash keyed
// with a secret drawn once per run, so that nobody can pick keys that fill one bucket. Nothing
// that is saved, traced or shown may follow the order of such an index.
std::size_t keyed_hash(std::string_view bytes);

// The same for an integer key (an id, a type or group number, a cell): the standard integer hash
// is the value itself, so keys that are multiples of a table's bucket count would all share one
// bucket. Signed keys are hashed as their value widened to 64 bits.
std::size_t keyed_int_hash(std::uint64_t value);

struct KeyedStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return keyed_hash(s); }
    std::size_t operator()(const std::string& s) const { return keyed_hash(s); }
};

// For every integer key type; a key of another integer type converts to the map's key type
// before the call, so lookups need no transparent form.
struct KeyedIntHash {
    std::size_t operator()(std::uint64_t value) const { return keyed_int_hash(value); }
};

}  // namespace orvane
