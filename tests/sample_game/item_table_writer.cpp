/*
 * Serialises one item record by appending its fields in file order, with runs of zeros for the
 * unnamed bytes. No offset is computed: each field lands where the widths before it add up, so
 * changing a width or a gap moves everything after it.
 */
#include "sample_game/item_table_writer.hpp"

#include "sample_game/byte_sink.hpp"

namespace orvane::sample {

std::vector<unsigned char> item_table_record_bytes(const ItemTableRecordSpec& r) {
    ByteSink out;
    out.u8(r.kind);
    out.u8(r.item_class);
    out.u8(r.subclass);
    out.u8(r.byte3);
    out.u32(r.mini_atlas);    // 4
    out.u32(r.texture);       // 8
    out.u32(r.color);         // 12
    out.u32(r.sprite);        // 16
    out.u32(r.hit_size);      // 20
    out.u16(r.weapon_index);  // 24
    // The numbers beside the fields are their byte offsets; this gap takes the record from 26 to
    // 28.
    out.zeros(2);
    out.u32(r.book_text);      // 28
    out.u32(r.resource_id);    // 32
    out.u32(r.sound_profile);  // 36
    out.zeros(6);
    out.u8(r.category);  // 46
    out.zeros(3);
    out.u16(r.light_radius);  // 50
    out.zeros(3);
    out.text(r.name, 32);    // 55
    out.f32(r.angle);        // 87
    out.u16(r.shadow_cell);  // 91
    out.i16(r.shadow_x);     // 93
    out.i16(r.shadow_y);     // 95
    out.zeros(2);
    out.u8(r.shadow_shape);     // 99
    out.u16(r.shadow_size);     // 100
    out.u32(r.effect_texture);  // 102
    out.u16(r.unique_drop);     // 106
    out.u8(r.effect_kind);      // 108
    out.zeros(2);
    out.u8(r.gib_set);  // 111
    out.u32(r.value_112);
    out.zeros(2);
    out.u16(r.addon_target);  // 118
    // Fills bytes 120..127, completing the 128.
    out.zeros(8);
    return out.bytes;
}

}  // namespace orvane::sample
