/*
 * Opens a file of fixed-size records, checks its header, its size and a few directory entries, and
 * then hands out records by index through a page cache. The constructor fixes count, record_size
 * and data_start, from which later addresses are computed. A request runs from record through page
 * to the file reader, and the two decoders copy fields out of the view they get. A lookup can
 * evict a page or overwrite the shared scratch buffer, so use a view before asking for another.
 */
#include "data/record_archive.hpp"
#include "data/shown_name.hpp"

#include <algorithm>
#include <stdexcept>

namespace orvane {

RecordArchive::RecordArchive(const std::string& path, const std::string& tag, std::uint32_t size) : record_size(size) {
    // The upper limit keeps a record within two neighbouring pages, the most that record can join.
    if (record_size == 0 || record_size > page_size) {
        throw std::invalid_argument("RecordArchive: Datensatzgröße muss zwischen 1 und 65536 liegen");
    }
    file = std::make_unique<FileReader>(path);
    if (file->size < 256) throw std::runtime_error("PAK zu klein: " + shown_name(path));
    std::vector<std::uint8_t> header = file->read(0, 256);
    // The length test comes first because std::equal gets no end for the header and would follow a
    // long tag past it.
    if (tag.size() != 3 || !std::equal(tag.begin(), tag.end(), header.begin(),
                                       [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
        throw std::runtime_error("keine " + tag + "-Datei: " + shown_name(path));
    }
    ByteView head(header);
    version = head.read<std::uint8_t>(3);
    count = head.read<std::uint32_t>(4);
    data_start = 256 + 12 * static_cast<std::uint64_t>(count);
    // With 10 records of 16 bytes, data_start is 256 + 120 = 376 and the file must be exactly 536
    // bytes long.
    if (file->size != data_start + static_cast<std::uint64_t>(count) * record_size) {
        throw std::runtime_error("Datensätze füllen die Datei nicht genau: " + shown_name(path));
    }
    // Three samples stand for the directory; records are addressed by arithmetic alone.
    const std::uint32_t samples[] = {0, count / 2, count == 0 ? 0 : count - 1};
    for (std::uint32_t index : samples) {
        // With no records the samples are all 0 and are skipped here.
        if (index >= count) continue;
        std::vector<std::uint8_t> entry = file->read(256 + 12 * static_cast<std::uint64_t>(index), 12);
        std::uint32_t offset = ByteView(entry).read<std::uint32_t>(4);
        if (offset != data_start + static_cast<std::uint64_t>(index) * record_size) {
            throw std::runtime_error("Verzeichnis nicht lückenlos: " + shown_name(path) + " Eintrag " +
                                     std::to_string(index));
        }
    }
}

RecordArchive::~RecordArchive() = default;

const std::string& RecordArchive::path() const { return file->path; }

const std::vector<std::uint8_t>* RecordArchive::page(std::uint64_t number) {
    auto found = page_index_.find(number);
    if (found != page_index_.end()) {
        // Splicing relinks the node without copying it, so the iterator kept in page_index_ stays
        // valid.
        pages_.splice(pages_.begin(), pages_, found->second);
        return &pages_.front().bytes;
    }
    if (pages_.size() >= max_pages) {
        // The index entry goes first, while the node still holds the number to erase.
        page_index_.erase(pages_.back().number);
        pages_.pop_back();
    }
    Page fresh;
    fresh.number = number;
    fresh.bytes = file->read_up_to(number * page_size, page_size);
    ++page_reads;
    pages_.push_front(std::move(fresh));
    page_index_[number] = pages_.begin();
    return &pages_.front().bytes;
}

ByteView RecordArchive::record(std::uint32_t index) {
    if (index >= count) {
        throw std::out_of_range("Datensatz " + std::to_string(index) + " fehlt in " + shown_name(path()));
    }
    std::uint64_t start = data_start + static_cast<std::uint64_t>(index) * record_size;
    std::uint64_t first = start / page_size;
    // The minus one names the last byte itself: 64 bytes at 65472 end at 65535 and stay in page 0.
    std::uint64_t last = (start + record_size - 1) / page_size;
    auto within = static_cast<std::size_t>(start % page_size);
    if (first == last) return ByteView(*page(first)).sub(within, record_size);

    // Copy the tail before the second page is read: that read may drop the first page.
    std::size_t tail = page_size - within;
    // If within is 65500 and the record has 64 bytes, 36 come from this page and 28 from the next.
    ByteView head = ByteView(*page(first)).sub(within, tail);
    scratch_.resize(record_size);
    std::copy(head.data, head.data + head.size, scratch_.begin());
    ByteView rest = ByteView(*page(last)).sub(0, record_size - tail);
    std::copy(rest.data, rest.data + rest.size, scratch_.begin() + static_cast<std::ptrdiff_t>(tail));
    return ByteView(scratch_);
}

FloorRecord RecordArchive::floor_record(std::uint32_t index) {
    ByteView r = record(index);
    FloorRecord f;
    f.floor_param = r.read<std::uint32_t>(0);
    std::uint32_t tiles = r.read<std::uint32_t>(4);
    // A word of 0x60005 splits into tile 5 and second_tile 3.
    f.tile = tiles & 0x1FFFF;
    f.second_tile = tiles >> 17;
    f.floor_extra = r.read<std::uint32_t>(8);
    f.next = r.read<std::uint32_t>(12);
    return f;
}

StaticRecord RecordArchive::static_record(std::uint32_t index) {
    // Fields sit at unaligned offsets such as 14, 23 and 31, so they are read by position; the
    // last is byte 51, so record_size must be at least 52.
    ByteView r = record(index);
    StaticRecord s;
    s.object_id = r.read<std::uint32_t>(0);
    s.type = r.read<std::uint32_t>(4);
    s.flags = r.read<std::uint32_t>(8);
    s.param_12 = r.read<std::uint16_t>(12);
    s.anchor_x = r.read<std::int32_t>(14);
    s.anchor_y = r.read<std::int32_t>(18);
    s.first_floor = r.read<std::uint32_t>(23);
    s.param_27 = r.read<std::uint32_t>(27);
    s.next = r.read<std::uint32_t>(31);
    s.param_39 = r.read<std::uint32_t>(39);
    s.floor_value = r.read<std::uint16_t>(43);
    s.floor_grid = r.read<std::uint8_t>(45);
    for (std::size_t i = 0; i < s.overlay_params.size(); ++i) s.overlay_params[i] = r.read<std::uint8_t>(46 + i);
    s.floor_height = r.read<std::uint8_t>(51);
    return s;
}

}  // namespace orvane
