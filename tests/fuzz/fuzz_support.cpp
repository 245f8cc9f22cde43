/*
 * Gives the process one temporary folder, writes fuzz inputs below it as files, and converts
 * between one input and several pieces parted by a text marker. The first write makes the folder
 * through scratch_folder, and the static object behind it removes the tree at exit. split_parts
 * returns views into the caller's bytes, which must outlive them, while join_parts copies into a
 * new buffer.
 */
#include "fuzz_support.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace orvane::fuzz {

namespace {

std::string make_scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvane-fuzz-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable copy that ends in a null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("no scratch folder");
    return buffer.data();
}

struct Scratch {
    std::string folder = make_scratch();
    ~Scratch() {
        // With an error code, a failed removal doesn't throw out of the destructor, which would
        // end the process.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

}  // namespace

const std::string& scratch_folder() {
    static Scratch scratch;
    return scratch.folder;
}

std::string write_scratch(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = std::filesystem::path(scratch_folder()) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path.string();
}

std::string write_scratch(const std::string& name, std::span<const std::uint8_t> bytes) {
    return write_scratch(name, bytes.data(), bytes.size());
}

std::vector<std::span<const std::uint8_t>> split_parts(const std::uint8_t* data, std::size_t size,
                                                       std::size_t max_parts) {
    std::vector<std::span<const std::uint8_t>> parts;
    const std::size_t marker = std::strlen(part_marker);
    std::size_t start = 0;
    // With max_parts 3 the search stops after two stored pieces, so later markers stay in the
    // third as plain bytes.
    for (std::size_t i = 0; i + marker <= size && parts.size() + 1 < max_parts;) {
        if (std::memcmp(data + i, part_marker, marker) == 0) {
            parts.emplace_back(data + start, i - start);
            i += marker;
            start = i;
        } else {
            ++i;
        }
    }
    // Runs for empty input too, so callers can use parts[0] without a check.
    parts.emplace_back(data + start, size - start);
    return parts;
}

std::vector<std::uint8_t> join_parts(const std::vector<std::vector<std::uint8_t>>& parts) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // strlen leaves out the array's closing null, which split_parts doesn't expect either.
        if (i) out.insert(out.end(), part_marker, part_marker + std::strlen(part_marker));
        out.insert(out.end(), parts[i].begin(), parts[i].end());
    }
    return out;
}

}  // namespace orvane::fuzz
