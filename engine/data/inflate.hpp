#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane {

// Decodes one complete raw deflate stream (RFC 1951). expected_size is a capacity hint;
// used_bytes, when given, receives the input bytes the stream occupied; output_limit
// (0 = none) is the most output allowed: a stream that would produce more fails with
// "inflate: mehr Ausgabe als erlaubt" before the excess is stored.
std::vector<std::uint8_t> inflate(const std::uint8_t* input, std::size_t input_size, std::size_t expected_size,
                                  std::size_t* used_bytes = nullptr, std::size_t output_limit = 0);

// A zlib stream (RFC 1950): header check, inflate, Adler-32 check when the trailer is there.
std::vector<std::uint8_t> zlib_decompress(const std::uint8_t* input, std::size_t input_size, std::size_t expected_size,
                                          std::size_t output_limit = 0);

// A zlib stream decoded into the caller's buffer; returns the bytes written. Output past
// capacity is ignored: decoding stops quietly when the buffer is full, and nothing is written
// or allocated past it (the Adler-32 trailer is then never reached and not tested).
std::size_t zlib_decompress_into(const std::uint8_t* input, std::size_t input_size, std::uint8_t* out,
                                 std::size_t capacity);

// Adler-32 of RFC 1950, continued from a previous value (1 starts a new one).
std::uint32_t adler32(const std::uint8_t* data, std::size_t size, std::uint32_t previous = 1);

}  // namespace orvane
