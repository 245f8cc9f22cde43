#pragma once

#include <cstdint>
#include <memory>

#include "data/game_files.hpp"
#include "data/record_archive.hpp"
#include "data/texture_archive.hpp"
#include "data/world_tables.hpp"
#include "world/sector_index.hpp"

namespace orvane {

// The world's archives, opened once for the world view and kept for later games.
// Members are released in reverse order.
class WorldArchives {
public:
    explicit WorldArchives(const GameFiles& files);
    WorldArchives(const WorldArchives&) = delete;
    WorldArchives& operator=(const WorldArchives&) = delete;

    SectorIndex index;
    std::unique_ptr<RecordArchive> static_archive;
    std::unique_ptr<RecordArchive> floor_archive;
    std::unique_ptr<IsoArchive> tiles;
    std::unique_ptr<MixArchive> mixed;
    std::unique_ptr<ItemDrawTable> items;
    std::unique_ptr<TextureArchive> textures;
    std::int32_t shadow_texture = -1;  // "SHADOW_TREE00.TGA" in the texture archive
};

}  // namespace orvane
