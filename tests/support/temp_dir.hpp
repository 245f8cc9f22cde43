#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder, or a file inside it, as a string the engine's file functions take.
    std::string str(const std::string& relative = {}) const;

private:
    std::filesystem::path path_;
};

// Writes bytes or text to a file, creating its folders.
void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
void write_text(const std::filesystem::path& file, const std::string& text);
std::string read_all_text(const std::filesystem::path& file);
// A text file with CR LF line ends read as LF only: text streams such as the log write CR LF on Windows.
std::string read_text_lf(const std::filesystem::path& file);
// A picture a test made, copied into the folder ORVANE_TEST_PICTURES names (when it is set) for
// a person to look at; the test's own copy goes with its temporary folder.
void keep_picture(const std::filesystem::path& file);

}  // namespace orvane::test
