#pragma once

// The game's own saves GAME%02d.PAK ("AMS", version 27), read so that a game the original program
// saved can be continued: the head for the slot list, then the hero for the new game.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/byte_view.hpp"
#include "data/original_hero.hpp"
#include "savefile/original_archive.hpp"

namespace orvane {

namespace game {
class GameSession;
}
namespace interact {
class Interaction;
}

struct OriginalSaveDate {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t sixth = 0;
};

struct OriginalGameTime {
    std::uint16_t words[3] = {};
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
};

struct OriginalThumbnail {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;  // ARGB
};

struct OriginalObjectHead {
    std::uint32_t id = 0;
    std::uint32_t kind = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    double x = 0.0;
    double y = 0.0;
    std::int32_t level = 0;
    std::int32_t word = 0;
    std::int32_t triggerIndex = 0;
    std::int32_t nameId = 0;
};

struct OriginalCreature {
    OriginalObjectHead head;
    std::int32_t currentLife = 0;
    std::int32_t maximumLife = 0;
    std::uint32_t wordA = 0;
    std::uint32_t wordB = 0;
    double facingX = 0.0;
    double facingY = 0.0;
    std::vector<std::uint32_t> equipment;  // item types of the equipped ids, in slot order
};

struct OriginalGroundItem {
    OriginalObjectHead head;
    OriginalItem item;
};

struct OriginalWorld {
    bool valid = false;
    std::vector<OriginalCreature> creatures;
    std::vector<OriginalObjectHead> containers;  // kind 4
    std::vector<OriginalGroundItem> groundItems;
    std::vector<OriginalObjectHead> switches;  // kind 10
    std::vector<std::uint16_t> triggerStates;
    std::vector<std::uint32_t> startedSectors;
    std::vector<std::uint32_t> storedSectors;
};

struct OriginalDoneFunction {
    std::uint32_t index = 0;
    std::string name;
    bool operator==(const OriginalDoneFunction&) const = default;
};

struct OriginalQuest {
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    bool operator==(const OriginalQuest&) const = default;
};

struct OriginalVariable {
    std::string name;
    std::int32_t value = 0;
    bool operator==(const OriginalVariable&) const = default;
};

struct OriginalDialogName {
    std::string name;
    std::uint32_t picture = 0;
    std::uint32_t objectId = 0;
    bool operator==(const OriginalDialogName&) const = default;
};

// Text numbers without their bit 31; a line of 0 is none and left out.
struct OriginalQuestBookRecord {
    std::uint32_t state = 0;  // 100 solved, 101 failed, else open
    std::uint32_t questId = 0;
    bool noTarget = false;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t level = 0;
    std::uint32_t title = 0;
    std::vector<std::uint32_t> lines;
    bool operator==(const OriginalQuestBookRecord&) const = default;
};

struct OriginalQuestState {
    bool valid = false;
    std::uint32_t functionCount = 0;
    std::vector<OriginalDoneFunction> doneFunctions;
    std::vector<OriginalQuest> quests;
    std::vector<OriginalVariable> variables;
    std::vector<OriginalDialogName> dialogNames;  // only records with an object id
    std::vector<OriginalQuestBookRecord> book;
    bool bookRead = false;
};

struct OriginalSave {
    std::int32_t heroClass = 0;  // 1..9, 7 folded to 6
    bool addonWorld = false;
    bool headFlag = false;
    std::int32_t difficulty = 0;  // 0..5
    OriginalSaveDate saveDate;
    OriginalGameTime gameTime;
    std::string name;  // UTF-8
    OriginalThumbnail thumbnail;
    OriginalHeroInfo info;
    std::uint32_t heroObjectId = 0;
    double x = 0.0;
    double y = 0.0;
    std::int32_t level = 0;
    double facingX = 0.0;
    double facingY = 0.0;
    std::uint32_t currentLife = 0;
    std::uint32_t maximumLife = 0;
    OriginalHero hero;
    std::uint32_t cursorItemId = 0;
    bool riding = false;
    OriginalQuestState quest;
    OriginalWorld world;
    std::vector<std::string> warnings;
};

enum OriginalSaveSectionType : std::uint32_t {
    original_engine_section = 128,
    original_trigger_section = 129,
    original_name_section = 131,
    original_backpack_section = 141,
    original_thumbnail_section = 147,
    original_cursor_section = 152,
    original_objects_section = 160,
    original_quest_section = 161,
};

inline constexpr double original_world_limit = 343460.032;

void read_original_head(const std::uint8_t* bytes, std::size_t size, const OriginalArchive& archive, OriginalSave& out);
OriginalSave peek_original_save(const std::uint8_t* bytes, std::size_t size);
OriginalSave import_original_save(const std::uint8_t* bytes, std::size_t size);

// Object id -> position of the object's mark 0xFEEDF00D.
std::map<std::uint32_t, std::size_t> build_object_index(const std::uint8_t* objects, std::size_t size);
// The creature block of the object whose mark lies at mark, or an empty view.
ByteView find_engine_block(const std::uint8_t* objects, std::size_t size, std::size_t mark);
void import_hero_and_items(const std::uint8_t* bytes, std::size_t size, const OriginalArchive& archive,
                           const std::vector<std::uint8_t>& objects, const std::map<std::uint32_t, std::size_t>& index,
                           OriginalSave& out);

// The creatures, objects and ground items of the objects section and the trigger and sector
// section (129); throws on a broken sector section.
void import_original_world(const std::vector<std::uint8_t>& objects, const std::map<std::uint32_t, std::size_t>& index,
                           std::uint32_t hero_id, std::uint32_t controlled_id, const std::vector<std::uint8_t>& sectors,
                           OriginalWorld& out);

// The quest section (161); a section that does not read leaves the state not valid. The search for
// the quest block is linear in the section's size.
void import_original_quest_state(const std::uint8_t* bytes, std::size_t size, OriginalQuestState& out);

// The world merge into a freshly started game: the sectors whose start scripts had run, then the
// creatures of the save against the creatures of the scripts.
void init_started_sectors(game::GameSession& session, const OriginalWorld& world);
void merge_imported_creatures(game::GameSession& session, const OriginalWorld& world, const OriginalQuestState& quest,
                              std::vector<std::string>& warnings);
// The save's quest state into the quest runtime when it fits the script tree; a mismatch is one
// warning and changes nothing.
void check_imported_quest_state(game::GameSession& session, const OriginalQuestState& quest,
                                std::vector<std::string>& warnings);
// The interaction half of the merge: the quest book and dialog pictures, emptied containers,
// switched triggers and the items on the ground.
void apply_original_world(game::GameSession& session, interact::Interaction& interaction, const OriginalSave& save,
                          std::vector<std::string>& warnings);
void apply_original_quest_book(game::GameSession& session, interact::Interaction& interaction,
                               const OriginalQuestState& quest, std::vector<std::string>& warnings);

// Windows-1252 to UTF-8.
std::string windows1252_to_utf8(const std::uint8_t* text, std::size_t length);

// Puts the save's hero into the freshly started session; false with the reason in *error.
bool apply_imported_save(game::GameSession& session, const OriginalSave& save, std::vector<std::string>& warnings,
                         std::string* error);

}  // namespace orvane
