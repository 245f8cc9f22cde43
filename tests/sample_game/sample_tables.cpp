/*
 * Writes the sample game's binary record tables from small hand-filled specs. Each builder fills
 * specs, has a writer helper turn them into record bytes, and returns the whole archive as a byte
 * vector; write_sample_tables then puts each one at its path. The builders share no state, but
 * their numbers must agree with other sample data: creature ids with the types that the sector
 * scripts place, and sound numbers with the slots filled in sound.pak.
 */
#include "sample_game/sample_tables.hpp"

#include <cstdint>
#include <vector>

#include "sample_game/creature_table_writer.hpp"
#include "sample_game/item_table_writer.hpp"
#include "sample_game/motion_table_writer.hpp"
#include "sample_game/sample_items.hpp"
#include "sample_game/sample_parts.hpp"
#include "sample_game/sample_textures.hpp"
#include "sample_game/sound_profile_writer.hpp"
#include "sample_game/trigger_table_writer.hpp"
#include "sample_game/weapon_table_writer.hpp"
#include "sample_game/world_table_writer.hpp"

namespace orvane::sample {

namespace {

enum SampleSoundProfile : std::uint32_t { sword_sound_profile = 1, wolf_sounds = 2 };

std::vector<unsigned char> weapon_pak() { return weapon_pak_file(sample_weapon_records()); }

// The item rows go into the main table's slots that their byte 118 names.
std::vector<unsigned char> items_addon_pak() {
    const std::vector<ItemSlotRecord> rows = sample_item_rows();
    // The table is sized by the number of rows and so grows with sample_item_rows, while the main
    // Items.pak is written with a fixed 32768 slots.
    return items_pak_file(static_cast<std::uint32_t>(rows.size()), rows);
}

std::vector<unsigned char> creature_pak() {
    std::vector<std::vector<unsigned char>> rows;
    // Rows 1 to 9: the hero classes, walking 70 and running 180.
    for (std::uint32_t c = 1; c <= 9; ++c) {
        CreatureRecordSpec hero;
        hero.id = c;
        // For a hero the class equals the id. The wolf, skeleton and trader below reuse classes 1
        // to 3, so the class alone does not tell a hero from a creature.
        hero.creature_class = static_cast<std::uint8_t>(c);
        hero.base = {10, 10, 10, 10, 10, 10};
        hero.speed_walk = 70;
        hero.speed_run = 180;
        rows.push_back(creature_record_bytes(hero));
    }
    CreatureRecordSpec wolf;
    wolf.id = sample_wolf_type;
    wolf.creature_class = 1;
    wolf.exp_a = 20;
    wolf.exp_b = 35;
    wolf.base = {8, 12, 4, 2, 10, 6};
    wolf.speed_walk = 140;
    wolf.speed_run = 320;
    // The three bonus arrays are filled at the same index: place 0 holds kind 1, target 2 and
    // value 5, and the other places stay zero.
    wolf.bonus_kind = {1, 0, 0, 0, 0, 0};
    wolf.bonus_target = {2, 0, 0, 0, 0, 0};
    wolf.bonus_value = {5, 0, 0, 0, 0, 0};
    wolf.damping[0] = {10, 0, 0, 0, 0};
    CreatureRecordSpec skeleton;
    skeleton.id = sample_skeleton_type;
    skeleton.creature_class = 2;
    skeleton.flags = 1;
    skeleton.exp_a = 45;
    skeleton.exp_b = 60;
    skeleton.base = {12, 6, 3, 8, 14, 2};
    skeleton.speed_walk = 90;
    skeleton.speed_run = 180;
    skeleton.damping[1] = {0, 25, 0, 0, 0};
    CreatureRecordSpec trader;
    trader.id = sample_trader_type;
    trader.creature_class = 3;
    trader.base = {6, 6, 6, 6, 6, 6};
    trader.speed_walk = 60;
    trader.speed_run = 120;
    rows.push_back(creature_record_bytes(wolf));
    rows.push_back(creature_record_bytes(skeleton));
    rows.push_back(creature_record_bytes(trader));
    return creature_pak_file(rows);
}

std::vector<unsigned char> motions_pak() {
    std::vector<std::vector<unsigned char>> records;
    const float lengths[] = {1.0f, 0.8f, 1.5f};
    // Each record carries its index in both its first head word and its last word. Record 1, for
    // example, has length 0.8, half of it, 0.4, in block_a, and 0.8 again in block_b. The bound
    // must match the number of lengths.
    for (std::uint16_t i = 0; i < 3; ++i) {
        MotionRecordSpec m;
        m.head_words = {i, 0, 0, 0};
        m.block_a = {lengths[i], lengths[i] * 0.5f, 0.0f, 0.0f};
        m.block_b = {0.2f, 0.4f, lengths[i], 0, 0, 0, 0, 0, 0};
        m.last_word = i;
        records.push_back(motion_record_bytes(m));
    }
    return motions_pak_file(records);
}

// The empty first row puts Schwert at index 1 and Wolf at index 2, matching SampleSoundProfile. A
// nonzero number must be one that is_wav_sound accepts in sample_sounds.cpp, or its slot in
// sound.pak holds no WAV samples.
std::vector<unsigned char> sound_profiles_pak() {
    SoundProfileSpec sword;
    sword.name = "Schwert";
    sword.sounds[0] = {11, 12, 13, 0, 0, 0, 0, 0};  // swing
    sword.sounds[1] = {21, 0, 0, 0, 0, 0, 0, 0};    // hit
    SoundProfileSpec wolf;
    wolf.name = "Wolf";
    wolf.extra = 1;
    wolf.sounds[0] = {31, 32, 0, 0, 0, 0, 0, 0};
    wolf.sounds[2] = {41, 0, 0, 0, 0, 0, 0, 0};
    return sound_profiles_pak_file({{}, sound_profile_bytes(sword), sound_profile_bytes(wolf)});
}

std::vector<unsigned char> triggers_pak() {
    // An empty trigger lies between the two filled ones, so the third keeps its position only
    // while the gap stays.
    return triggers_pak_file(1, {{0x00010001, {4, 4, 2, 2}, 7}, {}, {0x00020003, {10, 12, 1, 1}, 9}});
}

}  // namespace

// The mixed upper and lower case in the names matters on file systems that tell case apart. The
// triggers go to World, not PAK.
void write_sample_tables(const std::filesystem::path& game) {
    put_file(game / "PAK" / "Weapon.pak", weapon_pak());
    put_file(game / "PAK" / "Items00.pak", items_addon_pak());
    put_file(game / "PAK" / "Creature.pak", creature_pak());
    put_file(game / "PAK" / "MOTIONS.PAK", motions_pak());
    put_file(game / "PAK" / "sndProfiles.pak", sound_profiles_pak());
    put_file(game / "World" / "Triggers.PAK", triggers_pak());
}

}  // namespace orvane::sample
