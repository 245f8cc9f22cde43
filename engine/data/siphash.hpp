#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvane {

using SipKey = std::array<std::uint8_t, 16>;

// SipHash-2-4: a keyed 64-bit MAC for short inputs. Without the key its value cannot be
// computed from other values, however many of them were seen.
std::uint64_t siphash_2_4(const SipKey& key, std::span<const std::uint8_t> data);
// The same of the eight little-endian bytes of `word`, without a buffer.
std::uint64_t siphash_2_4(const SipKey& key, std::uint64_t word);

}  // namespace orvane
