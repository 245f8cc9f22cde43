/*
 * Opens a TEX archive and turns its entries into pictures of 32-bit ARGB pixels. The constructor
 * reads the fixed head of each usable entry into infos, indexes the names in upper case, and then
 * lets loose images of the active mods override what the heads said. A caller gets an index from
 * find and passes it to info or image; the same index addresses infos, the archive's directory and
 * the replacements. Pixels are not kept here: each call of image builds the picture again.
 */
#include "data/texture_archive.hpp"

#include <cstdint>
#include <stdexcept>

#include "data/byte_view.hpp"
#include "data/file_io.hpp"
#include "data/image_file.hpp"
#include "data/inflate.hpp"
#include "data/log.hpp"
#include "data/mod_set.hpp"
#include "data/shown_name.hpp"

namespace orvane {

namespace {

constexpr std::uint8_t format_argb32 = 6;
constexpr std::uint8_t format_argb4444 = 4;
// What inflate reports when a stream would pass its output limit.
constexpr const char* inflate_limit_message = "inflate: mehr Ausgabe als erlaubt";

std::string texture_error(std::uint32_t index, const std::string& what) {
    return "Textur " + std::to_string(index) + ": " + what;
}

// Times 17 repeats the nibble in both halves of a byte, so the full range is reached: 0 stays 0,
// 15 becomes 255 and 0xA becomes 0xAA.
std::uint32_t expand4(std::uint32_t nibble) { return nibble * 17; }

}  // namespace

TextureArchive::TextureArchive(const std::string& path) : pak(std::make_unique<PakArchive>(path)) {
    if (pak->tag != "TEX") throw std::runtime_error("kein TEX-Archiv: " + shown_name(path));
    infos.resize(pak->entries.size());
    std::uint8_t head[head_size];
    for (std::uint32_t i = 0; i < infos.size(); ++i) {
        std::uint64_t offset = pak->entries[i].offset;
        // An entry without data, or whose head would pass the end of the file, keeps its default
        // info and its place, but gets no name in the index, so find cannot return it.
        if (offset == 0 || offset + head_size > pak->file->size) continue;
        pak->file->read_into(offset, head, head_size);
        ByteView v(head, head_size);
        TextureInfo& t = infos[i];
        std::size_t length = 0;
        while (length < 32 && head[length] != 0) ++length;
        t.name.assign(reinterpret_cast<const char*>(head), length);
        t.width = v.read<std::uint16_t>(32);
        t.height = v.read<std::uint16_t>(34);
        t.format = v.read<std::uint8_t>(36);
        t.size = v.read<std::uint32_t>(37);
        std::string key = to_upper(t.name);
        if (!key.empty()) names.emplace(std::move(key), i);  // the first entry of a name wins
    }
    // Has to follow the loop, since replacements are matched by the names read from the heads.
    apply_mod_replacements();
}

TextureArchive::~TextureArchive() = default;

// Walks the entries rather than the name index, so entries sharing a name are each looked up,
// including those find does not reach.
void TextureArchive::apply_mod_replacements() {
    std::shared_ptr<const ModSet> mods = current_mods();
    if (mods->textures.empty()) return;
    std::size_t replaced = 0;
    for (std::uint32_t i = 0; i < infos.size(); ++i) {
        TextureInfo& t = infos[i];
        if (t.name.empty()) continue;
        const std::string* file = mods->texture_file(t.name);
        if (file == nullptr) continue;
        std::int32_t width = 0;
        std::int32_t height = 0;
        // TextureInfo takes the sides as 16-bit values, so a larger picture is refused here
        // instead of being cut by the casts below.
        if (!probe_image_size(*file, &width, &height) || width > 65535 || height > 65535) {
            log_line("Mod-Textur %s: kein lesbares PNG/TGA, Original bleibt", shown_name(*file).c_str());
            continue;
        }
        if (width != t.width || height != t.height) {
            log_line("Mod-Textur %s: %dx%d statt %ux%u wie im Original (Atlanten und Ausschnitte können verrutschen)",
                     shown_name(t.name).c_str(), width, height, static_cast<unsigned>(t.width),
                     static_cast<unsigned>(t.height));
        }
        t.width = static_cast<std::uint16_t>(width);
        t.height = static_cast<std::uint16_t>(height);
        t.format = format_argb32;
        t.size = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 4;
        // From here on image takes the pixels from this file and no longer decodes the archive's
        // bytes for the entry.
        replacements[i] = *file;
        ++replaced;
    }
    if (replaced > 0) {
        log_line("Mods: %zu Einträge in %s durch lose Bilder ersetzt", replaced, shown_name(pak->path()).c_str());
    }
}

std::int32_t TextureArchive::find(const std::string& name) const {
    auto found = names.find(to_upper(name));
    return found == names.end() ? -1 : static_cast<std::int32_t>(found->second);
}

// The range check also covers image, which calls this first: infos has one element per directory
// entry, so an index accepted here is valid for pak->entries too.
const TextureInfo& TextureArchive::info(std::uint32_t index) const {
    if (index >= infos.size()) throw std::out_of_range("Textur " + std::to_string(index) + " fehlt");
    return infos[index];
}

Image TextureArchive::image(std::uint32_t index) const {
    const TextureInfo& t = info(index);
    auto replaced = replacements.find(index);
    // Tested before format and offsets, because the info of a replaced entry describes the loose
    // file, not the data in the archive.
    if (replaced != replacements.end()) return load_image_file(replaced->second);

    Image img;
    std::uint64_t pixel_count = static_cast<std::uint64_t>(t.width) * t.height;
    if (t.format == 0 || pixel_count == 0) return img;

    std::uint64_t start = static_cast<std::uint64_t>(pak->entries[index].offset) + head_size;
    std::uint64_t end = pak->entry_end(index);
    // Must come before any use of end - start: the values are unsigned, and an entry ending inside
    // its head would give a huge length.
    if (end < start) throw std::runtime_error(texture_error(index, "Eintrag kürzer als der Kopf"));

    if (t.format == format_argb32) {
        std::uint64_t bytes = pixel_count * 4;
        if (end - start < bytes) throw std::runtime_error(texture_error(index, "Daten zu kurz"));
        // The read below takes the count cast to 32 bits. A picture of 32768 by 32768 needs
        // 4294967296 bytes, one more than fits.
        if (bytes > 0xFFFFFFFFu) throw std::runtime_error(texture_error(index, "Bild zu groß"));
        std::vector<std::uint8_t> raw = pak->file->read(start, static_cast<std::uint32_t>(bytes));
        img.pixels.resize(static_cast<std::size_t>(pixel_count));
        // Little-endian ARGB on disk: decode per pixel so the result is right on any host.
        ByteView v(raw);
        for (std::size_t p = 0; p < img.pixels.size(); ++p) img.pixels[p] = v.read<std::uint32_t>(4 * p);
    } else if (t.format == format_argb4444) {
        std::uint64_t compressed = end - start;
        std::uint64_t expected = pixel_count * 2;
        if (compressed > 0xFFFFFFFFu || expected > SIZE_MAX) {
            throw std::runtime_error(texture_error(index, "Bild zu groß"));
        }
        std::vector<std::uint8_t> stream = pak->file->read(start, static_cast<std::uint32_t>(compressed));
        // Reserve the whole picture only when the stream can hold it: deflate expands at most
        // about 1032-fold, so a tiny stream claiming a huge picture gets no huge buffer.
        std::uint64_t plausible = compressed * 1032 + 1024;
        // For example, 1000 compressed bytes give a bound of 1033024, so a head claiming 4096 by
        // 4096 pixels (33554432 bytes) gets only the smaller hint.
        auto hint = static_cast<std::size_t>(expected < plausible ? expected : plausible);
        std::vector<std::uint8_t> out;
        try {
            // The expected size is the limit: a stream never makes the output grow past it.
            out = zlib_decompress(stream.data(), stream.size(), hint, static_cast<std::size_t>(expected));
        } catch (const std::runtime_error& e) {
            // The limit error is recognised by its text, so the constant above must match
            // inflate's wording exactly; other errors pass through unchanged.
            if (std::string(e.what()) != inflate_limit_message) throw;
            throw std::runtime_error(texture_error(index, "entpackt mehr als " + std::to_string(expected) + " Byte"));
        }
        // The limit stops only output that is too long. A stream that ends early is caught here,
        // and the loop below relies on two bytes being there for each pixel.
        if (out.size() != expected) {
            throw std::runtime_error(texture_error(
                index, "entpackt " + std::to_string(out.size()) + " statt " + std::to_string(expected) + " Byte"));
        }
        img.pixels.resize(static_cast<std::size_t>(pixel_count));
        for (std::size_t p = 0; p < img.pixels.size(); ++p) {
            std::uint32_t v = ByteView::decode<std::uint16_t>(out.data() + 2 * p);
            // From the top nibble down the order is alpha, red, green, blue: 0xF80A becomes
            // 0xFF8800AA.
            img.pixels[p] = (expand4(v >> 12) << 24) | (expand4((v >> 8) & 15) << 16) | (expand4((v >> 4) & 15) << 8) |
                            expand4(v & 15);
        }
    } else {
        throw std::runtime_error(texture_error(index, "unbekanntes Format " + std::to_string(t.format)));
    }
    img.width = t.width;
    img.height = t.height;
    return img;
}

}  // namespace orvane
