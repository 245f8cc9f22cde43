/*
 * Builds the binary files of one script folder from a ScriptFolderSpec. The operand functions each
 * return a tag byte with its value, concat joins such pieces, and script_record puts the header in
 * front of them; the results can serve as the code blobs in the spec. write_script_folder stores
 * those blobs and derives Vectoren.bin and DefPos.bin from the same spec. The function directory
 * in Vectoren.bin matches FunkCode.bin only because both walk spec.functions in the same order, so
 * the two have to be built from one unchanged spec.
 */
#include "sample_game/script_writer.hpp"

#include "sample_game/byte_sink.hpp"
#include "sample_game/sample_parts.hpp"

namespace orvane::sample {

namespace {

ScriptBytes tagged(std::uint8_t tag, const ByteSink& value) {
    ScriptBytes out{tag};
    out.insert(out.end(), value.bytes.begin(), value.bytes.end());
    return out;
}

// No length is stored, so the closing zero is the only end mark, and a NUL inside the text would
// end it early for a reader.
void cstring(ByteSink& s, const std::string& text) {
    s.append(ScriptBytes(text.begin(), text.end()));
    s.u8(0);
}

}  // namespace

// The length field counts its own header: an empty body gives 4, a body of 6 bytes gives 10. It
// has 16 bits, so a body can hold at most 65531 bytes.
ScriptBytes script_record(std::uint16_t opcode, const ScriptBytes& body) {
    ByteSink s;
    s.u16(opcode);
    s.u16(static_cast<std::uint32_t>(body.size() + 4));
    s.append(body);
    return s.bytes;
}

ScriptBytes operand_flag(std::uint8_t tag) { return {tag}; }

ScriptBytes operand_u8(std::uint8_t tag, std::uint8_t value) { return {tag, value}; }

// No count goes into the bytes, so the caller must pass as many values as the tag's kind expects.
ScriptBytes operand_u16s(std::uint8_t tag, const std::vector<std::uint16_t>& values) {
    ByteSink s;
    for (std::uint16_t v : values) s.u16(v);
    return tagged(tag, s);
}

ScriptBytes operand_i32s(std::uint8_t tag, const std::vector<std::int32_t>& values) {
    ByteSink s;
    for (std::int32_t v : values) s.i32(v);
    return tagged(tag, s);
}

ScriptBytes operand_text(std::uint8_t tag, const std::string& text) {
    ByteSink s;
    cstring(s, text);
    return tagged(tag, s);
}

ScriptBytes operand_texts(std::uint8_t tag, const std::string& a, const std::string& b) {
    ByteSink s;
    cstring(s, a);
    cstring(s, b);
    return tagged(tag, s);
}

ScriptBytes operand_number_text(std::uint8_t tag, std::int32_t number, const std::string& text,
                                const std::string& expression) {
    ByteSink s;
    s.i32(number);
    cstring(s, text);
    // An empty expression adds nothing at all, not even a terminator, so the operand then ends
    // after the text.
    if (!expression.empty()) cstring(s, expression);
    return tagged(tag, s);
}

ScriptBytes operand_position_name(std::uint8_t tag, const std::string& name) {
    ByteSink s;
    // The -2 stands where operand_i32s would put its first number, and tells a position given by
    // name from one given by values.
    s.i32(-2);
    cstring(s, name);
    return tagged(tag, s);
}

ScriptBytes operand_variable(std::uint8_t tag, const std::string& name) {
    ByteSink s;
    s.i32(-1234567);
    cstring(s, name);
    return tagged(tag, s);
}

ScriptBytes operand_choice(std::uint8_t tag, std::uint8_t value, const std::string& text) {
    ByteSink s;
    s.u8(value);
    // The text belongs to value 1 only; for other values a passed text is dropped and the operand
    // is just tag and value.
    if (value == 1) cstring(s, text);
    return tagged(tag, s);
}

ScriptBytes operand_variable_ref(std::uint8_t tag, const std::string& name) {
    ByteSink s;
    s.append({0x9F, 0xEF, 0xBE, 0xED, 0xFE});
    cstring(s, name);
    return tagged(tag, s);
}

ScriptBytes operand_variable_ref4(std::uint8_t tag, const std::string& name) {
    ByteSink s;
    s.append({0xEF, 0xBE, 0xED, 0xFE});
    cstring(s, name);
    return tagged(tag, s);
}

ScriptBytes concat(std::initializer_list<ScriptBytes> parts) {
    ScriptBytes out;
    for (const ScriptBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The fixed fields add up to 4 + 64 + 4 + 4 + 4 = 80 bytes. DefPos.bin stores entries back to back
// without sizes, so this total must not change.
ScriptBytes dialog_entry(const std::string& name, std::int32_t function, std::int32_t picture, std::int32_t lead,
                         std::int32_t trail) {
    ByteSink s;
    s.i32(lead);
    s.text(name, 64);
    s.i32(function);
    s.i32(picture);
    s.i32(trail);
    return s.bytes;
}

ScriptBytes funk_code_file(const ScriptFolderSpec& spec) {
    ScriptBytes out;
    for (const ScriptFunctionSpec& f : spec.functions) out.insert(out.end(), f.code.begin(), f.code.end());
    return out;
}

ScriptBytes vectoren_file(const ScriptFolderSpec& spec) {
    ByteSink s;
    s.u32(static_cast<std::uint32_t>(spec.functions.size()));
    // Running start of each function within FunkCode.bin: code sizes of 10, 6 and 8 give the
    // offsets 0, 10 and 16. A function without code shares its offset with the next one.
    std::uint32_t offset = 0;
    for (const ScriptFunctionSpec& f : spec.functions) {
        s.text(f.name, 64);
        s.u32(offset);
        s.u32(static_cast<std::uint32_t>(f.code.size()));
        s.i32(f.quest);
        s.i32(f.region);
        s.i32(f.spare);
        offset += static_cast<std::uint32_t>(f.code.size());
    }
    s.u32(static_cast<std::uint32_t>(spec.quests.size()));
    for (const QuestSpec& q : spec.quests) {
        s.i32(q.id);
        s.text(q.name, 64);
        s.zeros(192);
        // Marks the first byte of the 192 just added. The index counts back from the end, so this
        // has to run before the values are appended.
        if (q.text_block_filled) s.bytes[s.size() - 192] = 'T';
        for (std::int32_t v : q.values) s.i32(v);
    }
    s.u32(static_cast<std::uint32_t>(spec.regions.size()));
    for (const ScriptRegionSpec& r : spec.regions) {
        s.i32(r.id);
        s.text(r.name, 64);
        for (std::int32_t v : r.values) s.i32(v);
        // Length-prefixed list, used for the region's own lists and for the ids of its entries; an
        // empty list is still written as a zero count.
        auto list = [&](const std::vector<std::int32_t>& values) {
            s.u32(static_cast<std::uint32_t>(values.size()));
            for (std::int32_t v : values) s.i32(v);
        };
        for (const auto& l : r.lists) list(l);
        s.u32(static_cast<std::uint32_t>(r.entries.size()));
        for (const RegionEntrySpec& e : r.entries) {
            list(e.ids);
            for (std::int32_t v : e.numbers) s.i32(v);
            for (std::uint8_t b : e.bytes) s.u8(b);
        }
    }
    s.append(spec.vectoren_tail);
    return s.bytes;
}

ScriptBytes defpos_file(const ScriptFolderSpec& spec) {
    ByteSink s;
    // The marker replaces the whole file, so positions and dialogs in the spec are ignored when it
    // is set.
    if (spec.defpos_marker) {
        s.u32(1234);
        return s.bytes;
    }
    s.u32(static_cast<std::uint32_t>(spec.positions.size()));
    for (const PositionSpec& p : spec.positions) {
        s.i32(p.unset ? 0 : 1);
        s.text(p.name, 64);
        for (std::int32_t v : p.values) s.i32(v);
        for (int i = 0; i < 16; ++i) s.u8(p.unset ? 0xCC : 0);
    }
    s.u32(static_cast<std::uint32_t>(spec.dialogs.size()));
    // Entries are copied unchecked behind their count, so each should be a full 80 bytes as
    // dialog_entry makes them.
    for (const ScriptBytes& d : spec.dialogs) s.append(d);
    return s.bytes;
}

void write_script_folder(const std::filesystem::path& folder, const ScriptFolderSpec& spec) {
    put_file(folder / "FunkCode.bin", funk_code_file(spec));
    put_file(folder / "StartCode.bin", spec.start_code);
    put_file(folder / "QuestCode.bin", spec.quest_code);
    put_file(folder / "QuestPoolCode.bin", spec.quest_pool_code);
    put_file(folder / "Vectoren.bin", vectoren_file(spec));
    // Without write_defpos the file is not touched, so a DefPos.bin already in the folder stays
    // there.
    if (spec.write_defpos) put_file(folder / "DefPos.bin", defpos_file(spec));
}

}  // namespace orvane::sample
