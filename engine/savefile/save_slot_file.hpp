#pragma once

// The engine's save slot files GAME00.OPX .. GAME99.OPX: a small head with the save time and
// name, a 128 x 96 thumbnail and the save payload as an opaque block.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/image.hpp"

namespace orvane {

inline constexpr int slot_file_count = 100;
inline constexpr std::int32_t thumbnail_width = 128;
inline constexpr std::int32_t thumbnail_height = 96;
inline constexpr std::uint32_t thumbnail_bytes = 128 * 96 * 4;
inline constexpr std::size_t slot_name_limit = 255;

// One slot file in memory.
struct SaveSlotFile {
    std::int32_t slot = 0;
    std::string name;
    std::uint64_t saveTime = 0;  // seconds since 1970-01-01 UTC
    Image thumbnail;             // 128 x 96 or empty
    std::vector<std::uint8_t> payload;
};

// The reader's cursor: once a read fails, every later one fails too.
struct SlotFileCursor {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    bool ok = true;

    bool has(std::size_t n);
    std::uint32_t read_u32();
};

std::string slot_file_name(int slot);       // "GAME%02d.OPX"
std::string original_save_name(int index);  // "GAME%02d.PAK"

// Builds the file in memory, writes it to the slot's name + ".tmp", flushes it to the disk and
// replaces the slot with it; false when any step fails, leaving an existing slot file as it was.
bool write_slot_file(const std::string& folder, const SaveSlotFile& file);
std::vector<std::uint8_t> build_slot_file_bytes(const SaveSlotFile& file);
bool read_slot_file_bytes(const std::vector<std::uint8_t>& bytes, SaveSlotFile& out, bool withPayload);
bool read_slot_file(const std::string& folder, int slot, SaveSlotFile& out);
// Every readable slot 0..99 without payloads, in slot order.
std::vector<SaveSlotFile> list_slot_files(const std::string& folder);
bool delete_slot_file(const std::string& folder, int slot);
// The first slot from 1 to 99 without a file (slot 0 is the quick save's); -1 when all exist.
int first_free_slot(const std::string& folder);
// Indexes 0..511 whose GAME%02d.PAK exists in the game's own save folder, ascending.
std::vector<int> list_original_saves(const std::string& folder);

}  // namespace orvane
