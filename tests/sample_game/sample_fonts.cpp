/*
 * Copies two installed DejaVu fonts into the game's font folder under other file names, replacing
 * earlier copies and stopping at the first failure.
 */
#include "sample_game/sample_fonts.hpp"

#include <stdexcept>
#include <utility>

namespace orvane::sample {

void write_sample_fonts(const std::filesystem::path& game) {
    const std::filesystem::path system = "/usr/share/fonts/truetype/dejavu";
    const std::filesystem::path folder = game / "font";
    std::filesystem::create_directories(folder);
    const std::pair<const char*, const char*> copies[] = {
        {"DejaVuSerif.ttf", "CAROLING.TTF"},
        {"DejaVuSans.ttf", "ANTQS__.TTF"},
    };
    for (const auto& [from, to] : copies) {
        // With an error_code the copy reports failure instead of throwing, so the exception below
        // can name the source file.
        std::error_code error;
        std::filesystem::copy_file(system / from, folder / to, std::filesystem::copy_options::overwrite_existing,
                                   error);
        if (error) throw std::runtime_error("Schrift fehlt: " + (system / from).string());
    }
}

}  // namespace orvane::sample
