#pragma once

// SHA-256 digests as 64 lower-case hexadecimal digits: the system's cryptography service
// on Windows, our own implementation elsewhere.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane {

// The digest of size bytes; empty when the service fails.
std::string sha256_hex(const std::uint8_t* data, std::size_t size);
// The digest of a whole file; empty when it cannot be opened or the service fails. A read
// error part way ends the input there. Uses one static buffer: not for two threads at once.
std::string sha256_file_hex(const std::wstring& path);

}  // namespace orvane
