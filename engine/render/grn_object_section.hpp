#pragma once

#include <cstdint>
#include <vector>

#include "render/grn_file.hpp"

namespace orvane {

// What the form node gives, kept beside the file until linking.
struct GrnFormState {
    std::vector<std::uint32_t> channels;            // one channel number per bone
    std::vector<std::uint32_t> meshes;              // 1-based mesh references
    std::vector<std::vector<GrnBinding>> bindings;  // one list per form mesh
    // Bytes that names copied out of the string table may still take. Many small nodes can name
    // one long string, so without a limit a small file could ask for any amount of memory.
    std::uint64_t name_budget = UINT64_MAX;
};

// The name budget for a file of the given size: far above what real models use.
std::uint64_t grn_name_budget(std::uint64_t file_size);

// Top-level node kinds of the object section, in the order they are read.
inline constexpr std::uint32_t grn_top_level_kinds[] = {
    0xCA5E0200u,  // strings
    0xCA5E0F03u,  // objects
    0xCA5E0B01u,  // channels
    0xCA5E0507u,  // skeleton
    0xCA5E0C01u,  // form
    0xCA5E0602u,  // meshes
    0xCA5E0304u,  // textures
    0xCA5E0D01u,  // materials
    0xCA5E0E01u,  // passes
    0xCA5E1205u,  // animation
};

// Reads the top-level node `index` of the object section (one of grn_top_level_kinds) into file and form.
void read_grn_object_node(const GrnSection& section, std::uint32_t index, GrnFile& file, GrnFormState& form);

// Links bones, meshes and tracks through the form and tests every cross reference.
void link_grn_objects(GrnFile& file, GrnFormState& form);

}  // namespace orvane
