#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/pak_archive.hpp"

namespace orvane {

// One entry of an MDL archive: a model or a motion, each a head followed by its GRN file.
struct MdlEntry {
    std::string name;  // as stored in the head, letter case kept
    bool is_model = false;
    PakEntry pak;
    std::uint32_t extra_a = 0;  // not interpreted
    std::uint32_t data_offset = 0;
    std::uint32_t data_size = 0;  // 0: the entry has no GRN data
    std::uint16_t extra_b = 0;    // not interpreted
    // For a model: 256 motion numbers, 0 = none; motion n is entry model_count + n. Empty for a motion.
    std::vector<std::int32_t> motion_slots;
    float scale = 1.0f;
    std::array<float, 2> spare{1.0f, 1.0f};  // not used
};

// The archive of the game's models and motions (PAK tag "MDL"): entries 0 .. model_count-1 are
// models, the rest motions. Opening reads only the heads. A mod's loose models/<NAME>.grn
// replaces the entry of that name; the replacements are fixed when the archive opens.
// Read-only after construction; one thread.
class ModelArchive {
public:
    static constexpr std::uint32_t model_head_bytes = 1194;
    static constexpr std::uint32_t motion_head_bytes = 256;
    static constexpr std::size_t slot_count = 256;

    explicit ModelArchive(const std::string& path);
    ModelArchive(const ModelArchive&) = delete;
    ModelArchive& operator=(const ModelArchive&) = delete;

    // Throws std::out_of_range "MDL-Eintrag <index> fehlt in <path>" for a bad index.
    const MdlEntry& entry(std::uint32_t index) const;
    // The first model (models true) or motion whose name matches in any letter case; ".GRN" is
    // appended when missing. -1 when none does.
    int find(const std::string& name, bool models) const;
    // The entry of a motion number, or -1 when the archive has no such motion.
    int motion_entry_index(std::uint32_t motion_number) const;
    // The entry's GRN bytes: the mod's file when replaced, else the archive's data (empty for none).
    std::vector<std::uint8_t> read_entry(std::uint32_t index) const;

    const std::string& path() const { return pak.path(); }
    std::uint32_t entry_count() const { return static_cast<std::uint32_t>(entries.size()); }

    PakArchive pak;
    std::map<std::uint32_t, std::string> replaced;  // entry index -> the mod's GRN file
    std::uint32_t model_count = 0;
    std::uint32_t motion_count = 0;
    std::uint32_t model_head_size = 0;
    std::uint32_t motion_head_size = 0;
    std::uint32_t header_word = 0;  // header bytes 24..27, not interpreted
    std::vector<MdlEntry> entries;

private:
    void read_heads();
    void apply_mod_replacements();
};

}  // namespace orvane
