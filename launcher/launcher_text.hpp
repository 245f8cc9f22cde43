#pragma once

// What the launcher's pages show, computed without any window: folder rules, the mod list's
// status, details and conflict texts, the header picture and the hero class labels.

#include <cstdint>
#include <string>
#include <vector>

#include "data/image.hpp"
#include "launcher/mod_list.hpp"

namespace orvane {

inline constexpr const char* launcher_version = "0.16.0";
inline constexpr const char* launcher_engine_version = "0.15";
inline constexpr const char* launcher_caption = "re-orvaneprime Launcher";

std::string trim_blanks_and_quotes(const std::string& text);
std::wstring trim_blanks_and_quotes(const std::wstring& text);

// A relative folder taken against base: the engine runs with the launcher's folder as its
// current folder, so both must mean the same place. Empty stays empty.
std::string absolute_folder(const std::string& base, const std::string& folder);
// Trailing separators cut (a drive root stays), empty gives "mods" beside the launcher.
std::string resolve_mods_folder(const std::string& folder, const std::string& launcherFolder);

// A cell of the mod list as shown: a list column shows far fewer characters than this, so a
// longer text is cut after list_cell_characters code points and ends in an ellipsis. The list
// then costs what it shows, whatever a mod's ini holds.
inline constexpr std::size_t list_cell_characters = 256;
std::string list_cell_text(const std::string& text);
// The status column of a mod row (UTF-8).
std::string mod_status_text(const ModListEntry& entry);
// The two-line details of the selected row (selected -1: none).
std::string mod_details_text(const std::vector<ModListEntry>& mods, std::int32_t selected,
                             const std::string& modsFolder);

struct ConflictBox {
    std::string text;   // lines joined with "\r\n"
    std::string label;  // the label above the box
    std::int32_t count = 0;
};
ConflictBox conflict_box(const std::string& gameFolder, const std::string& modsFolder,
                         const std::vector<ModListEntry>& mods);

// The bright logo in the corner of the game's loading screen with a margin of 4 pixels, or
// an empty picture.
Image header_picture(const Image& loadingScreen);

// The label of a hero class in the -class list: the game's name when its text table is
// given and has one, else "Class n".
std::string hero_class_label(std::uint32_t heroClass, const std::string& gameFolder);

}  // namespace orvane
