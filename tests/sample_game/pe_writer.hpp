#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sample {

// A resource of a Windows program file: a numbered id, or a name when name is not empty.
struct PeResource {
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    std::string name;
    std::vector<unsigned char> data;
};

// A minimal PE file: DOS header, PE header, optional header (64-bit layout when pe64) and one
// section ".rsrc" holding a three-level resource tree (type, id, one language). Without
// resources the resource directory entry is 0 and the file has no sections.
std::vector<unsigned char> pe_file(const std::vector<PeResource>& resources, bool pe64 = false);

}  // namespace orvane::sample
