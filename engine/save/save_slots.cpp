/*
 * Loads, saves, lists and deletes game saves in two kinds: the engine's own slot files and the
 * native saves of the original game, which are only read here. Loading takes two steps: load or
 * load_original fills a GameStart and keeps the payload or the import pending, then apply_loaded
 * puts it into the game built from that GameStart. Both steps share pendingPayload and
 * pendingImport, and the import wins if both are set. Slot numbers from original_slot_base up
 * select native saves throughout. Failures are logged and, where there is a result, returned as
 * false.
 */
#include "save/save_slots.hpp"

#include "save/game_state.hpp"

#include <cmath>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <utility>

#include "data/file_io.hpp"
#include "data/log.hpp"
#include "data/saturate_cast.hpp"
#include "data/shown_name.hpp"
#include "interact/interaction_state.hpp"
#include "save/game_state.hpp"
#include "save/save_game.hpp"
#include "savefile/save_payload.hpp"
#include "savefile/save_slot_file.hpp"
#include "ui/front_end_menu.hpp"
#include "world/game_session.hpp"

namespace orvane {
namespace {

const char* world_name(bool addon) { return addon ? "Tiefental" : "Tharnia"; }

// A width or height of zero or less gives a default Image, so a save without a usable picture
// still gets its row.
Image thumbnail_image(const OriginalThumbnail& t) {
    Image image;
    if (t.width <= 0 || t.height <= 0) return image;
    image.width = t.width;
    image.height = t.height;
    image.pixels = t.pixels;
    return image;
}

}  // namespace

// originalFolder starts empty, which keeps native saves out of list and out of the slot 0 fallback
// until set_original_folder is called.
SaveSlots::SaveSlots() : ownFolder(join_path(module_directory(), "save")) {}

SaveSlots::~SaveSlots() = default;

bool SaveSlots::load(std::int32_t slot, GameStart& out) {
    // Slot 1007 becomes native index 7; load_original checks the upper bound.
    if (slot >= original_slot_base) return load_original(slot - original_slot_base, out);
    SaveSlotFile file;
    if (slot < 0 || slot >= slot_file_count || !read_slot_file(ownFolder, slot, file)) {
        // The quick-load slot falls back to the native quick save when there is no own one.
        if (slot == 0 && !is_file(join_path(ownFolder, slot_file_name(0))) && !originalFolder.empty() &&
            is_file(join_path(originalFolder, original_save_name(0)))) {
            return load_original(0, out);
        }
        log_line(LogLevel::error, "Spielstand: Platz %d nicht lesbar", slot);
        return false;
    }
    // The payload is verified before its header is peeked, and out and the pending state change
    // only after that, so a refused slot leaves an earlier pending load as it was.
    std::string reason = verify_save_payload(file.payload.data(), file.payload.size());
    if (!reason.empty()) {
        log_line(LogLevel::error, "Spielstand: Platz %d: %s", slot, reason.c_str());
        return false;
    }
    SaveHeader header = peek_save_header(file.payload.data(), file.payload.size());
    out.hero_class = header.heroClass;
    out.world_class = header.worldClass;
    out.addon_world = header.addonWorld;
    out.difficulty = static_cast<std::int32_t>(header.difficulty);
    out.hero_name = header.heroName;
    // apply_loaded looks at the import first, so one left from an earlier load would be applied in
    // place of this payload.
    pendingImport.reset();
    pendingPayload = std::move(file.payload);
    startValue = header.startValue;
    log_line("Spielstand: Platz %d laden (Klasse %u, %s)", slot, header.heroClass, world_name(header.addonWorld));
    return true;
}

// The steps that can refuse the save, from the index check to the difficulty check, run before out
// or the pending state is touched. The path is built outside the try block because the error line
// needs it too.
bool SaveSlots::load_original(std::int32_t index, GameStart& out) {
    const std::string path = join_path(originalFolder, original_save_name(index));
    try {
        if (index < 0 || index > 511) throw std::runtime_error("Spielstand: kein Spielstand dieser Nummer");
        std::vector<std::uint8_t> bytes = read_file(path);
        auto import = std::make_unique<OriginalSave>(import_original_save(bytes.data(), bytes.size()));
        if (import->difficulty > 4) throw std::runtime_error("unbekannte Schwierigkeit");
        out.hero_class = static_cast<std::uint32_t>(import->heroClass);
        out.addon_world = import->addonWorld;
        out.difficulty = import->difficulty;
        out.hero_name = import->info.name;
        // An import supplies neither a hero file nor a world class, so both are reset rather than
        // left over from an earlier use of out.
        out.hero_file.clear();
        out.world_class = 0;
        pendingPayload.clear();
        pendingImport = std::move(import);
        // Returns to the member's default, as an own slot loaded earlier may have set another
        // value from its header.
        startValue = 1;
        log_line("Spielstand: %s laden (Klasse %u, %s)", shown_name(path).c_str(), out.hero_class,
                 world_name(out.addon_world));
        return true;
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "Spielstand: %s: %s", shown_name(path).c_str(), e.what());
        return false;
    }
}

// Consumes what is pending whether or not it succeeds, so a second call can't apply the same save
// again. The caller must have built the game from the GameStart that the load step filled.
bool SaveSlots::apply_loaded(game::GameSession& game, interact::Interaction* interaction) {
    bool ok = false;
    std::string error;
    if (pendingImport != nullptr) {
        std::unique_ptr<OriginalSave> import = std::move(pendingImport);
        // A separate list that starts with the import's own warnings and goes through both apply
        // steps; it is logged even when applying fails.
        std::vector<std::string> warnings = import->warnings;
        ok = apply_imported_save(game, *import, warnings, &error);
        // The interaction state is reset and the original world applied only after the import
        // itself has succeeded, and in that order.
        if (ok && interaction != nullptr) {
            interact::reset_interaction_state(*interaction);
            apply_original_world(game, *interaction, *import, warnings);
        }
        for (const std::string& w : warnings) log_line("Spielstand: %s", w.c_str());
        if (ok && game.hero != nullptr && game.hero_motion != nullptr) {
            const game::Hero& hero = *game.hero;
            log_line("Spielstand des Originals geladen: Stufe %d, Erfahrung %u, Gold %u, Zelle (%d, %d, Ebene %d)",
                     hero.stats.level, hero.stats.experience, hero.inventory.gold,
                     saturate_cast<int>(std::floor(game.hero_motion->x / 53.66563)),
                     saturate_cast<int>(std::floor(game.hero_motion->y / 53.66563)), game.hero_motion->level);
        }
    } else {
        // Also reached with nothing pending; the loaders then get an empty payload.
        std::vector<std::uint8_t> payload = std::move(pendingPayload);
        ok = interaction != nullptr ? load_game_state(game, *interaction, payload.data(), payload.size(), &error)
                                    : load_save_payload(game, payload.data(), payload.size(), &error, nullptr);
        if (ok) log_line("Spielstand: geladen, Spielzeit %.1f s", game.game_seconds);
    }
    // Matters after an import: a payload still held beside it would keep load_pending true.
    pendingPayload.clear();
    if (ok && game.script_host != nullptr) game.script_host->memory().recount();
    if (!ok) log_line(LogLevel::error, "Spielstand: Laden fehlgeschlagen: %s", error.c_str());
    return ok;
}

void SaveSlots::save(std::int32_t slot, const std::string& name, game::GameSession* game,
                     interact::Interaction* interaction) {
    // Only a session in phase 6 with a hero can be saved.
    if (game == nullptr || game->phase != 6 || game->hero == nullptr) {
        log_line(LogLevel::error, "Spielstand: keine laufende Sitzung");
        return;
    }
    // Only slots 0..99 are listed, so any other number takes the first free one.
    if (slot < 0 || slot >= slot_file_count) {
        slot = first_free_slot(ownFolder);
        if (slot < 0) {
            log_line(LogLevel::error, "Spielstand: kein freier Platz");
            return;
        }
    }
    SaveSlotFile file;
    file.slot = slot;
    file.name = name;
    file.saveTime = static_cast<std::uint64_t>(std::time(nullptr));
    file.thumbnail = thumbnail.thumbnail;
    // The payload is built completely before the slot file is written, so an exception here leaves
    // an existing save in that slot untouched.
    try {
        file.payload = interaction != nullptr ? save_game_state(*game, *interaction) : write_save_payload(*game, {});
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "Spielstand: Platz %d \"%s\" NICHT geschrieben (%s)", slot, shown_name(name).c_str(),
                 e.what());
        return;
    }
    bool written = write_slot_file(ownFolder, file);
    log_line(written ? LogLevel::normal : LogLevel::error, "Spielstand: Platz %d \"%s\" %s (%zu Byte)", slot,
             shown_name(name).c_str(), written ? "geschrieben" : "NICHT geschrieben", file.payload.size());
}

void SaveSlots::remove(std::int32_t slot) {
    if (slot >= original_slot_base) return;  // native saves are never deleted
    bool deleted = delete_slot_file(ownFolder, slot);
    log_line(deleted ? LogLevel::normal : LogLevel::error, "Spielstand: Platz %d %s", slot,
             deleted ? "gelöscht" : "nicht gelöscht");
}

std::vector<SaveSlotEntry> SaveSlots::list(const FrontEndMenu& texts) {
    return list(texts.text("UI_DATE_DATE"), texts.text("UI_DATE_TIME"));
}

// Own slots come first, then native saves. A native save that can't be read is logged and left out
// without ending the list.
std::vector<SaveSlotEntry> SaveSlots::list(const std::string& date_label, const std::string& time_label) {
    std::vector<SaveSlotEntry> rows;
    for (SaveSlotFile& file : list_slot_files(ownFolder)) {
        SaveSlotEntry row;
        row.slot = file.slot;
        row.name = file.name;
        row.file_name = slot_file_name(file.slot);
        row.thumbnail = std::move(file.thumbnail);
        row.date_text = format_slot_date(local_slot_date(file.saveTime), date_label, time_label);
        rows.push_back(std::move(row));
    }
    // Looks at the first row only, so it relies on list_slot_files putting slot 0 first.
    const bool own_zero = !rows.empty() && rows.front().slot == 0;
    if (originalFolder.empty()) return rows;
    for (int index : list_original_saves(originalFolder)) {
        const std::string path = join_path(originalFolder, original_save_name(index));
        try {
            std::vector<std::uint8_t> bytes = read_file(path);
            // A peek is enough here, as a row needs only name, picture and date; the full import
            // waits for load_original.
            OriginalSave save = peek_original_save(bytes.data(), bytes.size());
            SaveSlotEntry row;
            // Native index 12 is listed as 1012, which load maps back and remove refuses to
            // delete.
            row.slot = original_slot_base + index;
            row.name = save.name;
            row.file_name = original_save_name(index);
            row.thumbnail = thumbnail_image(save.thumbnail);
            SlotDate date{save.saveDate.year, save.saveDate.month, save.saveDate.day, save.saveDate.hour,
                          save.saveDate.minute};
            row.date_text = format_slot_date(date, date_label, time_label);
            row.native_save = true;
            // Marks native save 0 when no own slot 0 is listed, matching the fallback in load.
            row.slot0_fallback = index == 0 && !own_zero;
            rows.push_back(std::move(row));
        } catch (const std::exception& e) {
            log_line(LogLevel::error, "Spielstand: %s: %s", shown_name(path).c_str(), e.what());
        }
    }
    return rows;
}

// Leaves pendingPayload alone, since apply_loaded prefers the import and clears the payload
// afterwards.
void SaveSlots::set_pending_import(std::unique_ptr<OriginalSave> import) { pendingImport = std::move(import); }

void SaveSlots::clear_pending() {
    pendingPayload.clear();
    pendingImport.reset();
}

void SaveSlots::set_original_folder(std::string folder) { originalFolder = std::move(folder); }

}  // namespace orvane
