/*
 * Writes whole files for the sample game, creating missing parent folders and replacing earlier
 * contents; text takes the same path as bytes.
 */
#include <fstream>
#include <stdexcept>

#include "sample_game/sample_parts.hpp"

namespace orvane::sample {

void put_file(const std::filesystem::path& file, const std::vector<unsigned char>& bytes) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check is enough here, because a failed open leaves the stream failed through the write.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void put_text(const std::filesystem::path& file, const std::string& text) {
    put_file(file, std::vector<unsigned char>(text.begin(), text.end()));
}

}  // namespace orvane::sample
