/*
 * Gives tests folders of their own and small helpers to write and read files in them. Bytes go out
 * and come in through binary streams, so line ends are not translated; read_text_lf is built on
 * the plain read and drops the CRs afterwards. Failing to make a folder or write a file throws,
 * while clean-up and the copying of pictures ignore errors.
 */
#include "support/temp_dir.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace orvane::test {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "orvane-test-" << rd() << "-" << counter++;
        std::filesystem::path p = base / name.str();
        // False means that the folder exists already, perhaps from another process, so the next
        // name is tried and no folder is shared.
        if (std::filesystem::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::str(const std::string& relative) const {
    return relative.empty() ? path_.string() : (path_ / relative).string();
}

void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    // A bare file name has no parent, and there is no folder to create.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void write_text(const std::filesystem::path& file, const std::string& text) {
    write_bytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string read_all_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string read_text_lf(const std::filesystem::path& file) {
    std::string out;
    for (char c : read_all_text(file)) {
        // Drops every CR, also one without an LF after it.
        if (c != '\r') out += c;
    }
    return out;
}

void keep_picture(const std::filesystem::path& file) {
    const char* folder = std::getenv("ORVANE_TEST_PICTURES");
    if (!folder || !*folder) return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Pictures of the same file name replace each other, whichever test made them.
    std::filesystem::copy_file(file, std::filesystem::path(folder) / file.filename(),
                               std::filesystem::copy_options::overwrite_existing, ec);
}

}  // namespace orvane::test
