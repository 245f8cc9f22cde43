#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/platform_files.hpp"

namespace orvane {

// A read-only random-access file, open for the object's whole life.
class FileReader {
public:
    explicit FileReader(std::string file_path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Exactly count bytes from offset.
    std::vector<std::uint8_t> read(std::uint64_t offset, std::uint32_t count) const;
    void read_into(std::uint64_t offset, void* dest, std::uint32_t count) const;
    // The bytes from offset, clipped at the end of the file.
    std::vector<std::uint8_t> read_up_to(std::uint64_t offset, std::uint32_t count) const;

    std::string path;         // the text error messages name
    std::uint64_t size = 0;   // taken once at opening

private:
    platform::FileHandle handle_ = platform::no_file;
};

std::vector<std::uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
// read_file without a leading UTF-8 byte-order mark.
std::string read_text_file(const std::string& path);

bool is_file(const std::string& path);
bool is_directory(const std::string& path);
std::string join_path(const std::string& folder, const std::string& name);
// The running program's folder, without a trailing separator; "." when unknown.
std::string module_directory();

std::string to_lower(std::string s);
std::string to_upper(std::string s);
std::string trim(const std::string& s);

}  // namespace orvane
