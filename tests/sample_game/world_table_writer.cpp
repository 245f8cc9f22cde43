/*
 * Packs item, sprite and tile records into bytes and wraps them in archives through
 * pak_archive_file. The record functions write fields in file order and fill gaps with zeros, so
 * each write depends on the sizes before it. The archive functions turn record lists into
 * PakSlots, where the position in the list is the slot number and the first member is the slot's
 * state.
 */
#include "sample_game/world_table_writer.hpp"

#include "sample_game/byte_sink.hpp"
#include "sample_game/pak_writer.hpp"

namespace orvane::sample {

std::vector<unsigned char> item_record_bytes(const ItemRecordSpec& r) {
    ByteSink out;
    out.u8(r.kind);
    out.u8(r.item_class);
    out.u8(r.subclass);
    out.u8(r.byte3);
    out.u32(r.mini_atlas);  // 4
    out.u32(r.texture);     // 8
    out.u32(0);             // 12 colour
    out.u32(r.sprite);      // 16
    // Gaps are written as target offset minus current offset, here from 20 to 46.
    out.zeros(46 - 20);
    out.u8(r.category);  // 46
    out.zeros(55 - 47);
    out.text(r.name, 32);  // 55
    out.f32(0);            // 87 angle
    out.u16(r.shadow_cell);
    out.i16(r.shadow_x);  // 93
    out.i16(r.shadow_y);  // 95
    out.zeros(2);
    out.u8(r.shadow_shape);  // 99
    out.u16(r.shadow_size);  // 100
    out.zeros(128 - 102);
    return out.bytes;
}

std::vector<unsigned char> items_pak_file(std::uint32_t slot_count, const std::vector<ItemSlotRecord>& records) {
    std::vector<PakSlot> slots(slot_count);
    // at() throws std::out_of_range for a slot at or past slot_count. If a slot is given twice,
    // the later record wins.
    for (const ItemSlotRecord& r : records) slots.at(r.slot) = {2, r.record};
    return pak_archive_file("ITM", 5, slots);
}

std::vector<unsigned char> mix_sprite_bytes(const MixSpriteSpec& s) {
    ByteSink out;
    out.u32(static_cast<std::uint32_t>(s.frames.size()));
    for (std::int16_t b : s.bounds) out.i16(b);
    out.zeros(4);
    for (const MixFrameSpec& f : s.frames) {
        out.zeros(32);
        out.u32(f.texture);
        // The file order is right, bottom, left, top, which differs from the order of the members
        // in MixFrameSpec.
        out.i16(f.right);
        out.i16(f.bottom);
        out.i16(f.left);
        out.i16(f.top);
        out.zeros(4);
        out.f32(f.tex_u0);
        out.f32(f.tex_v0);
        out.f32(f.tex_u1);
        out.f32(f.tex_v1);
    }
    return out.bytes;
}

std::vector<unsigned char> mixed_pak_file(const std::vector<std::vector<unsigned char>>& sprites) {
    std::vector<PakSlot> slots;
    // An empty sprite still takes a slot, with state 0, so the numbers of the sprites after it do
    // not shift.
    for (const auto& s : sprites) slots.push_back({s.empty() ? 0u : 1u, s});
    return pak_archive_file("MIX", 0, slots);
}

std::vector<unsigned char> tile_record_bytes(const std::string& name, std::uint32_t texture,
                                             std::uint32_t index_in_group, std::uint32_t value_40,
                                             std::uint32_t value_44) {
    ByteSink out;
    out.text(name, 32);
    out.u32(texture);
    out.u32(index_in_group);
    out.u32(value_40);
    out.u32(value_44);
    // Fills the record from 48 to 64 bytes.
    out.zeros(16);
    return out.bytes;
}

std::vector<unsigned char> tiles_pak_file(const std::vector<std::vector<unsigned char>>& tiles) {
    std::vector<PakSlot> slots;
    // Each tile gets state 1, even one without bytes.
    for (const auto& t : tiles) slots.push_back({1, t});
    return pak_archive_file("ISO", 3, slots);
}

}  // namespace orvane::sample
