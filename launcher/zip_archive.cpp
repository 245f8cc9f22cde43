/*
 * Reads the directory of a ZIP file once, on construction, and unpacks single entries later
 * through the reader it keeps. The constructor finds the end record near the end of the file,
 * follows it to the central directory and turns each record there into a ZipEntry. extract takes
 * such an entry, asks entry_span where its data lies, inflates or copies the bytes and checks size
 * and CRC-32. Sizes, flags and checksum come from the central directory; the local header only
 * helps to locate the data.
 */
#include "launcher/zip_archive.hpp"

#include <algorithm>
#include <stdexcept>

#include "data/byte_view.hpp"
#include "data/crc32.hpp"
#include "data/inflate.hpp"
#include "data/shown_name.hpp"
#include "data/text_table.hpp"

namespace orvane {

namespace {

constexpr std::uint32_t end_signature = 0x06054B50;
constexpr std::uint32_t central_signature = 0x02014B50;
constexpr std::uint32_t local_signature = 0x04034B50;
constexpr std::uint64_t end_record_size = 22;
// The end record is 22 bytes plus a comment whose length is a 16-bit field, so it starts within
// the last 65,557 bytes of the file.
constexpr std::uint64_t largest_tail = end_record_size + 0xFFFF;

// Code page 437, bytes 0x80 to 0xFF.
constexpr std::uint16_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

std::string cp437_to_utf8(const std::string& raw, bool utf8Flag) {
    if (utf8Flag) return raw;
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return raw;
    std::string out;
    for (char c : raw) {
        // char may be signed, and a negative value would index outside the table. Byte 0x81
        // becomes table entry 1, U+00FC, and is written out as UTF-8.
        auto b = static_cast<unsigned char>(c);
        append_utf8(out, b < 0x80 ? b : cp437_high[b - 0x80]);
    }
    return out;
}

std::vector<std::uint8_t> zip_inflate(const std::uint8_t* data, std::size_t length, std::uint32_t expected) {
    // Deflate cannot expand more than about 1032 to 1, so a tiny entry that declares a huge
    // size gets no huge reservation.
    const std::uint64_t most = static_cast<std::uint64_t>(length) * 1032 + 1024;
    // For 10 packed bytes at most 11,344 are reserved, whatever size the entry declares.
    const std::size_t reserve = static_cast<std::size_t>(std::min<std::uint64_t>(expected, most));
    return inflate(data, length, reserve, nullptr, static_cast<std::size_t>(expected) + 1);
}

ZipArchive::ZipArchive(const std::string& path) {
    auto fail = [&](const std::string& what) { throw std::runtime_error(shown_name(path) + ": " + what); };
    file_ = std::make_unique<FileReader>(path);
    const std::uint64_t size = file_->size;
    if (size >= 0x100000000ull) fail("größer als 4 GB (ZIP64 wird nicht unterstützt)");
    if (size < end_record_size) fail("kein ZIP (zu kurz)");

    const std::uint64_t tail_size = std::min(size, largest_tail);
    const std::vector<std::uint8_t> tail = file_->read(size - tail_size, static_cast<std::uint32_t>(tail_size));
    const ByteView tail_view(tail);
    std::size_t found = tail.size();
    // Searches backwards from the last place where a whole record fits, since a comment may follow
    // the record. In a 100-byte file p starts at 79, and the decrement in the condition makes 78
    // the first place tested. The earlier check for 22 bytes keeps the subtraction from wrapping.
    for (std::size_t p = tail.size() - end_record_size + 1; p-- > 0;) {
        if (tail_view.read<std::uint32_t>(p) != end_signature) continue;
        const std::uint64_t comment = tail_view.read<std::uint16_t>(p + 20);
        // The signature can also turn up by chance in other bytes; a match whose comment would run
        // past the end of the file is passed over.
        if (p + end_record_size + comment <= tail.size()) {
            found = p;
            break;
        }
    }
    if (found == tail.size()) fail("kein ZIP (Ende des Verzeichnisses fehlt)");

    ByteReader end(tail_view, found + 4);
    const std::uint16_t this_disk = end.read<std::uint16_t>();
    const std::uint16_t directory_disk = end.read<std::uint16_t>();
    const std::uint16_t entries_here = end.read<std::uint16_t>();
    const std::uint16_t total = end.read<std::uint16_t>();
    const std::uint32_t directory_size = end.read<std::uint32_t>();
    const std::uint32_t directory_offset = end.read<std::uint32_t>();
    // A field with all bits set is the ZIP64 sign that the real value stands in another record.
    if (total == 0xFFFF || directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF) {
        fail("ZIP64 wird nicht unterstützt");
    }
    if (this_disk != 0 || directory_disk != 0 || entries_here != total) {
        fail("Archiv aus mehreren Teilen wird nicht unterstützt");
    }
    // Added in 64 bits: in 32 bits, 0xFFFFFFF0 plus 0x20 would wrap to 0x10 and pass.
    if (static_cast<std::uint64_t>(directory_offset) + directory_size > size) {
        fail("zentrales Verzeichnis außerhalb der Datei");
    }

    const std::vector<std::uint8_t> directory = file_->read(directory_offset, directory_size);
    ByteReader reader{ByteView(directory)};
    entries_.reserve(total);
    for (std::uint32_t i = 0; i < total; ++i) {
        // 46 bytes is the fixed part of a record; the name, extra field and comment follow it with
        // the lengths read below.
        if (reader.remaining() < 46 || reader.view.read<std::uint32_t>(reader.pos) != central_signature) {
            fail("Eintrag " + std::to_string(i) + " im zentralen Verzeichnis kaputt");
        }
        reader.skip(4);
        const std::uint16_t made_by = reader.read<std::uint16_t>();
        reader.skip(2);  // version needed
        ZipEntry entry;
        entry.flags = reader.read<std::uint16_t>();
        entry.method = reader.read<std::uint16_t>();
        reader.skip(4);  // time and date
        entry.crc = reader.read<std::uint32_t>();
        entry.compressedSize = reader.read<std::uint32_t>();
        entry.uncompressedSize = reader.read<std::uint32_t>();
        const std::uint16_t name_length = reader.read<std::uint16_t>();
        const std::uint16_t extra_length = reader.read<std::uint16_t>();
        const std::uint16_t comment_length = reader.read<std::uint16_t>();
        reader.skip(4);  // disk number start, internal attributes
        const std::uint32_t external = reader.read<std::uint32_t>();
        entry.localHeaderOffset = reader.read<std::uint32_t>();
        const ByteView name_bytes = reader.view.sub(reader.pos, name_length);
        reader.skip(name_length);
        entry.name =
            cp437_to_utf8(std::string(name_bytes.data, name_bytes.data + name_bytes.size), (entry.flags & 0x0800) != 0);
        reader.skip(extra_length);
        reader.skip(comment_length);
        if (entry.compressedSize == 0xFFFFFFFF || entry.uncompressedSize == 0xFFFFFFFF ||
            entry.localHeaderOffset == 0xFFFFFFFF) {
            fail("ZIP64 wird nicht unterstützt (" + shown_name(entry.name) + ")");
        }
        entry.isDir = !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
        // The high byte of made_by tells the system, 3 being Unix, where the upper 16 bits of
        // external hold the file mode. A mode of 0xA1FF gives 0xA1FF0000, whose top four bits are
        // 0xA, the type of a symbolic link.
        entry.isSymlink = (made_by >> 8) == 3 && (external >> 28) == 0xA;
        entries_.push_back(std::move(entry));
    }
    // The 16-bit count wraps for archives of more than 65,535 entries; reading only the counted
    // ones would install part of a mod and report it whole.
    if (reader.remaining() != 0) {
        // Leftover bytes that begin like another record point to a wrapped count: 70,000 entries
        // are stored as 4,464.
        if (reader.remaining() >= 4 && reader.view.read<std::uint32_t>(reader.pos) == central_signature) {
            fail("zentrales Verzeichnis enthält mehr als " + std::to_string(total) + " Einträge");
        }
        fail("Größe des zentralen Verzeichnisses passt nicht: " + std::to_string(directory_size) + " statt " +
             std::to_string(reader.pos) + " Byte");
    }
}

std::vector<std::uint8_t> ZipArchive::extract(const ZipEntry& entry) const {
    auto fail = [&](const std::string& what) { throw std::runtime_error(shown_name(entry.name) + ": " + what); };
    if (entry.flags & 1) fail("verschlüsselt, wird nicht unterstützt");
    if (entry.method != 0 && entry.method != 8) {
        fail("Packverfahren " + std::to_string(entry.method) + " wird nicht unterstützt");
    }
    // Checked before the read and the inflate, so that a declared size cannot make either of them
    // work on more than the limit.
    if (entry.uncompressedSize > zip_entry_limit || entry.compressedSize > zip_entry_limit) {
        fail("Eintrag größer als 512 MB");
    }
    // The span ends where the packed data ends, so taking off the packed size gives the first data
    // byte, past the local header.
    const std::uint64_t start = entry_span(entry).second - entry.compressedSize;
    std::vector<std::uint8_t> data = file_->read(start, entry.compressedSize);

    std::vector<std::uint8_t> result;
    if (entry.method == 8) {
        result = zip_inflate(data.data(), data.size(), entry.uncompressedSize);
    } else {
        if (entry.compressedSize != entry.uncompressedSize) fail("Größen passen nicht");
        result = std::move(data);
    }
    // zip_inflate may go one byte past the declared size, and that extra byte makes the sizes
    // differ here.
    if (result.size() != entry.uncompressedSize) {
        fail("entpackt " + std::to_string(result.size()) + " statt " + std::to_string(entry.uncompressedSize) +
             " Byte");
    }
    if (crc32(result.data(), result.size(), 0) != entry.crc) fail("CRC-32 falsch");
    return result;
}

std::pair<std::uint64_t, std::uint64_t> ZipArchive::entry_span(const ZipEntry& entry) const {
    auto fail = [&](const std::string& what) { throw std::runtime_error(shown_name(entry.name) + ": " + what); };
    const std::vector<std::uint8_t> local = file_->read(entry.localHeaderOffset, 30);
    const ByteView header(local);
    if (header.read<std::uint32_t>(0) != local_signature) fail("lokaler Kopf fehlt");
    // The name and extra lengths are taken from the local header because they can differ from
    // those in the central directory. With an offset of 100, a name of 8, an extra field of 20 and
    // 50 packed bytes, the data starts at 158 and the span is 100 to 208.
    const std::uint64_t start = static_cast<std::uint64_t>(entry.localHeaderOffset) + 30 +
                                header.read<std::uint16_t>(26) + header.read<std::uint16_t>(28);
    if (start + entry.compressedSize > file_->size) fail("Daten außerhalb der Datei");
    return {entry.localHeaderOffset, start + entry.compressedSize};
}

}  // namespace orvane
