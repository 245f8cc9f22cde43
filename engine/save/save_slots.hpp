#pragma once

// The save manager of the Session: the engine's own slots GAME00.OPX .. GAME99.OPX beside the
// program, the game's native saves GAME%02d.PAK, the slot list for the save and load screens,
// and the two-step load (read and keep now, apply once the new game is built).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/image.hpp"
#include "save/original_save.hpp"
#include "savefile/save_slot_entry.hpp"
#include "savefile/slot_date.hpp"
#include "savefile/thumbnail_capture.hpp"
#include "world/game_start.hpp"

namespace orvane {

class FrontEndMenu;

namespace game {
class GameSession;
}
namespace interact {
class Interaction;
}

// Slot numbers from this on stand for the native save of index slot - 1000.
inline constexpr std::int32_t original_slot_base = 1000;

class SaveSlots {
public:
    SaveSlots();
    ~SaveSlots();

    bool load(std::int32_t slot, GameStart& out);
    bool load_original(std::int32_t index, GameStart& out);
    bool apply_loaded(game::GameSession& game, interact::Interaction* interaction);
    void save(std::int32_t slot, const std::string& name, game::GameSession* game, interact::Interaction* interaction);
    void remove(std::int32_t slot);
    std::vector<SaveSlotEntry> list(const FrontEndMenu& texts);
    // The rows with the date labels given directly.
    std::vector<SaveSlotEntry> list(const std::string& date_label, const std::string& time_label);
    void set_pending_import(std::unique_ptr<OriginalSave> import);
    // Drops the loaded payload and the pending import: a load that failed leaves nothing behind
    // for the next game to pick up.
    void clear_pending();
    void set_original_folder(std::string folder);
    bool load_pending() const { return !pendingPayload.empty() || pendingImport != nullptr; }

    std::string ownFolder;
    std::string originalFolder;
    std::unique_ptr<OriginalSave> pendingImport;
    ThumbnailCapture thumbnail;
    std::vector<std::uint8_t> pendingPayload;
    std::uint32_t startValue = 1;
};

}  // namespace orvane
