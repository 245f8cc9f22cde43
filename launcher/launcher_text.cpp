/*
 * Turns the launcher's data into what its pages show, without touching a window. The folder
 * functions settle which folder a typed text means, the mod list functions build status, details
 * and conflict texts from ModListEntry records, and the last two take a logo and class names from
 * the game's own data. Names pass through shown_name before they enter a message. The functions
 * keep no state between calls, and unusable game data leads to a fallback text or an empty
 * picture.
 */
#include "launcher/launcher_text.hpp"

#include <algorithm>
#include <exception>

#include "data/file_io.hpp"
#include "data/shown_name.hpp"
#include "data/text_table.hpp"

namespace orvane {

namespace {

// Cuts blanks and quotes in any mixture from both ends and leaves those inside alone. A text made
// only of them ends with first == last and gives an empty string.
template <typename S>
S trim_chars(const S& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    auto cut = [](auto c) { return c == ' ' || c == '"'; };
    while (first < last && cut(text[first])) ++first;
    while (last > first && cut(text[last - 1])) --last;
    return text.substr(first, last - first);
}

bool is_absolute(const std::string& path) {
    return !path.empty() && (path[0] == '\\' || path[0] == '/' || (path.size() >= 2 && path[1] == ':'));
}

}  // namespace

std::string trim_blanks_and_quotes(const std::string& text) { return trim_chars(text); }
std::wstring trim_blanks_and_quotes(const std::wstring& text) { return trim_chars(text); }

std::string absolute_folder(const std::string& base, const std::string& folder) {
    if (folder.empty() || is_absolute(folder)) return folder;
    return join_path(base, folder);
}

std::string resolve_mods_folder(const std::string& folder, const std::string& launcherFolder) {
    std::string f = folder;
    while (f.size() > 3 && (f.back() == '\\' || f.back() == '/')) f.pop_back();
    if (f.empty()) return join_path(launcherFolder, "mods");
    return absolute_folder(launcherFolder, f);
}

std::string list_cell_text(const std::string& text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes are not counted, so characters goes up once per code point and the
        // cut always falls on a lead byte, never inside a sequence.
        if ((static_cast<unsigned char>(text[i]) & 0xC0u) == 0x80u) continue;
        // The old count is compared, so a text of exactly 256 code points stays whole and the
        // 257th is the first to be dropped.
        if (characters++ == list_cell_characters) return text.substr(0, i) + "\xE2\x80\xA6";
    }
    return text;
}

std::string mod_status_text(const ModListEntry& entry) {
    // The order decides which state is shown: a missing folder hides the engine demand, and that
    // hides the note about mod.ini.
    if (!entry.exists) return "Folder missing";
    if (entry.needs_newer_engine()) {
        return "Needs engine " + shown_name(entry.min_engine) + " (this is " + launcher_engine_version + ")";
    }
    return entry.has_ini ? "OK" : "OK (no mod.ini)";
}

std::string mod_details_text(const std::vector<ModListEntry>& mods, std::int32_t selected,
                             const std::string& modsFolder) {
    // The sign is tested before the cast, which would turn -1 into a huge index. With nothing
    // selected, the hint appears only if the list is empty.
    if (selected < 0 || static_cast<std::size_t>(selected) >= mods.size()) {
        if (mods.empty()) {
            return "No mods yet. Install a mod from a .zip file or put mod folders into " + shown_name(modsFolder) +
                   ".";
        }
        return {};
    }
    const ModListEntry& e = mods[static_cast<std::size_t>(selected)];
    const std::string dot = "  \xC2\xB7  ";
    std::string t = shown_name(e.name);
    // Empty fields drop out together with their joining words, so a mod with neither version nor
    // author starts with its name and goes straight to the folder.
    if (!e.version.empty()) t += " " + shown_name(e.version);
    if (!e.author.empty()) t += " by " + shown_name(e.author);
    t += dot + "folder " + shown_name(e.folder);
    if (!e.min_engine.empty()) t += dot + "needs engine " + shown_name(e.min_engine);
    t += "\r\n";
    t += e.description.empty() ? "(no description)" : e.description;
    return t;
}

ConflictBox conflict_box(const std::string& gameFolder, const std::string& modsFolder,
                         const std::vector<ModListEntry>& mods) {
    ConflictBox box;
    for (const ModListEntry& e : mods) {
        if (e.active && e.needs_newer_engine()) {
            // These warnings are not added to count, so a box with only warnings keeps the plain
            // "Conflicts:" label.
            box.text += "\"" + shown_name(e.name) + "\" needs engine " + shown_name(e.min_engine) +
                        " and will be skipped by this engine.\r\n";
        }
    }
    try {
        for (const ConflictRow& row : build_conflict_report(gameFolder, modsFolder, mods, assemble_net_script_names)) {
            box.text += shown_name(row.key) + ": \"" + shown_name(row.winner) + "\" wins over \"" +
                        shown_name(row.loser) + "\"\r\n";
            ++box.count;
        }
    } catch (const std::exception& e) {
        box.text += std::string("Could not check for conflicts: ") + e.what() + "\r\n";
        // The label must not announce a number when the check did not finish.
        box.count = 0;
    }
    // Has to come after both sources of text, so that a warning or an error message also keeps
    // this line away.
    if (box.text.empty()) box.text = "No conflicts between the active mods.";
    while (!box.text.empty() && (box.text.back() == '\r' || box.text.back() == '\n')) box.text.pop_back();
    box.label = box.count > 0 ? "Conflicts (" + std::to_string(box.count) + ", the mod higher up wins):" : "Conflicts:";
    return box;
}

Image header_picture(const Image& bmp) {
    Image out;
    // The search below reads up to column 959 and row 249, so a smaller picture would be read out
    // of bounds.
    if (bmp.width < 960 || bmp.height < 250) return out;
    // Each minimum starts past the search area's far edge and each maximum at its near edge, so if
    // no bright pixel is found max stays below min and the picture comes out empty.
    int min_x = 960, max_x = 740, min_y = 250, max_y = 20;
    for (int y = 20; y < 250; ++y) {
        for (int x = 740; x < 960; ++x) {
            const std::uint32_t p = bmp.pixels[static_cast<std::size_t>(y) * bmp.width + x];
            // Sums the three colour bytes and ignores the top one. 20 + 20 + 20 still counts as
            // dark; 21 + 20 + 20 is bright.
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 60) {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
        }
    }
    if (max_x <= min_x || max_y <= min_y) return out;
    const int left = std::max(min_x - 4, 0);
    const int top = std::max(min_y - 4, 0);
    // The margin may leave the search area but not the picture: with a width of 960, max_x = 959
    // stays 959 instead of 963.
    const int right = std::min(max_x + 4, bmp.width - 1);
    const int bottom = std::min(max_y + 4, bmp.height - 1);
    // Both edges are included: bright columns 800 to 899 give 796 to 903, a width of 108.
    out.width = right - left + 1;
    out.height = bottom - top + 1;
    out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height);
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x)
            out.pixels.push_back(bmp.pixels[static_cast<std::size_t>(y) * bmp.width + x]);
    }
    return out;
}

std::string hero_class_label(std::uint32_t heroClass, const std::string& gameFolder) {
    std::string label;
    if (!gameFolder.empty()) {
        try {
            label = load_text_table(join_path(gameFolder, "scripts\\us\\global.res")).text(number_text_key(heroClass));
        } catch (const std::exception&) {
            // An unreadable text table is no error here; the empty label leads to the numbered one
            // below, such as "Class 3".
            label.clear();
        }
    }
    return label.empty() ? "Class " + std::to_string(heroClass) : label;
}

}  // namespace orvane
