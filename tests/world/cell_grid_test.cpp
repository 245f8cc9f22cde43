// Cell queries over the sample world: walkability, doors, heights, buildings and stairs.

#include "world/cell_grid.hpp"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "sample_game/record_writer.hpp"
#include "sample_game/world_sector_writer.hpp"
#include "world_fixture.hpp"

namespace orvane::game {
namespace {

// Door answers have three values: -1 where no door is listed, 0 for a closed one, 1 for an open
// one. A plain bool could not tell a missing door from a closed one.
struct FakeDoors : DoorQuery {
    // Keyed by x, y and level, so a door on the ground says nothing about the same cell one floor
    // up.
    std::map<std::tuple<int, int, int>, int> doors;
    int door_open(std::int32_t x, std::int32_t y, std::int32_t level) override {
        auto it = doors.find({x, y, level});
        return it == doors.end() ? -1 : it->second;
    }
};

// The members build on each other in declaration order: the store takes its files from the world,
// and the grid works on the store. Reordering them would hand a constructor something not yet
// built.
struct GridFixture : testing::Test {
    test::SampleWorld world;
    SectorStore store{world.files(), 48};
    CellGrid grid{store};

    // A world point at (u, v) inside a cell.
    double height(std::int32_t cx, std::int32_t cy, double u, double v, std::int32_t level) {
        // u and v are fractions of a cell, added before scaling: cell 3233 with u = 0.5 lies at
        // 3233.5 * cell_world_size.
        return grid.height_at((cx + u) * cell_world_size, (cy + v) * cell_world_size, level);
    }
};

TEST(CornerHeight, GivesTheCornersAndTheMean) {
    // Four different heights make a mixed-up corner show. h[0] belongs to (0, 1), h[1] to (0, 0),
    // h[2] to (1, 0) and h[3] to (1, 1); the middle gives (4 + 8 + 12 - 16) / 4 = 2, times the
    // scale.
    const std::array<std::int8_t, 4> h{4, 8, 12, -16};
    EXPECT_DOUBLE_EQ(corner_height(h, 0, 0, 1), 8);
    // 0.999999 stays inside the cell but close to its far corner: on the way from 8 to 12 it
    // misses by about 0.000004, well within the tolerance.
    EXPECT_NEAR(corner_height(h, 0.999999, 0, 1), 12, 1e-4);
    EXPECT_NEAR(corner_height(h, 0.999999, 0.999999, 1), -16, 1e-4);
    EXPECT_NEAR(corner_height(h, 0, 0.999999, 2.5), 10, 1e-4);
    EXPECT_DOUBLE_EQ(corner_height(h, 0.5, 0.5, 2.5), 2 * 2.5);
}

TEST_F(GridFixture, WalkabilityWithBlockersAndDoors) {
    const struct {
        std::int32_t x, y, level;
        bool walkable;
    } cases[] = {
        {3232, 3232, 0, true},  {6400, 0, 0, false},    {-1, 5, 0, false},      {0, 0, 0, false},
        {3225, 3250, 0, false}, {3237, 3232, 0, false}, {3242, 3240, 0, false},  // type 2 on the ground
        {3242, 3240, 1, true},  {3240, 3243, 1, false}, {3232, 3232, 1, true},   // level 1 outside any building
    };
    for (const auto& c : cases) EXPECT_EQ(grid.is_walkable(c.x, c.y, c.level), c.walkable) << c.x << "," << c.y;

    FakeDoors doors;
    // The last two doors are open but stand on cells the table above found blocked: a door can
    // shut a walkable cell, not open a blocked one.
    doors.doors = {{{3232, 3232, 0}, 0}, {{3233, 3232, 0}, 1}, {{3237, 3232, 0}, 1}, {{3225, 3250, 0}, 1}};
    // The fixture's grid outlives this local, so nothing may query the grid after the test body
    // while the hook is still set.
    grid.door_hook = &doors;
    EXPECT_FALSE(grid.is_walkable(3232, 3232, 0));  // closed
    EXPECT_TRUE(grid.is_walkable(3233, 3232, 0));   // open
    EXPECT_TRUE(grid.is_walkable(3234, 3232, 0));   // no door
    EXPECT_FALSE(grid.is_walkable(3237, 3232, 0));  // blocked whatever the door says
    EXPECT_FALSE(grid.is_walkable(3225, 3250, 0));
}

TEST_F(GridFixture, HeightsOnTheGroundAndOnFloors) {
    EXPECT_NEAR(height(3233, 3232, 1e-6, 1e-6, 0), 8 * 2.5, 1e-3);
    EXPECT_DOUBLE_EQ(height(3233, 3232, 0.5, 0.5, 0), 10 * 2.5);
    // Drawing uses a smaller scale than the world: a mean corner height of 10 gives 5 here and 25
    // on the line above.
    EXPECT_DOUBLE_EQ(grid.mean_draw_height(3233, 3232), 5);
    EXPECT_DOUBLE_EQ(grid.height_at(-10, 50, 0), 0);
    EXPECT_DOUBLE_EQ(grid.height_at(6400 * cell_world_size + 1, 50, 0), 0);
    // No cell number can hold 1e300, and converting such a double to an integer is undefined in
    // C++, so the range must be checked before the conversion.
    EXPECT_DOUBLE_EQ(grid.height_at(1e300, -1e300, 2), 0);
    EXPECT_DOUBLE_EQ(grid.mean_draw_height(-1, 0), 0);

    EXPECT_DOUBLE_EQ(height(3240, 3240, 0.5, 0.5, 1), 10 * 2.5);           // first floor adds nothing
    EXPECT_DOUBLE_EQ(height(3241, 3241, 0.5, 0.5, 2), 20 * 2.5 + 3 * 28);  // second floor adds its height
    // The floor's 84 units count even where that floor has no cell: 5 from the ground plus 84
    // gives 89.
    EXPECT_DOUBLE_EQ(height(3240, 3240, 0.5, 0.5, 2), 2 * 2.5 + 3 * 28);   // outside its grid: the ground
    EXPECT_DOUBLE_EQ(height(3232, 3232, 0.5, 0.5, 2), 2 * 2.5);            // no building
}

TEST_F(GridFixture, BuildingsAndTheirFloors) {
    const BuildingRef b = grid.building_at(3243, 3243);
    ASSERT_TRUE(b.found);
    EXPECT_EQ(b.x, 3240);
    EXPECT_EQ(b.y, 3240);
    EXPECT_EQ(b.id, 7u);
    EXPECT_EQ(b.flags, 0x10u);
    EXPECT_EQ(grid.floor_count(b), 2);
    // Sectors are 64 cells wide, so cell 3240 falls into sector 50, which starts at cell 3200.
    EXPECT_EQ(grid.building_floors(b).sector_x, 50);
    EXPECT_FALSE(grid.building_at(3232, 3232).found);
    EXPECT_EQ(grid.floor_count(BuildingRef{}), 0);

    // Tells apart the two reasons for a null cell: true when the floor exists but does not cover
    // the cell, false when the building has no such floor.
    bool has = false;
    const CellRecord* c = grid.floor_cell(b, 1, 3241, 3241, &has);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(has);
    EXPECT_EQ(c->cell_type(), 5);
    EXPECT_EQ(grid.floor_cell(b, 2, 3240, 3240, &has), nullptr);
    EXPECT_TRUE(has);
    EXPECT_EQ(grid.floor_cell(b, 3, 3241, 3241, &has), nullptr);
    EXPECT_FALSE(has);
    EXPECT_EQ(grid.cell_at(3241, 3241, 1), c);
    EXPECT_EQ(grid.cell_at(3240, 3240, 2), nullptr);  // the floor exists, the cell lies outside it
    // Without a building any upper level falls back to the ground record, unlike the line above,
    // where a building's floor merely lacks the cell.
    EXPECT_EQ(grid.cell_at(3232, 3232, 2), grid.ground_cell(3232, 3232));
}

TEST_F(GridFixture, FloorStepsOnStairs) {
    // One latch is carried through all the calls below, so each starts from the state the previous
    // one left and their order matters.
    bool latch = false;
    FloorStep s = grid.floor_step(3241, 3241, 1, latch);  // one level up
    EXPECT_TRUE(s.changed);
    EXPECT_EQ(s.level, 2);
    EXPECT_EQ(s.dx, 1);
    EXPECT_EQ(s.dy, 0);
    EXPECT_TRUE(s.building.found);
    EXPECT_TRUE(latch);
    // Same cell and level again, but the latch is now set: this keeps someone still standing on
    // the stairs from being moved a second time.
    s = grid.floor_step(3241, 3241, 1, latch);
    EXPECT_FALSE(s.changed);
    EXPECT_EQ(s.level, 1);

    // The set latch does not hold back this drop to the ground, and the step clears it for the
    // next stairs.
    s = grid.floor_step(3232, 3232, 1, latch);  // a ground cell that links nothing
    EXPECT_TRUE(s.changed);
    EXPECT_EQ(s.level, 0);
    EXPECT_FALSE(latch);

    s = grid.floor_step(3241, 3240, 0, latch);  // stairs up from the ground
    EXPECT_EQ(s.level, 1);
    EXPECT_EQ(s.building.id, 7u);
    s = grid.floor_step(3242, 3240, 0, latch);  // under a passable floor cell
    EXPECT_EQ(s.level, 1);
    s = grid.floor_step(3243, 3243, 1, latch);  // down to the ground
    EXPECT_TRUE(s.changed);
    EXPECT_EQ(s.level, 0);
    EXPECT_FALSE(s.building.found);
    s = grid.floor_step(3232, 3232, 0, latch);
    EXPECT_FALSE(s.changed);
}

TEST(CellGridFloors, AFloorChainKeepsSixteenUpperFloors) {
    test::TempDir dir;
    install_mods(nullptr);
    const sample::WorldSectorFiles files = sample::world_sector_files({sample::SectorSpec{}});
    test::write_bytes(dir.path() / "World" / "sectors.keyx", files.keyx);
    test::write_bytes(dir.path() / "World" / "sectors.wldx", files.wldx);
    // Record 1 is a building whose floors 2, 3, ... 21 form one chain.
    std::vector<unsigned char> statics = sample::static_record_bytes({});
    // Record 0 is already in the buffer, so i is also the number of the record being appended.
    for (std::uint32_t i = 1; i <= 21; ++i) {
        sample::StaticRecordSpec r;
        if (i == 1) {
            r.building_id = 1;
            r.flags = 0x10;
            r.param_23 = 2;
        } else {
            // The next floor is named by its record number; the last record carries 0, having no
            // successor.
            r.next = i < 21 ? i + 1 : 0;
        }
        for (unsigned char b : sample::static_record_bytes(r)) statics.push_back(b);
    }
    test::write_bytes(dir.path() / "World" / "Static.PAK", sample::record_file("OBJ", 1, 64, statics));
    test::write_bytes(dir.path() / "World" / "Floor.PAK",
                      sample::record_file("OBJ", 1, 16, sample::floor_record_bytes({})));
    SectorStore store(GameFiles(dir.str(), dir.str("no_mods")), 48);
    CellGrid grid(store);
    // Made by hand as found, x, y, id and flags, so no sector has to contain the building. The id
    // is its record number in Static.PAK.
    const BuildingRef b{true, 70, 3, 1, 0x10};
    // Records 2 to 21 make twenty floors, of which only the first 16 are kept.
    EXPECT_EQ(grid.floor_count(b), 16);
    EXPECT_EQ(grid.building_floors(b).sector_x, 1);
    // The floors come back as a reference into the cache, not as a copy.
    EXPECT_EQ(&grid.building_floors(b), &grid.floor_cache.at(1));

    // A building record Static.PAK does not hold gives no floors instead of throwing.
    const BuildingRef missing{true, 70, 3, 22, 0x10};
    // The archive holds records 0 to 21, so 22 is the first number past its end.
    EXPECT_EQ(grid.floor_count(missing), 0);
    // Starts as true so that the false below can only come from the call writing it.
    bool has = true;
    EXPECT_EQ(grid.floor_cell(missing, 1, 70, 3, &has), nullptr);
    EXPECT_FALSE(has);
}

TEST(CellGridFloors, AFloorChainEndsAtARecordThatDoesNotExist) {
    test::TempDir dir;
    install_mods(nullptr);
    const sample::WorldSectorFiles files = sample::world_sector_files({sample::SectorSpec{}});
    test::write_bytes(dir.path() / "World" / "sectors.keyx", files.keyx);
    test::write_bytes(dir.path() / "World" / "sectors.wldx", files.wldx);
    // Record 1 is a building whose first floor is record 2, which points past the archive.
    std::vector<unsigned char> statics = sample::static_record_bytes({});
    sample::StaticRecordSpec building;
    building.building_id = 1;
    building.flags = 0x10;
    building.param_23 = 2;
    sample::StaticRecordSpec floor;
    floor.next = 40;
    // The order fixes the record numbers: after record 0 the building becomes 1, matching its id,
    // and the floor becomes 2, matching param_23.
    for (const sample::StaticRecordSpec& r : {building, floor}) {
        for (unsigned char b : sample::static_record_bytes(r)) statics.push_back(b);
    }
    test::write_bytes(dir.path() / "World" / "Static.PAK", sample::record_file("OBJ", 1, 64, statics));
    test::write_bytes(dir.path() / "World" / "Floor.PAK",
                      sample::record_file("OBJ", 1, 16, sample::floor_record_bytes({})));
    SectorStore store(GameFiles(dir.str(), dir.str("no_mods")), 48);
    CellGrid grid(store);
    // The floor with the dangling link still counts; only the step to record 40 is dropped, since
    // the archive ends at record 2.
    EXPECT_EQ(grid.floor_count(BuildingRef{true, 70, 3, 1, 0x10}), 1);
}

}  // namespace
}  // namespace orvane::game
