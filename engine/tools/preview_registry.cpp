#include "tools/preview_registry.hpp"

#include "tools/textures_preview.hpp"

namespace orvane {

// The views are listed here explicitly, in their listing order, rather than through static
// initialisers that a static library would drop.
std::vector<PreviewView>& preview_views() {
    static std::vector<PreviewView> rows = {
        {"textures", "Texturen aus PAK/texture.pak [-gallery <erste>] [-tile <pixel>]", run_textures_preview},
    };
    return rows;
}

}  // namespace orvane
