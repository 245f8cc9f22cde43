#pragma once

// Names that the standard library's unkeyed string hash maps to one value, so that every hash map
// keyed by them (a lower-cased name and its hash) holds them all in one bucket, whatever its
// bucket count: the worst a mod can do to the game's name indexes. The hash is the library's
// multiply-and-mix of 8-byte (4-byte on 32 bits) words, which is invertible word by word: after a
// prefix of our choice, the last word is solved for a fixed final state. Names hold neither a NUL
// nor an upper-case letter, so each is its own lower-cased key.

#include <cstddef>
#include <string>
#include <vector>

namespace orvane::sample {

// `count` distinct names of `length` bytes (a multiple of the word size and at least two words;
// longer ones are padded with 'n' before the counter word) that start with `lead` and share the
// hash of `std::hash<std::string>`. Empty when this library's hash is not the one solved for.
std::vector<std::string> colliding_names(std::size_t count, std::size_t length, char lead);

// Whether this standard library's string hash is the one colliding_names solves.
bool string_hash_is_solved();

}  // namespace orvane::sample
