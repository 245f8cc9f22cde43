// ZIP archives as laid out in the published ZIP file format description: local headers with
// the data, then the central directory, then the end record.

#include "sample_game/zip_writer.hpp"

#include "sample_game/byte_sink.hpp"

namespace orvane::sample {

// The name is stored as given, so a slash that marks a directory must already stand at its end.
// made_by keeps its default of 20, whose high byte 0 means DOS, which is why the attribute sits in
// the low byte of external.
ZipItem zip_directory(const std::string& name) {
    ZipItem item;
    item.name = name;
    item.external = 0x10;  // the DOS directory attribute
    return item;
}

// The target is stored unpacked under the default method 0. The high byte 3 of made_by makes a
// reader take the upper half of external as a Unix mode; with the default maker the link bits
// would carry no such meaning.
ZipItem zip_symlink(const std::string& name, const std::string& target) {
    ZipItem item;
    item.name = name;
    item.data.assign(target.begin(), target.end());
    item.made_by = 0x031E;
    item.external = 0xA1FFu << 16;  // S_IFLNK | 0777
    return item;
}

ZipLayout zip_layout(const std::vector<ZipItem>& items, const std::string& comment) {
    ZipLayout layout;
    ByteSink out;
    struct Written {
        std::uint32_t crc, compressed, uncompressed, offset;
    };
    std::vector<Written> written;
    for (const ZipItem& item : items) {
        // A given payload wins over the method and goes out untouched. The CRC and the
        // uncompressed size below still come from data, so a payload that does not decode to data
        // yields a member that contradicts its own headers.
        std::vector<unsigned char> stored = item.payload       ? *item.payload
                                            : item.method == 8 ? deflate_stream(item.data, item.deflate)
                                                               : item.data;
        Written w;
        w.crc = item.crc.value_or(writer_crc32(item.data.data(), item.data.size()));
        w.compressed = item.compressed_size.value_or(static_cast<std::uint32_t>(stored.size()));
        w.uncompressed = item.uncompressed_size.value_or(static_cast<std::uint32_t>(item.data.size()));
        // The offset must be taken before the signature is written, since the central entry has to
        // point at the first byte of the local header.
        w.offset = static_cast<std::uint32_t>(out.size());
        layout.local_headers.push_back(out.size());
        out.u32(0x04034B50);
        out.u16(20);  // version needed
        out.u16(item.flags);
        out.u16(item.method);
        out.u16(0);     // time
        out.u16(0x21);  // date: 1980-01-01
        out.u32(w.crc);
        out.u32(w.compressed);
        out.u32(w.uncompressed);
        out.u16(static_cast<std::uint32_t>(item.name.size()));
        out.u16(0);  // extra field
        out.bytes.insert(out.bytes.end(), item.name.begin(), item.name.end());
        out.append(stored);
        written.push_back(w);
    }
    // One stored member "a" with 3 bytes of data takes 30 + 1 + 3 bytes, so the directory starts
    // at 34. Its entry takes 46 + 1 bytes, which puts the end record at 81 and makes the directory
    // size 47.
    const std::size_t directory = out.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ZipItem& item = items[i];
        const Written& w = written[i];
        layout.central_headers.push_back(out.size());
        out.u32(0x02014B50);
        out.u16(item.made_by);
        out.u16(20);
        out.u16(item.flags);
        out.u16(item.method);
        out.u16(0);
        out.u16(0x21);
        out.u32(w.crc);
        out.u32(w.compressed);
        out.u32(w.uncompressed);
        out.u16(static_cast<std::uint32_t>(item.name.size()));
        out.u16(0);  // extra field
        out.u16(0);  // comment
        out.u16(0);  // disk number start
        out.u16(0);  // internal attributes
        out.u32(item.external);
        out.u32(w.offset);
        out.bytes.insert(out.bytes.end(), item.name.begin(), item.name.end());
    }
    layout.end_record = out.size();
    out.u32(0x06054B50);
    out.u16(0);
    out.u16(0);
    out.u16(static_cast<std::uint32_t>(items.size()));
    out.u16(static_cast<std::uint32_t>(items.size()));
    out.u32(static_cast<std::uint32_t>(layout.end_record - directory));
    out.u32(static_cast<std::uint32_t>(directory));
    out.u16(static_cast<std::uint32_t>(comment.size()));
    out.bytes.insert(out.bytes.end(), comment.begin(), comment.end());
    layout.bytes = std::move(out.bytes);
    return layout;
}

std::vector<unsigned char> zip_file(const std::vector<ZipItem>& items, const std::string& comment) {
    return zip_layout(items, comment).bytes;
}

}  // namespace orvane::sample
