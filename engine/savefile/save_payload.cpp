/*
 * Writes and reads the engine's own save payload: a header, then sections of tag, length and body,
 * and a checksum section at the very end. assemble_save_payload builds it from finished bodies,
 * while read_save_payload verifies the checksum and then lets read_verified_save_payload walk the
 * sections. Core sections are parsed into a LoadedSave or passed to the session reader, and
 * foreign ones are handed back as raw extensions. Each section has no field names, so a writer and
 * its reader must keep the same order and widths. Bad input ends in fail, which throws a
 * runtime_error with the text for the player.
 */
#include "savefile/save_payload.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "data/crc32.hpp"

namespace orvane {
namespace {

// Shared, so that a reader running out of bytes and a payload too short for its checksum report
// the same text.
constexpr char truncated_text[] = "Spielstand ist abgeschnitten";

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

// Reads four bytes without a bounds check; callers make sure beforehand that they exist.
std::uint32_t tag_at(const std::uint8_t* p) { return ByteView::decode<std::uint32_t>(p); }

bool contains(const std::vector<std::uint32_t>& tags, std::uint32_t tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

SavePoint read_point(SaveReader& r) {
    SavePoint p;
    p.x = r.read_f64();
    p.y = r.read_f64();
    return p;
}

// A point the walker stands on or walks to lies inside the world.
SavePoint read_world_point(SaveReader& r) {
    const SavePoint p = read_point(r);
    check_save_position(p.x, p.y);
    return p;
}

// The hero's own level starts at 0, while the target level passes -1 as lowest. The upper end is
// 15 for both.
std::int32_t read_walker_level(SaveReader& r, std::int32_t lowest) {
    const std::int32_t level = r.read_i32();
    if (level < lowest || level > 15) fail("Position außerhalb der Welt");
    return level;
}

// Keeps NaN and infinity out of the walker's factors; any finite value passes, including negative
// ones.
double read_finite(SaveReader& r) {
    const double v = r.read_f64();
    if (!std::isfinite(v)) fail("Position außerhalb der Welt");
    return v;
}

// Writes 16 bytes, the element size that read_hero assumes when it checks the path length.
void append_point(std::vector<std::uint8_t>& b, const SavePoint& p) {
    append_f64(b, p.x);
    append_f64(b, p.y);
}

// Lengths are stored in 32 bits. Without the check a size of 0x100000001 would be written as 1 and
// the reader would take the rest for other fields.
std::uint32_t checked_count(std::size_t n) {
    if (n > 0xFFFFFFFFu) fail("Liste zu lang für den Spielstand");
    return static_cast<std::uint32_t>(n);
}

// Mirrors write_hero_section field by field. Values go straight into out, so a failure halfway
// leaves it partly filled; read_verified_save_payload passes a local object for that reason.
void read_hero(SaveReader& r, LoadedSave& out) {
    WalkerSnapshot& w = out.walker;
    w.x = r.read_f64();
    w.y = r.read_f64();
    check_save_position(w.x, w.y);
    w.level = read_walker_level(r, 0);
    w.flag = r.read_bool();
    w.factor1 = read_finite(r);
    w.factor2 = read_finite(r);
    w.gait = r.read_u8();
    if (w.gait > 2) fail("Ungültige Gangart des Helden");
    // A point is two doubles, 16 bytes. Five points therefore need at least 80 remaining bytes
    // before anything is reserved.
    std::uint32_t points = r.check_list_length(16);
    w.path.clear();
    w.path.reserve(points);
    for (std::uint32_t i = 0; i < points; ++i) w.path.push_back(read_world_point(r));
    w.pathIndex = r.read_u64();
    // An index equal to the size is accepted, which also lets an empty path with index 0 through.
    if (w.pathIndex > w.path.size()) fail("Wegposition des Helden außerhalb des Wegs");
    w.animationPhase = r.read_f64();
    w.clock2 = r.read_f64();
    w.building = r.read_u32();
    // Six bytes per entry: a 32-bit building and a 16-bit mask.
    std::uint32_t floors = r.check_list_length(6);
    out.floorMap.clear();
    for (std::uint32_t i = 0; i < floors; ++i) {
        std::uint32_t building = r.read_u32();
        std::uint16_t mask = r.read_u16();
        out.floorMap.emplace(building, mask);  // a repeated id keeps the first
    }
}

// Mirrors write_walk_section. The section is optional, and walkPresent records that it was read.
void read_walk(SaveReader& r, LoadedSave& out) {
    WalkerSnapshot& w = out.walker;
    w.pointBeforeTarget = read_world_point(r);
    w.target = read_world_point(r);
    w.targetLevel = read_walker_level(r, -1);  // -1: no target
    w.referencePoint = read_world_point(r);
    w.planClock = r.read_f64();
    w.tickClock = r.read_f64();
    w.fixedTarget = r.read_bool();
    w.keepFollowing = r.read_bool();
    w.straightWalk = r.read_bool();
    w.idleDelay = r.read_f64();
    w.lastGait = r.read_enum(2, "Letzte Gangart des Helden");
    // One creature entry is 33 bytes: two 32-bit values, three doubles and one byte for the flag.
    std::uint32_t count = r.check_list_length(33);
    out.creatureWalks.clear();
    out.creatureWalks.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        CreatureWalkEntry e;
        e.creatureId = r.read_u32();
        e.wanderState = r.read_i32();
        e.value1 = r.read_f64();
        e.value2 = r.read_f64();
        e.value3 = r.read_f64();
        e.flag = r.read_bool();
        out.creatureWalks.push_back(e);
    }
    // Stops read_verified_save_payload from replacing the loaded walk state with the one it
    // derives from position and path.
    out.walkPresent = true;
}

std::vector<std::uint32_t> read_sector_keys(SaveReader& r) {
    std::uint32_t count = r.check_list_length(4);
    std::vector<std::uint32_t> keys;
    keys.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) keys.push_back(read_save_sector_key(r));
    return keys;
}

// Writes the keys unchecked, while read_save_sector_key refuses those above 9999; callers have to
// pass keys within that range.
void append_sector_keys(std::vector<std::uint8_t>& b, const std::vector<std::uint32_t>& keys) {
    append_u32(b, checked_count(keys.size()));
    for (std::uint32_t k : keys) append_u32(b, k);
}

}  // namespace

// --- SaveReader ---

void SaveReader::fail_truncated() { fail(truncated_text); }
void SaveReader::fail_bool() { fail("Ungültiger Wahrheitswert im Spielstand"); }
// The text in what names the field in the message, so it should be readable for the player.
void SaveReader::fail_enum(const char* what) { fail(std::string("Ungültiger Wert für ") + what); }

std::string SaveReader::read_string() {
    std::uint32_t n = read_u32();
    // Tested ahead of need so that a wrong length gets its own message instead of the general one
    // about a truncated save.
    if (n > remaining()) fail("Zeichenkette über das Ende des Spielstands");
    const std::uint8_t* p = need(n);
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Same format as read_string, but it replaces the content of an existing string and can reuse its
// memory. On a failed length check the text is left untouched.
void SaveReader::read_string_into(std::string& text) {
    std::uint32_t n = read_u32();
    if (n > remaining()) fail("Zeichenkette über das Ende des Spielstands");
    const std::uint8_t* p = need(n);
    text.assign(reinterpret_cast<const char*>(p), n);
}

std::vector<std::uint8_t> SaveReader::read_bytes() {
    std::uint32_t n = read_u32();
    if (n > remaining()) fail("Bytefolge über das Ende des Spielstands");
    const std::uint8_t* p = need(n);
    return std::vector<std::uint8_t>(p, p + n);
}

// Reads a count and rejects it if even the smallest possible elements would not fit in the rest,
// so callers can reserve memory by it. With 98 bytes left and 33 per element, 98 / 33 = 2, and a
// count of 3 fails.
std::uint32_t SaveReader::check_list_length(std::size_t minimum_element_size) {
    std::uint32_t count = read_u32();
    // A minimum of 0 is treated as 1, which avoids a division by zero and still bounds the count
    // by the remaining bytes.
    std::size_t element = minimum_element_size == 0 ? 1 : minimum_element_size;
    // Dividing the rest, rather than multiplying the count, cannot overflow.
    if (count > remaining() / element) fail("Listenlänge über das Ende des Spielstands");
    return count;
}

// --- Builders ---

void append_string(std::vector<std::uint8_t>& bytes, const std::string& text) {
    // The length check runs before anything is appended, so a text that is too long leaves bytes
    // unchanged.
    append_u32(bytes, checked_count(text.size()));
    append_bytes(bytes, text.data(), text.size());
}

// For bodies that are already complete. The body must be a different vector from bytes, since
// inserting a vector into itself through its own iterators is not allowed.
void append_save_section(std::vector<std::uint8_t>& bytes, std::uint32_t tag, const std::vector<std::uint8_t>& body) {
    const std::size_t begun = begin_save_section(bytes, tag);
    bytes.insert(bytes.end(), body.begin(), body.end());
    end_save_section(bytes, begun);
}

// --- Plain section writers ---

void write_time_section(std::vector<std::uint8_t>& body, double play_time) { append_f64(body, play_time); }

// read_hero expects exactly this order. A field added here must be added there at the same place,
// or the values after it shift.
void write_hero_section(std::vector<std::uint8_t>& body, const WalkerSnapshot& w,
                        const std::map<std::uint32_t, std::uint16_t>& floor_map) {
    append_f64(body, w.x);
    append_f64(body, w.y);
    append_i32(body, w.level);
    append_bool(body, w.flag);
    append_f64(body, w.factor1);
    append_f64(body, w.factor2);
    append_u8(body, w.gait);
    append_u32(body, checked_count(w.path.size()));
    for (const SavePoint& p : w.path) append_point(body, p);
    append_u64(body, w.pathIndex);
    append_f64(body, w.animationPhase);
    append_f64(body, w.clock2);
    append_u32(body, w.building);
    append_u32(body, checked_count(floor_map.size()));
    // The map has unique, sorted keys, so equal floor maps give equal bytes.
    for (const auto& [building, mask] : floor_map) {  // ascending key order
        append_u32(body, building);
        append_u16(body, mask);
    }
}

void write_walk_section(std::vector<std::uint8_t>& body, const WalkerSnapshot& w,
                        const std::vector<CreatureWalkEntry>& creatures) {
    append_point(body, w.pointBeforeTarget);
    append_point(body, w.target);
    append_i32(body, w.targetLevel);
    append_point(body, w.referencePoint);
    append_f64(body, w.planClock);
    append_f64(body, w.tickClock);
    append_bool(body, w.fixedTarget);
    append_bool(body, w.keepFollowing);
    append_bool(body, w.straightWalk);
    append_f64(body, w.idleDelay);
    append_u8(body, w.lastGait);
    // Only creatures that are wandering carry an entry.
    std::size_t count = static_cast<std::size_t>(std::count_if(
        creatures.begin(), creatures.end(), [](const CreatureWalkEntry& e) { return e.wanderState >= 0; }));
    append_u32(body, checked_count(count));
    for (const CreatureWalkEntry& e : creatures) {
        if (e.wanderState < 0) continue;
        // The six fields below add up to these 33 bytes, the size that read_walk uses for its
        // length check.
        SaveRecordWriter entry(body, 33);
        entry.u32(e.creatureId);
        entry.i32(e.wanderState);
        entry.f64(e.value1);
        entry.f64(e.value2);
        entry.f64(e.value3);
        entry.boolean(e.flag);
    }
}

void write_music_section(std::vector<std::uint8_t>& body, const SavedMusicRequest& music) {
    append_string(body, music.name);
    append_u32(body, music.value);
}

void write_npc_mover_section(std::vector<std::uint8_t>& body, const NpcMoverRandomState& state) {
    append_u32(body, state.seed);
    append_f64(body, state.phase1Clock);
    append_f64(body, state.phase3Clock);
}

// The three key lists have no labels. Their order here is the only thing that tells the reader
// which is which.
void write_sector_section(std::vector<std::uint8_t>& body, const SavedSectorScripts& state) {
    append_i32(body, state.heroSectorX);
    append_i32(body, state.heroSectorY);
    append_sector_keys(body, state.inRange);
    append_sector_keys(body, state.queued);
    append_sector_keys(body, state.initialised);
}

std::uint32_t read_save_sector_key(SaveReader& r) {
    const std::uint32_t key = r.read_u32();
    if (key > 9999) fail("Sektorkennung außerhalb des Bereichs");
    return key;
}

// The valid range includes 0 and excludes save_world_limit. Both coordinates must pass, and NaN or
// infinity fails as well.
void check_save_position(double x, double y) {
    auto inside = [](double v) { return std::isfinite(v) && v >= 0.0 && v < save_world_limit; };
    if (!inside(x) || !inside(y)) fail("Position außerhalb der Welt");
}

// Parses one core section. The tag goes into seen even when the section is then skipped, so a
// repeated tag is refused either way, and the later check for needed sections counts it as
// present.
void read_save_section(std::uint32_t tag, ByteView body, LoadedSave& out, std::vector<std::uint32_t>& seen,
                       SessionSectionReader* session) {
    if (contains(seen, tag)) fail("Abschnitt doppelt im Spielstand");
    seen.push_back(tag);
    SaveReader r(body);
    if (tag == save_tag("TIME")) {
        out.playTime = r.read_f64();
    } else if (tag == save_tag("HERO")) {
        read_hero(r, out);
    } else if (tag == save_tag("WALK")) {
        read_walk(r, out);
    } else if (tag == save_tag("MUSI")) {
        // Starts from a fresh request so that nothing from an earlier value of out.music remains.
        out.music = SavedMusicRequest{};
        out.music.name = r.read_string();
        out.music.value = r.read_u32();
        out.musicPresent = true;
    } else if (tag == save_tag("BRAN")) {
        out.npcMover.seed = r.read_u32();
        out.npcMover.phase1Clock = r.read_f64();
        out.npcMover.phase3Clock = r.read_f64();
    } else if (tag == save_tag("SECT")) {
        out.sectorScripts.heroSectorX = r.read_i32();
        out.sectorScripts.heroSectorY = r.read_i32();
        out.sectorScripts.inRange = read_sector_keys(r);
        out.sectorScripts.queued = read_sector_keys(r);
        out.sectorScripts.initialised = read_sector_keys(r);
    } else if (session != nullptr) {
        // The session reader has to consume the whole body, because the check for leftover bytes
        // below applies to its sections too.
        session->read_section(tag, r);
    } else {
        return;  // the game's own sections, not wanted by this caller
    }
    // Leftover bytes mean that writer and reader disagree about the layout, which would otherwise
    // go unnoticed.
    if (r.remaining() != 0) fail("Überzählige Bytes am Ende eines Abschnitts");
}

// --- Container ---

bool is_core_save_tag(std::uint32_t tag) {
    return std::find(std::begin(save_core_tags), std::end(save_core_tags), tag) != std::end(save_core_tags);
}

std::uint32_t save_crc32(const std::uint8_t* bytes, std::size_t size) { return crc32(bytes, size); }

// Brings the values into the ranges the header can store: a difficulty of 300 becomes 255, a
// negative one 0, and a negative hero level also 0. The name limit counts bytes.
SaveHeader make_save_header(std::uint32_t hero_class, std::uint32_t world_class, bool addon_world,
                            std::int32_t difficulty, std::uint32_t start_value, std::int32_t hero_level,
                            double play_time, const std::string& hero_name) {
    SaveHeader h;
    h.version = save_format_version;
    h.heroClass = hero_class;
    h.worldClass = world_class;
    h.addonWorld = addon_world;
    h.difficulty = static_cast<std::uint32_t>(std::clamp(difficulty, 0, 255));
    h.startValue = start_value;
    h.heroLevel = hero_level < 0 ? 0u : static_cast<std::uint32_t>(hero_level);
    h.playTime = play_time;
    h.heroName = hero_name.substr(0, save_name_limit);
    return h;
}

void append_save_header(std::vector<std::uint8_t>& bytes, const SaveHeader& header) {
    append_bytes(bytes, "OPX1", 4);
    // Writes the current format version whatever header.version says, because the bytes that
    // follow are in the current layout.
    append_u32(bytes, save_format_version);
    append_u32(bytes, header.heroClass);
    append_u32(bytes, header.worldClass);
    append_bool(bytes, header.addonWorld);
    // Limited again, as with the name below, because a header need not come from make_save_header.
    // A plain cast would turn 256 into 0.
    append_u8(bytes, static_cast<std::uint8_t>(std::min<std::uint32_t>(header.difficulty, 255)));
    append_u32(bytes, header.startValue);
    append_u32(bytes, header.heroLevel);
    append_f64(bytes, header.playTime);
    std::size_t name_length = std::min<std::size_t>(header.heroName.size(), save_name_limit);
    append_u32(bytes, static_cast<std::uint32_t>(name_length));
    append_bytes(bytes, header.heroName.data(), name_length);
}

// Returns the position of the first body byte. The caller can then append the body directly to
// bytes and must pass this value to end_save_section.
std::size_t begin_save_section(std::vector<std::uint8_t>& bytes, std::uint32_t tag) {
    append_u32(bytes, tag);
    append_u32(bytes, 0);  // the length, once the body is written
    return bytes.size();
}

void end_save_section(std::vector<std::uint8_t>& bytes, std::size_t begun) {
    // Everything appended since begin_save_section counts as body, so this must run before the
    // next section is started.
    const std::uint32_t length = checked_count(bytes.size() - begun);
    // Fills in the four length bytes just before the body, lowest byte first: 300 is 0x12C and
    // becomes 2C 01 00 00.
    for (std::size_t i = 0; i < 4; ++i) bytes[begun - 4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
}

// Must be the last step. The checksum is taken before its own section is appended and covers every
// byte up to there, so anything added later would make the payload fail verification.
void append_save_checksum(std::vector<std::uint8_t>& bytes) {
    std::uint32_t crc = save_crc32(bytes.data(), bytes.size());
    append_u32(bytes, save_crc_tag);
    append_u32(bytes, 4);
    append_u32(bytes, crc);
}

// An extension with a core tag would be parsed as engine data on loading, and one with the
// checksum tag would be refused in the middle of the payload.
void check_save_extensions(const std::vector<SaveSection>& extensions) {
    for (const SaveSection& s : extensions) {
        if (is_core_save_tag(s.tag) || s.tag == save_crc_tag) fail("Kennung eines Zusatzabschnitts gehört dem Kern");
    }
}

std::vector<std::uint8_t> assemble_save_payload(const SaveHeader& header, const std::vector<SaveSection>& core,
                                                const std::vector<SaveSection>& extensions) {
    // The core list is the engine's own: a wrong one is a programming error, not bad input.
    std::size_t next_core = 0;
    // Walks both lists in step. For the tag order A, B, C the list A, C passes, since tags may be
    // left out, but C, A and A, A fail because next_core only moves forward. Whether a needed
    // section is present is tested on reading.
    for (const SaveSection& s : core) {
        while (next_core < std::size(save_core_tags) && save_core_tags[next_core] != s.tag) ++next_core;
        if (next_core == std::size(save_core_tags)) {
            throw std::invalid_argument("assemble_save_payload: Kernabschnitt fehlt oder steht falsch");
        }
        ++next_core;
    }
    check_save_extensions(extensions);

    std::vector<std::uint8_t> bytes;
    // The fixed part of the header is 38 bytes: six 32-bit fields including the magic and the name
    // length, two single bytes, and... the remaining 12 for play time and hero level.
    std::size_t total = 38 + std::min<std::size_t>(header.heroName.size(), save_name_limit) + save_checksum_size;
    for (const auto* list : {&core, &extensions}) {
        // Each section adds 8 bytes for its tag and length.
        for (const SaveSection& s : *list) total += 8 + s.body.size();
    }
    bytes.reserve(total);
    append_save_header(bytes, header);
    for (const SaveSection& s : core) append_save_section(bytes, s.tag, s.body);
    for (const SaveSection& s : extensions) append_save_section(bytes, s.tag, s.body);
    append_save_checksum(bytes);
    return bytes;
}

// Returns the offset of the first section, which is never beyond size. When it throws, out may
// already be partly filled.
std::size_t read_save_header(const std::uint8_t* bytes, std::size_t size, SaveHeader& out) {
    SaveReader r(bytes, size);
    std::uint32_t magic = r.read_u32();
    if (magic != save_tag("OPX1")) fail("Kein Spielstand dieses Spiels (Kennung OPX1 fehlt)");
    out.version = r.read_u32();
    // Accepts a range of versions, though the header fields are read in the same layout for all of
    // them.
    if (out.version < save_oldest_format_version || out.version > save_format_version) {
        fail("Spielstandversion " + std::to_string(out.version) + " wird nicht gelesen");
    }
    out.heroClass = r.read_u32();
    out.worldClass = r.read_u32();
    out.addonWorld = r.read_bool();
    out.difficulty = r.read_u8();
    out.startValue = r.read_u32();
    out.heroLevel = r.read_u32();
    out.playTime = r.read_f64();
    std::uint32_t n = r.read_u32();
    // Both limits are needed: the first caps the name itself, the second keeps the assign below
    // inside the buffer.
    if (n > save_name_limit || n > r.remaining()) fail("Name im Kopf des Spielstands zu lang");
    std::size_t name_at = r.position();
    out.heroName.assign(reinterpret_cast<const char*>(bytes + name_at), n);
    return name_at + n;
}

// For showing a save without loading it. Only the header is checked, so ok says nothing about the
// checksum or the sections; a failure is reported in error instead of being thrown.
SaveHeader peek_save_header(const std::uint8_t* bytes, std::size_t size) {
    SaveHeader h;
    try {
        read_save_header(bytes, size, h);
        h.ok = true;
    } catch (const std::exception& e) {
        // Drops the fields that were read before the failure.
        h = SaveHeader{};
        h.error = e.what();
    }
    return h;
}

// Returns an empty string when the payload is intact, otherwise the reason. The header comes first
// so that a foreign file or an unsupported version is named as such and not reported as damaged.
std::string verify_save_payload(const std::uint8_t* bytes, std::size_t size) {
    SaveHeader h;
    std::size_t header_end = 0;
    try {
        header_end = read_save_header(bytes, size, h);
    } catch (const std::exception& e) {
        return e.what();
    }
    if (size - header_end < save_checksum_size) return truncated_text;
    const std::uint8_t* tail = bytes + size - save_checksum_size;
    // The checksum section has to fill the tail exactly. If its tag or length is not there, the
    // end of the file is missing, which is told apart from changed bytes.
    if (tag_at(tail) != save_crc_tag || ByteView::decode<std::uint32_t>(tail + 4) != 4) {
        return "Spielstand ist abgeschnitten (Prüfsumme fehlt)";
    }
    if (ByteView::decode<std::uint32_t>(tail + 8) != save_crc32(bytes, size - save_checksum_size)) {
        return "Prüfsumme des Spielstands stimmt nicht (beschädigt)";
    }
    return {};
}

// Returns a view into the caller's bytes, so these must outlive it. The checksum is not tested,
// and a bad header or a broken section length gives an empty view just as a missing tag does.
ByteView find_save_section(const std::uint8_t* bytes, std::size_t size, std::uint32_t tag) {
    try {
        SaveHeader h;
        std::size_t pos = read_save_header(bytes, size, h);
        if (size - pos < save_checksum_size) return {};
        std::size_t end = size - save_checksum_size;
        while (pos < end) {
            if (end - pos < 8) return {};
            std::uint32_t found = tag_at(bytes + pos);
            std::uint32_t length = ByteView::decode<std::uint32_t>(bytes + pos + 4);
            // At least 8 bytes are known to be left, so the subtraction cannot wrap. With pos 100
            // and end 150 a body may have up to 42 bytes.
            if (length > end - pos - 8) return {};
            if (found == tag) return ByteView(bytes + pos + 8, length);
            pos += 8 + static_cast<std::size_t>(length);
        }
    } catch (const std::exception&) {
    }
    return {};
}

SaveHeader read_save_payload(const std::uint8_t* bytes, std::size_t size, LoadedSave& out,
                             std::vector<SaveSection>* extensions, SessionSectionReader* session) {
    std::string reason = verify_save_payload(bytes, size);
    if (!reason.empty()) fail(reason);
    return read_verified_save_payload(bytes, size, out, extensions, session);
}

// Skips the checksum test and simply leaves the tail out of the walk, so verify_save_payload must
// have accepted these same bytes before.
SaveHeader read_verified_save_payload(const std::uint8_t* bytes, std::size_t size, LoadedSave& out,
                                      std::vector<SaveSection>* extensions, SessionSectionReader* session) {
    if (size < save_checksum_size) fail(truncated_text);
    SaveHeader header;
    std::size_t pos = read_save_header(bytes, size, header);

    // Parsing goes into local objects, so out and extensions stay unchanged if a section fails.
    // Sections already given to the session reader are not taken back.
    LoadedSave loaded;
    std::vector<std::uint32_t> seen;
    std::vector<SaveSection> unknown;
    std::size_t end = size - save_checksum_size;
    while (pos < end) {
        if (end - pos < 8) fail("Abschnittskopf abgeschnitten");
        std::uint32_t tag = tag_at(bytes + pos);
        std::uint32_t length = ByteView::decode<std::uint32_t>(bytes + pos + 4);
        if (length > end - pos - 8) fail("Abschnittslänge über das Ende des Spielstands");
        if (tag == save_crc_tag) fail("Prüfsumme mitten im Spielstand");
        ByteView body(bytes + pos + 8, length);
        if (is_core_save_tag(tag)) {
            read_save_section(tag, body, loaded, seen, session);
        } else {
            // Copied because the view points into the caller's buffer. Repeated foreign tags are
            // all kept, in file order.
            unknown.push_back(SaveSection{tag, std::vector<std::uint8_t>(body.data, body.data + body.size)});
        }
        pos += 8 + static_cast<std::size_t>(length);
    }
    // Tested after the walk, because sections are accepted in any order.
    for (std::uint32_t tag : save_needed_tags) {
        if (!contains(seen, tag)) fail("Pflichtabschnitt fehlt im Spielstand");
    }
    // Without "WALK" the walker stands at its saved position and heads for its last path point.
    if (!loaded.walkPresent) {
        loaded.walker.pointBeforeTarget = SavePoint{loaded.walker.x, loaded.walker.y};
        // With an empty path the target keeps its default value.
        if (!loaded.walker.path.empty()) loaded.walker.target = loaded.walker.path.back();
    }
    out = std::move(loaded);
    if (extensions) *extensions = std::move(unknown);
    return header;
}

void check_save_choice(const SaveHeader& header, std::uint32_t hero_class, std::uint32_t world_class, bool addon_world,
                       std::int32_t difficulty, std::uint32_t start_value) {
    // The header holds the difficulty clamped to a byte; compare like with like.
    auto stored_difficulty = static_cast<std::uint32_t>(std::clamp(difficulty, 0, 255));
    if (header.heroClass != hero_class || header.worldClass != world_class || header.addonWorld != addon_world ||
        header.difficulty != stored_difficulty || header.startValue != start_value) {
        fail("Der Spielstand gehört zu einer anderen Heldenwahl (Klasse, Feldzug, Schwierigkeit oder Startwert)");
    }
}

}  // namespace orvane
