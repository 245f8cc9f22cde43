/*
 * Opens the world's sector index and archives together from paths that files.require supplies, and
 * looks up the tree shadow texture once.
 */
#include "world/world_archives.hpp"

namespace orvane {

WorldArchives::WorldArchives(const GameFiles& files) {
    const std::string wldx = files.require("World/sectors.wldx");
    const std::string keyx = files.require("World/sectors.keyx");
    index.open(keyx, wldx);
    static_archive = std::make_unique<RecordArchive>(files.require("World/Static.PAK"), "OBJ", 64);
    floor_archive = std::make_unique<RecordArchive>(files.require("World/Floor.PAK"), "OBJ", 16);
    tiles = std::make_unique<IsoArchive>(files.require("PAK/tiles.pak"));
    mixed = std::make_unique<MixArchive>(files.require("PAK/mixed.pak"));
    items = std::make_unique<ItemDrawTable>(files.require("PAK/Items.pak"));
    textures = std::make_unique<TextureArchive>(files.require("PAK/texture.pak"));
    // Depends on textures being open already; draw_shadow skips shadows when this index is
    // negative.
    shadow_texture = textures->find("SHADOW_TREE00.TGA");
}

}  // namespace orvane
