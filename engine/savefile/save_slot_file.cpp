/*
 * Turns a SaveSlotFile into the bytes of a numbered slot file and back, and manages those files in
 * a folder. Writing builds a head and sends it, followed by the payload, to a temporary file that
 * then replaces the slot. Reading loads the whole file and parses it through one SlotFileCursor,
 * whose bounds checks must precede each direct access to the bytes. Head builder and parser have
 * to agree on field order and sizes, so a change to one needs the same change in the other. The
 * payload's content is not examined here.
 */
#include "savefile/save_slot_file.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <stdexcept>

#include "data/byte_view.hpp"
#include "data/file_io.hpp"
#include "data/log.hpp"
#include "data/platform_files.hpp"
#include "data/shown_name.hpp"
#include "savefile/save_payload.hpp"

namespace orvane {
namespace {

constexpr std::uint8_t slot_magic[4] = {'O', 'P', 'X', 'F'};
constexpr std::uint32_t slot_version = 1;
constexpr int original_save_limit = 512;

// Two digits are only the minimum width: with "GAME%02d.PAK", 7 gives GAME07.PAK and 511 gives
// GAME511.PAK. Longer results are cut to the buffer's 31 characters.
std::string formatted(const char* format, int number) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, number);
    return buffer;
}

// Writes the parts one after the other and flushes the file; false on any failure.
bool write_flushed(const std::string& path, std::initializer_list<const std::vector<std::uint8_t>*> parts) {
    std::FILE* f = platform::open_stream(path, "wb");
    if (!f) return false;
    bool ok = true;
    for (const std::vector<std::uint8_t>* part : parts) {
        // Once ok is false the remaining parts are skipped. An empty part counts as written, since
        // its data() may be null.
        ok = ok && (part->empty() || std::fwrite(part->data(), 1, part->size(), f) == part->size());
    }
    ok = ok && platform::flush_stream_to_disk(f);
    // fclose stands first so that the stream is closed even after a failed write; it can also
    // report an error of its own.
    return std::fclose(f) == 0 && ok;
}

// The file without its payload: the bytes build_slot_file_bytes puts before it.
std::vector<std::uint8_t> slot_file_head(const SaveSlotFile& file) {
    // A thumbnail of any other size is left out rather than failing the save: its length is then
    // written as 0. The pixel count must be 49152 / 4 = 12288.
    const bool with_thumbnail = file.thumbnail.width == thumbnail_width && file.thumbnail.height == thumbnail_height &&
                                file.thumbnail.pixels.size() == thumbnail_bytes / 4;
    const std::size_t name_length = std::min(file.name.size(), slot_name_limit);
    std::vector<std::uint8_t> bytes;
    // The fixed fields take 26 bytes: magic 4, version 4, time 8, name length 2, thumbnail length
    // 4 and payload length 4.
    bytes.reserve(26 + name_length + (with_thumbnail ? thumbnail_bytes : 0));
    bytes.insert(bytes.end(), std::begin(slot_magic), std::end(slot_magic));
    append_u32(bytes, slot_version);
    append_u64(bytes, file.saveTime);
    append_u16(bytes, static_cast<std::uint16_t>(name_length));
    bytes.insert(bytes.end(), file.name.begin(), file.name.begin() + static_cast<std::ptrdiff_t>(name_length));
    append_u32(bytes, with_thumbnail ? thumbnail_bytes : 0);
    if (with_thumbnail) {
        for (std::uint32_t p : file.thumbnail.pixels) append_u32(bytes, p);
    }
    // The length field is a u32. write_slot_file turns this exception into false before its
    // temporary file is opened; build_slot_file_bytes passes it on to its caller.
    if (file.payload.size() > 0xFFFFFFFFu) throw std::length_error("Spielstand zu groß für eine Platzdatei");
    append_u32(bytes, static_cast<std::uint32_t>(file.payload.size()));
    return bytes;
}

}  // namespace

bool SlotFileCursor::has(std::size_t n) {
    // Comparing with the bytes left avoids the overflow that pos + n could have; it relies on pos
    // never exceeding size. The position is not moved, so callers advance it themselves.
    if (ok && size - pos >= n) return true;
    ok = false;
    return false;
}

std::uint32_t SlotFileCursor::read_u32() {
    // 0 is also a valid value, so callers that accept 0 must look at ok afterwards.
    if (!has(4)) return 0;
    std::uint32_t v = ByteView::decode<std::uint32_t>(data + pos);
    pos += 4;
    return v;
}

std::string slot_file_name(int slot) { return formatted("GAME%02d.OPX", slot); }

std::string original_save_name(int index) { return formatted("GAME%02d.PAK", index); }

std::vector<std::uint8_t> build_slot_file_bytes(const SaveSlotFile& file) {
    std::vector<std::uint8_t> bytes = slot_file_head(file);
    bytes.insert(bytes.end(), file.payload.begin(), file.payload.end());
    return bytes;
}

bool write_slot_file(const std::string& folder, const SaveSlotFile& file) {
    if (file.slot < 0) return false;
    try {
        if (!is_directory(folder)) platform::create_directory(folder);
        // The head, then the payload from where it lies: no copy of the whole file is made.
        const std::vector<std::uint8_t> head = slot_file_head(file);
        const std::string path = join_path(folder, slot_file_name(file.slot));
        const std::string temporary = path + ".tmp";
        // The old slot stays untouched until the new file is complete on the disk.
        if (!write_flushed(temporary, {&head, &file.payload})) {
            platform::remove_file(temporary);
            return false;
        }
        if (!platform::replace_file(temporary, path)) {
            platform::remove_file(temporary);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Fields are stored as they are parsed, so out may be partly overwritten when this returns false.
// out.slot is left to the caller.
bool read_slot_file_bytes(const std::vector<std::uint8_t>& bytes, SaveSlotFile& out, bool withPayload) {
    SlotFileCursor c{bytes.data(), bytes.size()};
    if (!c.has(4) || std::memcmp(bytes.data(), slot_magic, 4) != 0) return false;
    c.pos = 4;
    if (c.read_u32() != slot_version || !c.has(8)) return false;
    out.saveTime = ByteView::decode<std::uint64_t>(bytes.data() + c.pos);
    c.pos += 8;
    if (!c.has(2)) return false;
    std::size_t name_length = ByteView::decode<std::uint16_t>(bytes.data() + c.pos);
    c.pos += 2;
    if (!c.has(name_length)) return false;
    out.name.assign(reinterpret_cast<const char*>(bytes.data() + c.pos), name_length);
    c.pos += name_length;

    out.thumbnail = Image{};
    std::uint32_t thumbnail_count = c.read_u32();
    // Only 0 or 49152 is accepted, and the bytes must be there before the pixels are allocated.
    if (!c.ok || (thumbnail_count != 0 && thumbnail_count != thumbnail_bytes) || !c.has(thumbnail_count)) {
        return false;
    }
    if (thumbnail_count == thumbnail_bytes) {
        out.thumbnail.width = thumbnail_width;
        out.thumbnail.height = thumbnail_height;
        out.thumbnail.pixels.resize(thumbnail_bytes / 4);
        for (std::uint32_t& p : out.thumbnail.pixels) p = c.read_u32();
    }
    std::uint32_t payload_length = c.read_u32();
    // The payload's length is checked even when the payload is not wanted, so a truncated file is
    // refused in a listing too.
    if (!c.ok || !c.has(payload_length)) return false;
    out.payload.clear();
    if (withPayload) {
        out.payload.assign(bytes.begin() + static_cast<std::ptrdiff_t>(c.pos),
                           bytes.begin() + static_cast<std::ptrdiff_t>(c.pos + payload_length));
    }
    return true;  // bytes after the payload are ignored
}

bool read_slot_file(const std::string& folder, int slot, SaveSlotFile& out) {
    out.slot = slot;
    try {
        return read_slot_file_bytes(read_file(join_path(folder, slot_file_name(slot))), out, true);
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<SaveSlotFile> list_slot_files(const std::string& folder) {
    std::vector<SaveSlotFile> slots;
    for (int slot = 0; slot < slot_file_count; ++slot) {
        const std::string path = join_path(folder, slot_file_name(slot));
        if (!is_file(path)) continue;
        std::vector<std::uint8_t> bytes;
        try {
            bytes = read_file(path);
        } catch (const std::exception& e) {
            log_line(LogLevel::error, "Spielstand: %s nicht lesbar: %s", shown_name(path).c_str(), e.what());
            continue;
        }
        SaveSlotFile file;
        file.slot = slot;
        // A file that was read but does not parse is left out without a log line.
        if (read_slot_file_bytes(bytes, file, false)) slots.push_back(std::move(file));
    }
    return slots;
}

bool delete_slot_file(const std::string& folder, int slot) {
    return platform::remove_file(join_path(folder, slot_file_name(slot)));
}

int first_free_slot(const std::string& folder) {
    for (int slot = 1; slot < slot_file_count; ++slot) {
        // Only a missing path counts as free. A damaged slot file, which list_slot_files leaves
        // out, still occupies its number and is not offered for a new save.
        if (platform::path_kind(join_path(folder, slot_file_name(slot))) == platform::PathKind::missing) return slot;
    }
    return -1;
}

std::vector<int> list_original_saves(const std::string& folder) {
    std::vector<int> found;
    if (!is_directory(folder)) return found;
    // Gaps in the numbering are allowed, so the search goes through the whole range instead of
    // stopping at the first missing file.
    for (int index = 0; index < original_save_limit; ++index) {
        if (is_file(join_path(folder, original_save_name(index)))) found.push_back(index);
    }
    return found;
}

}  // namespace orvane
