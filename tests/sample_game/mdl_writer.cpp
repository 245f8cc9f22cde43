/*
 * Builds an MDL archive from models and motions. Each entry is a fixed-size head followed by its
 * GRN bytes, and the head stores where those bytes begin in the whole archive. The archive writer
 * therefore tracks a running file offset and passes it to the head writers, while directory and
 * data grow in separate sinks that are joined behind the PAK header at the end.
 */
#include "sample_game/mdl_writer.hpp"

#include "sample_game/byte_sink.hpp"
#include "sample_game/pak_writer.hpp"

namespace orvane::sample {

namespace {

constexpr std::uint32_t model_head_size = 1194;
constexpr std::uint32_t motion_head_size = 256;

// Bytes 0..47, shared by both heads.
void common_head(ByteSink& out, const std::string& name, std::uint32_t extra_a, std::uint32_t data_offset,
                 std::uint32_t data_size, std::uint16_t extra_b) {
    out.text(name, 32);
    out.u32(extra_a);
    // An entry without GRN data gets offset 0 instead of a position where nothing lies.
    out.u32(data_size == 0 ? 0 : data_offset);
    out.u32(data_size);
    out.u16(extra_b);
    out.zeros(2);
}

}  // namespace

std::vector<unsigned char> mdl_model_head(const MdlModel& model, std::uint32_t data_offset) {
    ByteSink out;
    common_head(out, model.name, model.extra_a, data_offset, static_cast<std::uint32_t>(model.grn.size()),
                model.extra_b);
    out.zeros(112 - out.size());
    // Slots past the 256th are ignored. The table takes bytes 112..1135, so the scale lands at
    // 1136.
    for (std::size_t slot = 0; slot < 256; ++slot) {
        out.i32(slot < model.motion_slots.size() ? model.motion_slots[slot] : 0);
    }
    out.f32(model.scale);
    out.f32(model.spare[0]);
    out.f32(model.spare[1]);
    out.zeros(model_head_size - out.size());
    return out.bytes;
}

std::vector<unsigned char> mdl_motion_head(const MdlMotion& motion, std::uint32_t data_offset) {
    ByteSink out;
    common_head(out, motion.name, motion.extra_a, data_offset, static_cast<std::uint32_t>(motion.grn.size()),
                motion.extra_b);
    out.zeros(128 - out.size());
    for (std::uint32_t word : motion.timing) out.u32(word);
    out.zeros(motion_head_size - out.size());
    return out.bytes;
}

std::vector<unsigned char> mdl_archive_file(const std::vector<MdlModel>& models, const std::vector<MdlMotion>& motions,
                                            std::uint32_t header_word) {
    const auto model_count = static_cast<std::uint32_t>(models.size());
    const auto motion_count = static_cast<std::uint32_t>(motions.size());
    const std::uint32_t count = model_count + motion_count;

    ByteSink rest;  // header bytes 8..27
    rest.u32(model_count);
    rest.u32(motion_count);
    rest.u32(model_head_size);
    rest.u32(motion_head_size);
    rest.u32(header_word);

    ByteSink directory;
    ByteSink data;
    // Counts on a PAK header of 256 bytes, followed by a directory of 12 bytes per entry.
    std::uint32_t offset = 256 + 12 * count;
    auto add = [&](const std::vector<unsigned char>& head, const std::vector<unsigned char>& grn) {
        const auto size = static_cast<std::uint32_t>(head.size() + grn.size());
        directory.u32(0);
        directory.u32(offset);
        directory.u32(size);
        data.append(head);
        data.append(grn);
        offset += size;
    };
    // The head is built before add moves the offset on, so its GRN starts right behind it. With
    // one model of 100 GRN bytes and one motion, the model starts at 280, its GRN at 1474 and the
    // motion at 1574.
    for (const MdlModel& m : models) add(mdl_model_head(m, offset + model_head_size), m.grn);
    for (const MdlMotion& m : motions) add(mdl_motion_head(m, offset + motion_head_size), m.grn);

    ByteSink out;
    out.append(pak_header("MDL", 1, count, rest.bytes));
    out.append(directory.bytes);
    out.append(data.bytes);
    return out.bytes;
}

}  // namespace orvane::sample
