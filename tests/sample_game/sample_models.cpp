#include "sample_game/sample_models.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sample_game/grn_writer.hpp"
#include "sample_game/mdl_writer.hpp"
#include "sample_game/sample_parts.hpp"
#include "sample_game/texture_writer.hpp"

namespace orvane::sample {

namespace {

// The game's figures are rounded: each side's normals turn outwards and mostly upwards, so that
// lights from above (the hero screen's among them) reach a figure from whichever side it is seen.
GrnModelSpec rounded_figure(const std::string& texture) {
    GrnModelSpec spec = sample_grn_figure(texture);
    for (GrnMeshSpec& mesh : spec.meshes) {
        mesh.normals = {-0.45f, -0.35f, 0.82f, 0.45f, -0.35f, 0.82f};
        for (GrnTriangleSpec& t : mesh.triangles) {
            for (int c = 0; c < 3; ++c) t.normal[c] = mesh.positions[3 * t.position[c]] < 0.0f ? 0 : 1;
        }
    }
    return spec;
}

// A figure model whose materials use the given texture of texture03.pak.
MdlModel model(const std::string& name, const std::string& texture, std::vector<std::int32_t> slots, float scale) {
    MdlModel m;
    m.name = name;
    m.grn = grn_model_file(rounded_figure(texture));
    m.motion_slots = std::move(slots);
    m.scale = scale;
    return m;
}

// A figure of the game's size with hand bones for what it wields.
MdlModel game_figure(const std::string& name, const std::string& texture, std::vector<std::int32_t> slots,
                     float scale) {
    GrnModelSpec spec = rounded_figure(texture);
    GrnBoneSpec right{"Bip01 R Hand", 2, {0.7f, 0.0f, 0.3f}};
    GrnBoneSpec left{"Bip01 L Forearm", 2, {-0.7f, 0.0f, 0.3f}};
    spec.bones.push_back(right);
    spec.bones.push_back(left);
    MdlModel m;
    m.name = name;
    m.grn = grn_model_file(spec);
    m.motion_slots = std::move(slots);
    m.scale = scale;
    return m;
}

MdlMotion motion(const std::string& name, float seconds) {
    MdlMotion m;
    m.name = name;
    m.grn = grn_model_file(sample_grn_motion(seconds > 0.0f ? seconds : 1.0f));
    std::uint32_t bits = 0;
    static_assert(sizeof bits == sizeof seconds);
    std::memcpy(&bits, &seconds, sizeof bits);
    m.timing[0] = bits;
    return m;
}

// Motion numbers of models.pak (motion n is entry model count + n; slot value 0 means none,
// so motion 0 is a rest pose no slot names).
enum SampleMotion : std::int32_t { rest = 0, hero_idle = 1, hero_walk = 2, hero_attack = 3, wolf_run = 4 };

std::vector<std::int32_t> hero_slots() {
    std::vector<std::int32_t> slots(90, 0);
    slots[1] = hero_idle;  // set 0: kind 0 idle, kind 1 walk
    slots[2] = hero_walk;
    slots[79] = hero_attack;  // first attack slot
    return slots;
}

std::vector<unsigned char> models_pak() {
    std::vector<MdlModel> models = {
        model("HERO.GRN", "hero_skin", hero_slots(), 1.0f),
        model("WOLF.GRN", "wolf_fur", {0, wolf_run, wolf_run}, 30.0f),
        model("BARREL.GRN", "golem_stone", {}, sample_barrel_scale),
    };
    MdlModel empty;  // a model slot without data
    empty.name = "EMPTY.GRN";
    models.push_back(empty);
    // The figures the game draws: one per hero class (the word before the dot of the class's
    // type name) and one per creature type that the scripts place.
    for (const char* hero : {"LUMINAR.GRN", "VARREK.GRN", "SYLWEN.GRN", "TORVALD.GRN", "MAELIS.GRN", "NOCTELLE.GRN",
                             "BRANNOC.GRN", "ILVARA.GRN"}) {
        models.push_back(game_figure(hero, "hero_skin", hero_slots(), 40.0f));
    }
    models.push_back(game_figure("SKELETT.GRN", "golem_stone", {0, wolf_run, wolf_run}, 36.0f));
    models.push_back(game_figure("HAENDLER.GRN", "hero_skin", {0, hero_idle}, 40.0f));
    models.push_back(model("TRUHE.GRN", "golem_stone", {}, 16.0f));
    // What the figures wield: every weapon and every shield of the item table.
    models.push_back(model("SCHWERT.GRN", "golem_stone", {}, sample_sword_scale));
    models.push_back(model("SCHILD.GRN", "wolf_fur", {}, sample_shield_scale));
    std::vector<MdlMotion> motions = {
        motion("REST.GRN", 0.0f),        motion("HERO_IDLE.GRN", 2.0f), motion("HERO_WALK.GRN", 1.0f),
        motion("HERO_ATTACK.GRN", 0.8f), motion("WOLF_RUN.GRN", 0.6f),
    };
    return mdl_archive_file(models, motions);
}

std::vector<unsigned char> models03_pak() {
    return mdl_archive_file({model("GOLEM.GRN", "golem_stone", {0, 1}, 1.5f)},
                            {motion("GOLEM_REST.GRN", 0.0f), motion("GOLEM_IDLE.GRN", 3.0f)});
}

std::vector<std::uint32_t> gradient(int width, int height, std::uint32_t base) {
    std::vector<std::uint32_t> px;
    px.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto shade = static_cast<std::uint32_t>(((x + y) * 255) / (width + height - 2));
            px.push_back(0xFF000000u | (base & 0x00FFFFFFu) | (shade << 8 & 0xFF00u));
        }
    }
    return px;
}

// The models' textures, named as materials name them plus ".tga": one 256 x 256 16-bit
// picture (an atlas cell) and two small 32-bit ones; then the items' effect picture and the
// glowing blade's translucent texture.
// A bright and a dark half across u: scrolled along u, the bands sweep over the part.
std::vector<std::uint32_t> glow_bands(int width, int height) {
    std::vector<std::uint32_t> px;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) px.push_back(x < width / 2 ? 0xFF40E0FFu : 0xFF102060u);
    }
    return px;
}

std::vector<unsigned char> texture03_pak() {
    std::vector<std::vector<unsigned char>> entries = {
        texture_entry_argb4444("hero_skin.tga", 256, 256, gradient(256, 256, 0xFFCC8866)),
        texture_entry_argb32("wolf_fur.tga", 16, 16, gradient(16, 16, 0xFF666666)),
        texture_entry_argb32("golem_stone.tga", 8, 8, gradient(8, 8, 0xFF887766)),
    };
    static_assert(sample_item_glow_texture == 3 && sample_glass_blade_texture == 4);
    entries.push_back(texture_entry_argb32("item_glow.tga", 16, 16, glow_bands(16, 16)));
    entries.push_back(texture_entry_argb32("glass_blade.tga", 8, 8, std::vector<std::uint32_t>(64, 0x70C0D0E0u)));
    return texture_archive_file(entries);
}

}  // namespace

void write_sample_models(const std::filesystem::path& game) {
    put_file(game / "PAK" / "models.pak", models_pak());
    put_file(game / "PAK" / "models03.pak", models03_pak());
    put_file(game / "PAK" / "texture03.pak", texture03_pak());
}

}  // namespace orvane::sample
