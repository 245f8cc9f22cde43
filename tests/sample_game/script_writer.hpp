#pragma once

// Compiled quest scripts in the game's own layout: NetScript records and operands, the code
// blobs, Vectoren.bin and DefPos.bin of one script folder.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::sample {

using ScriptBytes = std::vector<unsigned char>;

// One record: u16 opcode, u16 length including the 4 header bytes, then the body.
ScriptBytes script_record(std::uint16_t opcode, const ScriptBytes& body = {});
// Operands: the tag byte, then the value as the tag's kind lays it out.
ScriptBytes operand_flag(std::uint8_t tag);                                               // kind 1
ScriptBytes operand_u8(std::uint8_t tag, std::uint8_t value);                             // kind 2
ScriptBytes operand_u16s(std::uint8_t tag, const std::vector<std::uint16_t>& values);     // kinds 3-5
ScriptBytes operand_i32s(std::uint8_t tag, const std::vector<std::int32_t>& values);      // kinds 6-9, 14, 15, 17
ScriptBytes operand_text(std::uint8_t tag, const std::string& text);                      // kind 10
ScriptBytes operand_texts(std::uint8_t tag, const std::string& a, const std::string& b);  // kind 11
// kinds 12, 13; expression only for kind 13 with a negative number
ScriptBytes operand_number_text(std::uint8_t tag, std::int32_t number, const std::string& text,
                                const std::string& expression = {});
ScriptBytes operand_position_name(std::uint8_t tag, const std::string& name);  // kind 14: -2, name
ScriptBytes operand_variable(std::uint8_t tag, const std::string& name);       // kind 15: -1234567, name
ScriptBytes operand_choice(std::uint8_t tag, std::uint8_t value, const std::string& text = {});  // kind 16
ScriptBytes operand_variable_ref(std::uint8_t tag, const std::string& name);   // kind 17: 9F EF BE ED FE, name
ScriptBytes operand_variable_ref4(std::uint8_t tag, const std::string& name);  // kind 18: EF BE ED FE, name
ScriptBytes concat(std::initializer_list<ScriptBytes> parts);

// The 80-byte dialog entry (DefPos.bin and the body of DialogEintrag).
ScriptBytes dialog_entry(const std::string& name, std::int32_t function, std::int32_t picture, std::int32_t lead = -1,
                         std::int32_t trail = 0);

struct ScriptFunctionSpec {
    std::string name;
    ScriptBytes code;  // appended to FunkCode.bin; offset and length follow from it
    std::int32_t quest = -1;
    std::int32_t region = 0;
    std::int32_t spare = 0;
};
struct QuestSpec {
    std::int32_t id = 0;
    std::string name;
    bool text_block_filled = false;
    std::array<std::int32_t, 8> values{};
};
struct RegionEntrySpec {
    std::vector<std::int32_t> ids;
    std::array<std::int32_t, 4> numbers{};
    std::array<std::uint8_t, 8> bytes{};
};
struct ScriptRegionSpec {
    std::int32_t id = 0;
    std::string name;
    std::array<std::int32_t, 5> values{};
    std::array<std::vector<std::int32_t>, 3> lists;
    std::vector<RegionEntrySpec> entries;
};
struct PositionSpec {
    std::string name;
    std::array<std::int32_t, 4> values{};
    bool unset = false;  // lead 0 and 16 bytes of 0xCC, else lead 1 and zeros
};

struct ScriptFolderSpec {
    std::vector<ScriptFunctionSpec> functions;  // index 0 is the game's empty placeholder
    std::vector<QuestSpec> quests;
    std::vector<ScriptRegionSpec> regions;
    ScriptBytes vectoren_tail;  // bytes after the last region
    ScriptBytes start_code, quest_code, quest_pool_code;
    bool write_defpos = true;
    bool defpos_marker = false;  // DefPos.bin is only the word 1234
    std::vector<PositionSpec> positions;
    std::vector<ScriptBytes> dialogs;  // 80-byte entries
};

// FunkCode.bin: the function bodies one after the other.
ScriptBytes funk_code_file(const ScriptFolderSpec& spec);
ScriptBytes vectoren_file(const ScriptFolderSpec& spec);
ScriptBytes defpos_file(const ScriptFolderSpec& spec);
// Writes FunkCode.bin, StartCode.bin, QuestCode.bin, QuestPoolCode.bin, Vectoren.bin and
// (when wanted) DefPos.bin into folder.
void write_script_folder(const std::filesystem::path& folder, const ScriptFolderSpec& spec);

}  // namespace orvane::sample
