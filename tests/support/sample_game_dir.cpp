/*
 * Puts the sample game into a folder, by copying a finished one where the environment names it and
 * by generating it otherwise.
 */
#include "support/sample_game_dir.hpp"

#include <cstdlib>
#include <system_error>

namespace orvane::test {

void place_sample_game(const std::filesystem::path& folder) {
    const char* written = std::getenv("ORVANE_SAMPLE_GAME");
    std::error_code error;
    // An unset, empty or wrong path falls through to the generator; the error code keeps the check
    // from throwing.
    if (written != nullptr && *written != '\0' && std::filesystem::is_directory(written, error)) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy(written, folder,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        return;
    }
    sample::write_sample_game(folder);
}

}  // namespace orvane::test
