/*
 * Opens an MDL archive, checks its header and reads the entry heads into memory, so that later
 * lookups by name or number need no disk access. The constructor's order matters: the header
 * counts come first, read_heads uses them to tell models from motions, and apply_mod_replacements
 * needs the names just read. After that, find and motion_entry_index turn a name or motion number
 * into an entry index, and read_entry fetches the GRN bytes for it.
 */
#include "render/model_archive.hpp"

#include <memory>
#include <stdexcept>

#include "data/byte_view.hpp"
#include "data/file_io.hpp"
#include "data/log.hpp"
#include "data/mod_set.hpp"
#include "data/shown_name.hpp"

namespace orvane {

namespace {

constexpr std::size_t name_bytes = 32;
constexpr std::size_t motion_head_read = 48;  // name and the four words after it
// The 256 slot words fill bytes 112 to 1135 of a model head, so the scale follows directly at
// 1136.
constexpr std::size_t slots_at = 112;
constexpr std::size_t scale_at = 1136;

std::string entry_error(std::uint32_t index, const std::string& what) {
    return "MDL-Eintrag " + std::to_string(index) + what;
}

// A name that fills all 32 bytes has no terminator; the length limit ends it there.
std::string head_name(ByteView head) {
    const ByteView bytes = head.sub(0, name_bytes);
    std::size_t length = 0;
    while (length < name_bytes && bytes.data[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(bytes.data), length);
}

}  // namespace

ModelArchive::ModelArchive(const std::string& path) : pak(path) {
    if (pak.tag != "MDL") throw std::runtime_error("keine MDL-Datei: " + shown_name(pak.path()));
    const ByteView header(pak.header);
    model_count = header.read<std::uint32_t>(8);
    motion_count = header.read<std::uint32_t>(12);
    model_head_size = header.read<std::uint32_t>(16);
    motion_head_size = header.read<std::uint32_t>(20);
    header_word = header.read<std::uint32_t>(24);
    // Summed in 64 bits: counts whose 32-bit sum wraps to the entry count would make every
    // entry a model and motion numbers point past the directory.
    if (std::uint64_t{model_count} + motion_count != pak.count || model_head_size != model_head_bytes ||
        motion_head_size != motion_head_bytes) {
        throw std::runtime_error("MDL-Kopf unerwartet: " + shown_name(pak.path()));
    }
    read_heads();
    apply_mod_replacements();
}

void ModelArchive::read_heads() {
    // The PAK directory fits the file, so the count is bounded by the file size.
    entries.resize(pak.entries.size());
    std::vector<std::uint8_t> head(model_head_bytes);
    const std::uint64_t file_size = pak.file->size;
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        MdlEntry& e = entries[i];
        e.pak = pak.entries[i];
        e.is_model = i < model_count;
        const std::uint32_t head_size = e.is_model ? model_head_bytes : motion_head_bytes;
        // Added in 64 bits, since an offset near 4 GB would wrap and pass the check. The check
        // covers the full head, although just 48 of a motion's 256 bytes are read below.
        const std::uint64_t data_start = std::uint64_t{e.pak.offset} + head_size;
        if (data_start > file_size) {
            throw std::runtime_error(entry_error(i, " hinter dem Dateiende: ") + shown_name(pak.path()));
        }
        const std::uint32_t read_size = e.is_model ? model_head_bytes : static_cast<std::uint32_t>(motion_head_read);
        pak.file->read_into(e.pak.offset, head.data(), read_size);
        const ByteView view(head.data(), read_size);
        e.name = head_name(view);
        e.extra_a = view.read<std::uint32_t>(32);
        e.data_offset = view.read<std::uint32_t>(36);
        e.data_size = view.read<std::uint32_t>(40);
        e.extra_b = view.read<std::uint16_t>(44);
        // The data must start right behind the head: a motion at offset 1000 needs data_offset
        // 1256. An entry of size 0 passes with whatever offset it has, as read_entry returns
        // before using it.
        if (e.data_size != 0 &&
            (e.data_offset != data_start || std::uint64_t{e.data_offset} + e.data_size > file_size)) {
            throw std::runtime_error(entry_error(i, " (" + shown_name(e.name) + "): Datenoffset passt nicht"));
        }
        if (e.is_model) {
            e.motion_slots.resize(slot_count);
            for (std::size_t s = 0; s < slot_count; ++s) e.motion_slots[s] = view.read<std::int32_t>(slots_at + 4 * s);
            e.scale = view.read<float>(scale_at);
            e.spare[0] = view.read<float>(scale_at + 4);
            e.spare[1] = view.read<float>(scale_at + 8);
        }
    }
}

void ModelArchive::apply_mod_replacements() {
    const std::shared_ptr<const ModSet> mods = current_mods();
    if (mods->models.empty()) return;
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name.empty()) continue;
        // The path is copied, so read_entry does not depend on the mod set later.
        if (const std::string* file = mods->model_file(entries[i].name)) replaced[i] = *file;
    }
    if (!replaced.empty()) {
        log_line("Mods: %zu Einträge in %s durch lose GRN-Dateien ersetzt", replaced.size(),
                 shown_name(pak.path()).c_str());
    }
}

const MdlEntry& ModelArchive::entry(std::uint32_t index) const {
    if (index >= entries.size()) throw std::out_of_range(entry_error(index, " fehlt in ") + shown_name(pak.path()));
    return entries[index];
}

int ModelArchive::find(const std::string& name, bool models) const {
    // The key takes the form of a stored name: "wolf" becomes "WOLF.GRN". It is cut to 32 bytes
    // because the head holds no more, so a 30-letter name plus suffix can still match its
    // shortened entry.
    std::string key = to_upper(name);
    if (key.size() < 4 || key.compare(key.size() - 4, 4, ".GRN") != 0) key += ".GRN";
    if (key.size() > name_bytes) key.resize(name_bytes);
    const std::size_t begin = models ? 0 : model_count;
    const std::size_t end = models ? model_count : entries.size();
    for (std::size_t i = begin; i < end; ++i) {
        if (to_upper(entries[i].name) == key) return static_cast<int>(i);
    }
    return -1;
}

int ModelArchive::motion_entry_index(std::uint32_t motion_number) const {
    // Compared before adding, so the sum stays inside the directory: with 10 models and 5 motions,
    // number 4 gives entry 14 and number 5 gives -1.
    return motion_number < motion_count ? static_cast<int>(model_count + motion_number) : -1;
}

std::vector<std::uint8_t> ModelArchive::read_entry(std::uint32_t index) const {
    const MdlEntry& e = entry(index);
    // The mod's file is looked up first, so it also serves an entry whose own data is empty.
    auto loose = replaced.find(index);
    if (loose != replaced.end()) return read_file(loose->second);
    if (e.data_size == 0) return {};
    // The data range was checked against the file size when the archive opened.
    return pak.file->read(e.data_offset, e.data_size);
}

}  // namespace orvane
