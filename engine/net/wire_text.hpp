#pragma once

#include <cstdint>
#include <string>

namespace orvane::net {

// The first n bytes of s, moved back so that no UTF-8 character is split.
std::string cut_utf8(const std::string& s, std::uint32_t n);

// Makes a received text safe to show and log: control characters dropped, every byte that is
// not part of a well-formed UTF-8 character replaced by '?', blanks trimmed, cut to max bytes.
std::string sanitize_text(const std::string& s, std::uint32_t max);

}  // namespace orvane::net
