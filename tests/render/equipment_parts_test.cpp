#include "render/equipment_parts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "data/item_table.hpp"
#include "data/weapon_table.hpp"
#include "render/archive_set.hpp"
#include "render/skeleton.hpp"

namespace orvane {
namespace {

void set_name(ItemSlot& slot, const char* name) { std::memcpy(slot.record.data() + 55, name, std::strlen(name)); }

// Items 0..4099: every id below 4100 a row; a few with a kind, a model or an effect.
struct Tables {
    ItemTable items;
    WeaponTable weapons;

    Tables() {
        items.slots.resize(4100);
        for (const std::uint32_t id : {10u, 11u, 12u, 13u, 14u, 4007u, 4054u, 4068u, 3219u, 4028u, 3018u}) {
            set_name(items.at(id), "PART.GRN");
        }
        for (const std::uint32_t id : {10u, 11u, 12u, 14u}) items.at(id).record[46] = 5;
        items.at(13).record[46] = 13;
        weapon(10, 1);
        weapon(11, 2);
        weapon(12, 7);  // a bow
        weapon(14, 12);
        // Item 20: a helmet without a model; item 21: an effect of kind 1 on picture 9.
        items.at(21).record[46] = 17;
        set_name(items.at(21), "HELM.GRN");
        items.at(21).set_u32(0, item_effect_flag);
        items.at(21).record[item_effect_kind_offset] = 1;
        items.at(21).set_u32(102, 9);
        items.at(21).set_u32(8, 77);
    }
    void weapon(std::uint32_t id, std::uint8_t kind) {
        WeaponRecord r;
        r.weapon_kind = kind;
        weapons.by_id[id] = weapons.records.size();
        weapons.records.push_back(r);
    }
};

TEST(EquipmentParts, WieldedItemsGoToTheHands) {
    const Tables t;
    struct Case {
        std::vector<std::int32_t> ids;
        std::uint32_t right, left;
    };
    const Case cases[] = {
        {{10, 11}, 10, 11},              // two weapons: the first in the right hand, the second in the left
        {{13, 10}, 10, 13},              // a shield always to the left
        {{12, 10}, 10, 12},              // a bow (weapon type 7) to the left
        {{10, 14, 11}, 10, 11},          // a later item overwrites the left hand
        {{0, -3, 5000, 21, 10}, 10, 0},  // ids <= 0, beyond the table and other kinds are ignored
    };
    for (const Case& c : cases) {
        const EquipmentSlots slots = pick_wielded_items(t.items, t.weapons, c.ids);
        EXPECT_EQ(slots[13], c.right);
        EXPECT_EQ(slots[12], c.left);
        std::uint32_t others = 0;
        for (std::size_t i = 0; i < slots.size(); ++i) others += (i == 12 || i == 13) ? 0 : slots[i];
        EXPECT_EQ(others, 0u);
    }
}

TEST(EquipmentParts, ClassDefaultsAndSlotsThatShowNothing) {
    const Tables t;
    struct Case {
        std::uint32_t hero_class;
        std::size_t worn_slot;
        std::uint32_t worn;
        std::vector<std::int32_t> part_slots;
        std::vector<std::uint32_t> part_items;
    };
    const Case cases[] = {
        {1, 5, 0, {0}, {4007}},            // class 1 wears its default in slot 0
        {1, 3, 4007, {3}, {4007}},         // already worn elsewhere: slot 0 stays empty
        {2, 0, 0, {2}, {4054}},            // class 2's default goes to slot 2
        {0, 8, 10, {}, {}},                // slots 8..11 never show a part
        {0, 18, 10, {}, {}},               // nor slot 18
        {0, 4, 20, {}, {}},                // an item without a model name is dropped
        {0, 13, 9999, {}, {}},             // an id beyond the table is dropped
        {8, 17, 10, {0, 17}, {3018, 10}},  // slot order
    };
    for (const Case& c : cases) {
        EquipmentSlots slots{};
        slots[c.worn_slot] = c.worn;
        const std::vector<EquipmentPart> parts = equipment_parts(t.items, c.hero_class, slots);
        ASSERT_EQ(parts.size(), c.part_slots.size()) << c.hero_class << " " << c.worn_slot;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].slot, c.part_slots[i]);
            EXPECT_EQ(parts[i].item, c.part_items[i]);
            EXPECT_EQ(parts[i].model, "PART.GRN");
        }
    }

    EquipmentSlots helmet{};
    helmet[1] = 21;
    const std::vector<EquipmentPart> parts = equipment_parts(t.items, 0, helmet);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].texture, 77);
    EXPECT_EQ(parts[0].effect.kind, 1);
    EXPECT_EQ(parts[0].effect.value, 9);
}

TEST(EquipmentParts, AttachmentBones) {
    using Names = std::vector<std::string>;
    struct Case {
        std::int32_t slot;
        std::uint32_t id;
        std::uint8_t kind;
        std::string part;
        Names wearer;
    };
    const Case cases[] = {
        {13, 10, 5, "Bone_weapon_01", {"Bone_weapon_01", "Bip01 R Hand"}},
        {12, 13, 13, "Bone_weapon_02", {"Shildbone", "Bip01 L Forearm", "Bip01 L ForeArm"}},
        {12, 11, 5, "Bone_weapon_02", {"Bone_weapon_02", "Bip01 L Hand"}},
        {17, 30, 25, "Bone_spine", {"Bip01 Spine2"}},
        {13, 4068, 5, "", {}},  // follows the skeleton whatever the slot
        {3, 40, 6, "", {}},
    };
    for (const Case& c : cases) {
        const BoneAttachment a = attachment_bone(c.slot, c.id, c.kind);
        EXPECT_EQ(a.part_bone, c.part) << c.slot << " " << c.id;
        EXPECT_EQ(a.wearer_bones, c.wearer) << c.slot << " " << c.id;
    }
}

GrnBone named(const std::string& name) {
    GrnBone b;
    b.name = name;
    return b;
}

Matrix3x4 moved(float x) {
    Matrix3x4 m;
    m.m[0][3] = x;
    return m;
}

// The wearer bone a part lands on: its translation is that bone's.
TEST(EquipmentParts, AttachedPoseFallsBackThroughTheWearerBones) {
    const std::vector<GrnBone> part = {named("Bone_weapon_01")};
    const std::vector<Matrix3x4> part_rest = {Matrix3x4::identity()};
    const BoneAttachment weapon = attachment_bone(13, 10, 5);
    struct Case {
        std::vector<std::string> wearer;
        float expected_x;  // bone i sits at x = i + 1
        bool empty;
    };
    const Case cases[] = {
        {{"Bip01", "Bip01 R Hand", "Bone_weapon_01"}, 3.0f, false},
        {{"Bip01", "Bip01 R Hand"}, 2.0f, false},
        {{"Bip01", "Bip01 Spine"}, 1.0f, false},  // neither: the first bone
        {{}, 0.0f, true},
    };
    for (const Case& c : cases) {
        std::vector<GrnBone> bones;
        std::vector<Matrix3x4> matrices;
        for (std::size_t i = 0; i < c.wearer.size(); ++i) {
            bones.push_back(named(c.wearer[i]));
            matrices.push_back(moved(static_cast<float>(i + 1)));
        }
        const std::vector<Matrix3x4> pose = attached_part_pose(weapon, part, part_rest, bones, matrices);
        ASSERT_EQ(pose.empty(), c.empty);
        if (!c.empty) {
            EXPECT_FLOAT_EQ(pose[0].m[0][3], c.expected_x);
        }
    }

    // Without wearer bones the part follows the skeleton by names.
    const std::vector<GrnBone> armour = {named("Bip01"), named("Bip01 Spine")};
    const std::vector<Matrix3x4> pose =
        attached_part_pose(BoneAttachment{}, armour, {Matrix3x4{}, Matrix3x4{}}, {named("Bip01 Spine"), named("Bip01")},
                           {moved(5.0f), moved(6.0f)});
    ASSERT_EQ(pose.size(), 2u);
    EXPECT_FLOAT_EQ(pose[0].m[0][3], 6.0f);
    EXPECT_FLOAT_EQ(pose[1].m[0][3], 5.0f);
}

Image gradient(std::int32_t w, std::int32_t h) {
    Image image;
    image.width = w;
    image.height = h;
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            image.pixels.push_back(0x80000000u | static_cast<std::uint32_t>(x * 40) << 16 |
                                   static_cast<std::uint32_t>(y * 40) << 8);
        }
    }
    return image;
}

TEST(EquipmentParts, ComposedEffectScrollsAndAddsTheGlow) {
    const Image base = gradient(4, 4);
    Image still;
    compose_effect_texture(base, nullptr, {0.0f, 0.0f, 0.0f, 0.0f}, still);
    EXPECT_EQ(still.pixels, base.pixels);

    // Phase 16384 for kind 1: the base moves by one whole picture, so nothing shifts.
    Image whole;
    compose_effect_texture(base, nullptr, {16384.0f / 16384.0f, 16384.0f / 16384.0f, 0.0f, 0.0f}, whole);
    EXPECT_EQ(whole.pixels, base.pixels);

    // A quarter picture to the right: column x shows column x + 1.
    Image shifted;
    compose_effect_texture(base, nullptr, {0.25f, 0.0f, 0.0f, 0.0f}, shifted);
    EXPECT_EQ(shifted.pixels[0], base.pixels[1]);

    // The glow adds its colour channel by channel up to 255; alpha stays the base's.
    Image glow;
    glow.width = glow.height = 1;
    glow.pixels = {0x00F0F0F0u};
    Image lit;
    compose_effect_texture(base, &glow, {0.0f, 0.0f, 0.0f, 0.0f}, lit);
    EXPECT_EQ(lit.pixels[0], 0x80F0F0F0u);
    EXPECT_EQ(lit.pixels[15], 0x80FFFFF0u);

    // No pixels: an empty result.
    Image empty;
    compose_effect_texture(Image{}, &glow, {}, empty);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.width, 0);
}

TEST(EquipmentParts, NoOverlayWithoutAnEffectPicture) {
    ArchiveSet archives;
    Image out;
    EXPECT_FALSE(apply_item_effect(archives, ItemEffect{1, 0}, 0, out));  // value 0
    EXPECT_FALSE(apply_item_effect(archives, ItemEffect{5, 9}, 0, out));  // kind beyond 4
    EXPECT_FALSE(apply_item_effect(archives, ItemEffect{0, 9}, 0, out));
    EXPECT_FALSE(apply_item_effect(archives, ItemEffect{2, 9}, 0, out));  // the picture is missing
}

TEST(EquipmentParts, SecondsToMilliseconds) {
    EXPECT_EQ(seconds_to_milliseconds(1.2345), 1234u);
    EXPECT_EQ(seconds_to_milliseconds(-3.0), 0u);
    EXPECT_EQ(seconds_to_milliseconds(std::nan("")), 0u);
    EXPECT_EQ(seconds_to_milliseconds(1e300), std::numeric_limits<std::uint64_t>::max());
    // The phase wraps in 16 bits.
    EXPECT_EQ(seconds_to_milliseconds(65.537) & 0xFFFFu, 1u);
}

}  // namespace
}  // namespace orvane
