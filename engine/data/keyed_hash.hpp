#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

// The hash of an index whose keys come from outside (names a mod or a save chose): SipHash keyed
// with a secret drawn once per run, so that nobody can pick keys that fill one bucket. Nothing
// that is saved, traced or shown may follow the order of such an index.
std::size_t keyed_hash(std::string_view bytes);

struct KeyedStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return keyed_hash(s); }
    std::size_t operator()(const std::string& s) const { return keyed_hash(s); }
};

}  // namespace orvane
