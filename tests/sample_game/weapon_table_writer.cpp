/*
 * Turns weapon specs into the packed bytes of a weapon table, field by field through a ByteSink,
 * so struct padding stays out of the output. The bytes of item_values_bytes close each record from
 * weapon_record_bytes, and weapon_pak_file joins finished records with a header and their tails.
 * The order of the write calls is the layout: moving one shifts the offsets after it.
 */
#include "sample_game/weapon_table_writer.hpp"

#include "sample_game/byte_sink.hpp"
#include "sample_game/pak_writer.hpp"

namespace orvane::sample {

// Running size: 28 bytes through skill_level, 44 after both damage arrays, 58 after resist, 122
// after bonus_value, 130 at the end.
std::vector<unsigned char> item_values_bytes(const ItemValuesSpec& v) {
    ByteSink out;
    out.u32(v.id);
    out.u32(v.flags);
    out.u32(v.price);
    for (auto b : v.sockets) out.u8(b);
    out.u8(v.required_level);
    for (auto b : v.required) out.u8(b);
    out.u8(v.level);
    out.u8(v.skill);
    out.u8(v.skill_level);
    for (auto x : v.damage_min) out.u16(x);
    for (auto x : v.damage_max) out.u16(x);
    out.i16(v.attack);
    out.i16(v.defense);
    out.i16(v.value_30);
    for (auto x : v.resist) out.i16(x);
    for (auto x : v.bonus_condition) out.u16(x);
    for (auto x : v.bonus_effect) out.u32(x);
    for (auto x : v.bonus_value) out.i16(x);
    for (auto b : v.unnamed) out.u8(b);
    out.u8(v.smith_level);
    return out.bytes;
}

// parent lands at byte 36, the name at 40, extra_values at 104 and the item values at 128.
std::vector<unsigned char> weapon_record_bytes(const WeaponRecordSpec& w) {
    ByteSink out;
    out.f32(w.preview_scale);
    for (float f : w.preview_rotation) out.f32(f);
    for (float f : w.preview_offset) out.f32(f);
    out.u8(w.width);
    out.u8(w.height);
    out.u8(w.weapon_kind);
    for (auto b : w.event_sets) out.u8(b);
    out.u8(w.set_number);
    out.u32(w.parent);
    out.text(w.name, 64);
    for (auto x : w.extra_values) out.u32(x);
    out.append(item_values_bytes(w.values));
    return out.bytes;
}

std::vector<unsigned char> weapon_pak_file(const std::vector<std::vector<unsigned char>>& records,
                                           const std::vector<std::vector<unsigned char>>& tails) {
    ByteSink out;
    out.append(pak_header("WPN", 8, static_cast<std::uint32_t>(records.size())));
    for (const auto& r : records) out.append(r);
    // Surplus tails are dropped. A given tail keeps its own length, so the caller must supply 64
    // bytes.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i < tails.size()) {
            out.append(tails[i]);
        } else {
            out.zeros(64);
        }
    }
    return out.bytes;
}

}  // namespace orvane::sample
