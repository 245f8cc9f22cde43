#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/byte_view.hpp"
#include "data/file_io.hpp"
#include "data/keyed_hash.hpp"

namespace orvane {

// One record of World/Floor.PAK (16 bytes): a floor overlay of a cell.
struct FloorRecord {
    std::uint32_t floor_param = 0;
    std::uint32_t tile = 0;         // low 17 bits: index into the tile table
    std::uint32_t second_tile = 0;  // high 15 bits: a second tile drawn masked over the first, 0 for none
    std::uint32_t floor_extra = 0;
    std::uint32_t next = 0;  // next record of the same cell, 0 ends the chain
};

// The fields of one World/Static.PAK record (64 bytes) the world views use or carry.
struct StaticRecord {
    std::uint32_t object_id = 0;  // for a building, its own record number
    std::uint32_t type = 0;       // item id of the object's type
    std::uint32_t flags = 0;
    std::uint16_t param_12 = 0;
    std::int32_t anchor_x = 0;
    std::int32_t anchor_y = 0;
    std::uint32_t first_floor = 0;  // a building's first upper floor; 0 or 0xCDCDCDCD for none
    std::uint32_t param_27 = 0;
    std::uint32_t next = 0;  // next record of the same cell, 0 ends the chain
    std::uint32_t param_39 = 0;
    std::uint16_t floor_value = 0;
    std::uint8_t floor_grid = 0;  // the sector's floor-grid entry of this floor, 0 for none
    std::array<std::uint8_t, 5> overlay_params{};
    std::uint8_t floor_height = 0;  // in units of 28
};

// A PAK-headed file of fixed-size records, read in 64 KiB pages through a small
// least-recently-used cache so that a large file is never read whole.
class RecordArchive {
public:
    static constexpr std::uint32_t page_size = 65536;
    static constexpr std::size_t max_pages = 96;

    RecordArchive(const std::string& path, const std::string& tag, std::uint32_t record_size);
    ~RecordArchive();
    RecordArchive(const RecordArchive&) = delete;
    RecordArchive& operator=(const RecordArchive&) = delete;

    // The record's bytes; valid until its page is dropped or, for a record that straddles two
    // pages, until the next such read.
    ByteView record(std::uint32_t index);
    FloorRecord floor_record(std::uint32_t index);
    StaticRecord static_record(std::uint32_t index);

    const std::string& path() const;

    std::unique_ptr<FileReader> file;
    std::uint32_t record_size = 0;
    std::uint32_t count = 0;
    std::uint8_t version = 0;
    std::uint64_t data_start = 0;
    std::uint64_t page_reads = 0;  // pages read from the file so far

private:
    struct Page {
        std::uint64_t number = 0;
        std::vector<std::uint8_t> bytes;
    };

    const std::vector<std::uint8_t>* page(std::uint64_t number);

    std::list<Page> pages_;  // most recently used first
    // Record numbers come from a file.
    std::unordered_map<std::uint64_t, std::list<Page>::iterator, KeyedIntHash> page_index_;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace orvane
