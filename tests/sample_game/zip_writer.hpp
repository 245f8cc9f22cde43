#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sample_game/png_writer.hpp"

namespace orvane::sample {

// One member of a ZIP archive as a writer of the format lays it out. The optional fields
// override what the writer would compute, to build broken archives.
struct ZipItem {
    std::string name;  // the name bytes as stored
    std::vector<unsigned char> data;
    std::uint16_t method = 0;  // 0 stored, 8 deflate (other values store the data as given)
    DeflateKind deflate = DeflateKind::fixed;
    std::uint16_t flags = 0;
    std::uint16_t made_by = 20;  // high byte: the system that made it (0 DOS, 3 Unix)
    std::uint32_t external = 0;  // external attributes; Unix mode bits in the high 16
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> compressed_size;
    std::optional<std::uint32_t> uncompressed_size;
    std::optional<std::vector<unsigned char>> payload;  // stored bytes instead of the encoded data
};

// A directory entry, and a Unix symbolic link whose data is its target.
ZipItem zip_directory(const std::string& name);
ZipItem zip_symlink(const std::string& name, const std::string& target);

// Where the parts of a written archive lie, for tests that patch single fields.
struct ZipLayout {
    std::vector<unsigned char> bytes;
    std::vector<std::size_t> local_headers;
    std::vector<std::size_t> central_headers;
    std::size_t end_record = 0;
};

ZipLayout zip_layout(const std::vector<ZipItem>& items, const std::string& comment = {});
std::vector<unsigned char> zip_file(const std::vector<ZipItem>& items, const std::string& comment = {});

}  // namespace orvane::sample
