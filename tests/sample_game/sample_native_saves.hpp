#pragma once

// The game's own saves GAME%02d.PAK ("AMS", version 27) as its program writes them: head words,
// name, thumbnail, hero info, the objects with the hero's creature block and its items, the
// backpack and the engine head that names the controlled object.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orvane::sample {

// The quest section (161): the quest runtime's functions and quests, then the quest block found
// after some filler bytes, with dialog names, variables and the quest book.
struct NativeQuestBookSpec {
    std::uint32_t state = 0;  // 100 solved, 101 failed
    std::uint32_t quest = 0;
    bool target = true;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t level = 0;
    std::uint32_t title = 0;
    std::vector<std::uint32_t> lines;  // at most ten
};

struct NativeDialogNameSpec {
    std::string name;
    std::uint32_t picture = 0;
    std::uint32_t object = 0;
};

struct NativeQuestSpec {
    std::uint32_t head = 0xFEEDF00D;
    std::vector<std::string> functions;
    std::vector<std::uint32_t> done;                              // indexes into functions
    std::vector<std::pair<std::uint32_t, std::uint32_t>> quests;  // id, flags
    std::vector<std::pair<std::string, std::int32_t>> variables;
    std::vector<NativeDialogNameSpec> dialog_names;
    std::vector<NativeQuestBookSpec> book;
    std::size_t filler = 6;  // bytes between the runtime's part and the quest block
};

// The section's bytes; starts, when given, receives the offset at which each step of the layout
// begins (head, marks, counted blocks and skips in order), for cutting the section anywhere.
std::vector<unsigned char> native_quest_bytes(const NativeQuestSpec& spec, std::vector<std::size_t>* starts = nullptr);
// The sample quest as a native save holds it: the wolf hunt taken, its book entry with a target
// and two lines, the accepting function done, one variable and one dialog-name record.
NativeQuestSpec sample_native_quest();

struct NativeSaveSpec {
    std::uint32_t hero_class = 2;
    std::uint32_t campaign = 2;  // 2 base world, 3 add-on world
    std::uint32_t difficulty = 1;
    std::string name = "Am Turm";  // stored as given (Windows-1252)
    std::int32_t x = 3240 * 53 + 40;
    std::int32_t y = 3236 * 53 + 40;
    std::uint8_t level = 0;
    bool riding = false;  // the controlled object is a horse that carries the hero
    bool backpack = true;
    bool quest = true;  // with the quest section
    NativeQuestSpec quest_state = sample_native_quest();
    bool world_objects = true;      // the emptied chest, the switched lever and the item on the ground
    std::uint32_t cursor_item = 0;  // the item id held at the pointer (section 152); 0 none
    // Sector records after the sample's two, each of 140 bytes without entries, its start script
    // run and its creatures stored: saves as large as the reader takes.
    std::uint32_t more_sectors = 0;
    std::uint32_t plain_sectors = 0;  // of those the first records, with neither flag
    bool pack_sectors = false;        // the sector section zlib-packed
};

std::vector<unsigned char> native_save_bytes(const NativeSaveSpec& spec);

// Save/GAME00.PAK: a class-2 hero of level 7 with a sword, an axe in the backpack and gold, the
// wolf hunt taken, an emptied chest, a switched lever and a dagger on the ground; Save/GAME01.PAK
// the same with the quest ids of another script tree.
void write_sample_native_saves(const std::filesystem::path& game);

}  // namespace orvane::sample
