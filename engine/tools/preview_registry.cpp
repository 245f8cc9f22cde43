#include "tools/preview_registry.hpp"

namespace orvane {

// The views are listed here explicitly, in their listing order, rather than through static
// initialisers that a static library would drop.
std::vector<PreviewView>& preview_views() {
    static std::vector<PreviewView> rows;
    return rows;
}

}  // namespace orvane
