#pragma once

// The engine's own save payload: a header, tagged sections and a closing "CRC0" section.
// Every reader here treats the bytes as hostile: counts and lengths are checked against the
// bytes left before anything is allocated, and a payload is read and verified completely
// before any of it is applied.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/byte_view.hpp"

namespace orvane {

// A tag as the u32 its four bytes form in reading order ("TIME" is 54 49 4D 45).
constexpr std::uint32_t save_tag(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24;
}

// Version 2 adds the calls owed to the scripts to "INTR"; a version 1 save still loads, owing
// nothing but its sectors.
inline constexpr std::uint32_t save_format_version = 2;
inline constexpr std::uint32_t save_oldest_format_version = 1;
inline constexpr std::uint32_t save_name_limit = 256;
inline constexpr std::size_t save_checksum_size = 12;
inline constexpr std::uint32_t save_crc_tag = save_tag("CRC0");

// The core tags in the order a payload carries them.
inline constexpr std::uint32_t save_core_tags[11] = {
    save_tag("TIME"), save_tag("HERO"), save_tag("WALK"), save_tag("CHAR"), save_tag("POPU"), save_tag("COMB"),
    save_tag("SCRP"), save_tag("HOST"), save_tag("MUSI"), save_tag("BRAN"), save_tag("SECT")};
// The core tags a payload must have ("WALK" and "MUSI" may be missing), in the order checked.
inline constexpr std::uint32_t save_needed_tags[9] = {save_tag("TIME"), save_tag("HERO"), save_tag("CHAR"),
                                                      save_tag("POPU"), save_tag("COMB"), save_tag("SCRP"),
                                                      save_tag("HOST"), save_tag("BRAN"), save_tag("SECT")};

// The header as read. ok and error are filled only by peek_save_header.
struct SaveHeader {
    bool ok = false;
    std::string error;
    std::uint32_t version = 0;
    std::uint32_t heroClass = 0;
    std::uint32_t worldClass = 0;
    bool addonWorld = false;
    std::uint32_t difficulty = 0;
    std::uint32_t startValue = 0;
    std::uint32_t heroLevel = 0;
    double playTime = 0.0;
    std::string heroName;
};

// One section: an extension section, or a core body handed to the assembler.
struct SaveSection {
    std::uint32_t tag = 0;
    std::vector<std::uint8_t> body;
};

// The bounds-checked cursor of every section reader. The fixed-size reads are inline: a save
// holds hundreds of thousands of them, and a call each would cost more than the read.
class SaveReader {
public:
    SaveReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit SaveReader(ByteView view) : data_(view.data), size_(view.size) {}

    // Forced inline: in the long record readers gcc otherwise leaves some of them as calls.
    [[gnu::always_inline]] std::uint8_t read_u8() { return *need(1); }
    [[gnu::always_inline]] std::uint16_t read_u16() { return ByteView::decode<std::uint16_t>(need(2)); }
    [[gnu::always_inline]] std::uint32_t read_u32() { return ByteView::decode<std::uint32_t>(need(4)); }
    [[gnu::always_inline]] std::uint64_t read_u64() { return ByteView::decode<std::uint64_t>(need(8)); }
    std::int32_t read_i32() { return static_cast<std::int32_t>(read_u32()); }
    float read_f32() { return ByteView::decode<float>(need(4)); }
    [[gnu::always_inline]] double read_f64() {
        const std::uint64_t bits = read_u64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    [[gnu::always_inline]] bool read_bool() {
        const std::uint8_t v = read_u8();
        if (v > 1) fail_bool();
        return v == 1;
    }
    std::string read_string();
    // The same checks as read_string, into text's own buffer (a reader that reads many records into
    // one record spends no allocation on them).
    void read_string_into(std::string& text);
    std::vector<std::uint8_t> read_bytes();
    // The next n bytes, refused as read_u8 refuses a missing byte; for records of a fixed size.
    const std::uint8_t* take(std::size_t n) { return need(n); }
    // A list count, refused when even elements of the minimum size cannot fit in the bytes left.
    std::uint32_t check_list_length(std::size_t minimum_element_size);
    // "Ungültiger Wert für " + what when a byte is above its highest value.
    std::uint8_t read_enum(std::uint8_t highest, const char* what) {
        const std::uint8_t v = read_u8();
        if (v > highest) fail_enum(what);
        return v;
    }

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }

private:
    [[gnu::always_inline]] const std::uint8_t* need(std::size_t n) {
        if (size_ - pos_ < n) fail_truncated();
        const std::uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    [[noreturn]] static void fail_truncated();
    [[noreturn]] static void fail_bool();
    [[noreturn]] static void fail_enum(const char* what);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Builders used by every section writer (little-endian, no padding). Inline, and one size check
// a value instead of one a byte: a save is built from hundreds of thousands of them.
template <typename T>
inline void append_le(std::vector<std::uint8_t>& bytes, T value) {
    std::uint8_t b[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
    bytes.insert(bytes.end(), b, b + sizeof(T));
}
inline void append_bytes(std::vector<std::uint8_t>& bytes, const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + length);
}
inline void append_u8(std::vector<std::uint8_t>& bytes, std::uint8_t value) { bytes.push_back(value); }
inline void append_u16(std::vector<std::uint8_t>& bytes, std::uint16_t value) { append_le(bytes, value); }
// append_u32 comes with ByteView.
inline void append_i32(std::vector<std::uint8_t>& bytes, std::int32_t value) {
    append_le(bytes, static_cast<std::uint32_t>(value));
}
inline void append_u64(std::vector<std::uint8_t>& bytes, std::uint64_t value) { append_le(bytes, value); }
inline void append_f32(std::vector<std::uint8_t>& bytes, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    append_le(bytes, bits);
}
inline void append_f64(std::vector<std::uint8_t>& bytes, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    append_le(bytes, bits);
}
inline void append_bool(std::vector<std::uint8_t>& bytes, bool value) { bytes.push_back(value ? 1 : 0); }
void append_string(std::vector<std::uint8_t>& bytes, const std::string& text);

// A record of known size written in one go: the constructor adds its bytes to the end of the body
// at once, and the values go straight into them. A save holds hundreds of thousands of values, and
// a size check and a possible move of the body for each costs more than writing them.
class SaveRecordWriter {
public:
    SaveRecordWriter(std::vector<std::uint8_t>& bytes, std::size_t size) {
        const std::size_t at = bytes.size();
        bytes.resize(at + size);
        p_ = bytes.data() + at;
        end_ = p_ + size;
    }
    ~SaveRecordWriter() { assert(p_ == end_ && "record size and record writer disagree"); }
    SaveRecordWriter(const SaveRecordWriter&) = delete;
    SaveRecordWriter& operator=(const SaveRecordWriter&) = delete;

    void u8(std::uint8_t v) { *room(1) = v; }
    void u16(std::uint16_t v) { put(v); }
    void u32(std::uint32_t v) { put(v); }
    void i32(std::int32_t v) { put(static_cast<std::uint32_t>(v)); }
    void u64(std::uint64_t v) { put(v); }
    void f64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        put(bits);
    }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void bytes(const void* data, std::size_t n) {
        if (n != 0) std::memcpy(room(n), data, n);
    }
    // The length is the caller's to check (a string's record size counts it).
    void string(const std::string& text) {
        u32(static_cast<std::uint32_t>(text.size()));
        bytes(text.data(), text.size());
    }

private:
    std::uint8_t* room(std::size_t n) {
        assert(static_cast<std::size_t>(end_ - p_) >= n && "record longer than its size");
        std::uint8_t* p = p_;
        p_ += n;
        return p;
    }
    template <typename T>
    void put(T value) {
        std::uint8_t* p = room(sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    std::uint8_t* p_ = nullptr;
    std::uint8_t* end_ = nullptr;
};

// Unchecked little-endian reads from bytes whose bounds the caller has checked (SaveReader::take).
class SaveRecordReader {
public:
    explicit SaveRecordReader(const std::uint8_t* p) : p_(p) {}
    std::uint8_t u8() { return *p_++; }
    std::uint16_t u16() { return get<std::uint16_t>(); }
    std::uint32_t u32() { return get<std::uint32_t>(); }

private:
    template <typename T>
    T get() {
        const T v = ByteView::decode<T>(p_);
        p_ += sizeof(T);
        return v;
    }
    const std::uint8_t* p_;
};
// Throws when the body is too long for its u32 length.
void append_save_section(std::vector<std::uint8_t>& bytes, std::uint32_t tag, const std::vector<std::uint8_t>& body);

// --- Plain section records (the ones that need no running game) ---

struct SavePoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const SavePoint&) const = default;
};

// The hero walker: "HERO" fields, then the walking part that "WALK" carries.
struct WalkerSnapshot {
    double x = 0.0;
    double y = 0.0;
    std::int32_t level = 0;
    bool flag = false;
    double factor1 = 1.0;
    double factor2 = 1.0;
    std::uint8_t gait = 0;
    std::vector<SavePoint> path;
    std::uint64_t pathIndex = 0;
    double animationPhase = 0.0;
    double clock2 = 0.0;
    std::uint32_t building = 0;

    SavePoint pointBeforeTarget;
    SavePoint target;
    std::int32_t targetLevel = -1;
    SavePoint referencePoint;
    double planClock = 0.0;
    double tickClock = 0.0;
    bool fixedTarget = false;
    bool keepFollowing = false;
    bool straightWalk = false;
    double idleDelay = 0.0;
    std::uint8_t lastGait = 2;

    bool operator==(const WalkerSnapshot&) const = default;
};

// The four wander members of one creature that the NpcMover keeps.
struct CreatureWalkEntry {
    std::uint32_t creatureId = 0;
    std::int32_t wanderState = -1;
    double value1 = 0.0;
    double value2 = 0.0;
    double value3 = 0.0;
    bool flag = false;
    bool operator==(const CreatureWalkEntry&) const = default;
};

// The script host's music request; "MUSI" carries name and value only.
struct SavedMusicRequest {
    std::string name;
    std::uint32_t value = 0;
    std::uint8_t flag = 0;
    std::int32_t extra = -1;
    bool operator==(const SavedMusicRequest&) const = default;
};

struct NpcMoverRandomState {
    std::uint32_t seed = 1;
    double phase1Clock = 0.0;  // accumulator of the 0.1 s phase
    double phase3Clock = 0.0;  // accumulator of the 0.3 s phase
    bool operator==(const NpcMoverRandomState&) const = default;
};

struct SavedSectorScripts {
    std::int32_t heroSectorX = -1000;
    std::int32_t heroSectorY = -1000;
    std::vector<std::uint32_t> inRange;
    std::vector<std::uint32_t> queued;
    std::vector<std::uint32_t> initialised;
    bool operator==(const SavedSectorScripts&) const = default;
};

// Everything one payload holds, filled completely before any of it is applied.
struct LoadedSave {
    double playTime = 0.0;
    WalkerSnapshot walker;
    std::map<std::uint32_t, std::uint16_t> floorMap;
    NpcMoverRandomState npcMover;
    SavedSectorScripts sectorScripts;
    bool musicPresent = false;
    SavedMusicRequest music;
    bool walkPresent = false;
    std::vector<CreatureWalkEntry> creatureWalks;
};

// The reader of the core sections whose records belong to the running game ("CHAR", "POPU",
// "COMB", "SCRP", "HOST"); the game side fills its own record from them.
class SessionSectionReader {
public:
    virtual ~SessionSectionReader() = default;
    virtual void read_section(std::uint32_t tag, SaveReader& reader) = 0;
};

// Positions read from a save must lie inside the world.
inline constexpr double save_world_limit = 343460.032;
void check_save_position(double x, double y);
// A sector key, x + 100 y of a sector of the world.
std::uint32_t read_save_sector_key(SaveReader& reader);

// Section writers and readers of the plain core sections.
void write_time_section(std::vector<std::uint8_t>& body, double play_time);
void write_hero_section(std::vector<std::uint8_t>& body, const WalkerSnapshot& walker,
                        const std::map<std::uint32_t, std::uint16_t>& floor_map);
void write_walk_section(std::vector<std::uint8_t>& body, const WalkerSnapshot& walker,
                        const std::vector<CreatureWalkEntry>& creatures);
void write_music_section(std::vector<std::uint8_t>& body, const SavedMusicRequest& music);
void write_npc_mover_section(std::vector<std::uint8_t>& body, const NpcMoverRandomState& state);
void write_sector_section(std::vector<std::uint8_t>& body, const SavedSectorScripts& state);

// Reads one core section's body into out; the reader must end exactly at the body's end.
// seen collects the core tags read so far (a second one is refused).
// session (may be null: those bodies are then passed over) reads the game's own sections.
void read_save_section(std::uint32_t tag, ByteView body, LoadedSave& out, std::vector<std::uint32_t>& seen,
                       SessionSectionReader* session = nullptr);

// --- The container ---

bool is_core_save_tag(std::uint32_t tag);
std::uint32_t save_crc32(const std::uint8_t* bytes, std::size_t size);

// A header as written: the start record's difficulty clamped to 0..255, a negative level as 0,
// the name cut to its first 256 bytes.
SaveHeader make_save_header(std::uint32_t hero_class, std::uint32_t world_class, bool addon_world,
                            std::int32_t difficulty, std::uint32_t start_value, std::int32_t hero_level,
                            double play_time, const std::string& hero_name);

// The pieces of a payload, in the order they are written: the header; each section as its tag and
// length around a body written in place (begin gives what end needs); "CRC0" over all before it.
void append_save_header(std::vector<std::uint8_t>& bytes, const SaveHeader& header);
std::size_t begin_save_section(std::vector<std::uint8_t>& bytes, std::uint32_t tag);
// Throws when the body is too long for its u32 length.
void end_save_section(std::vector<std::uint8_t>& bytes, std::size_t begun);
void append_save_checksum(std::vector<std::uint8_t>& bytes);
// Refuses an extension with a core tag or "CRC0".
void check_save_extensions(const std::vector<SaveSection>& extensions);

// Header, the core sections (core tags in their order, each at most once), the extensions in
// list order, then "CRC0". An extension with a core tag or "CRC0" is refused.
std::vector<std::uint8_t> assemble_save_payload(const SaveHeader& header, const std::vector<SaveSection>& core,
                                                const std::vector<SaveSection>& extensions);

std::size_t read_save_header(const std::uint8_t* bytes, std::size_t size, SaveHeader& out);
SaveHeader peek_save_header(const std::uint8_t* bytes, std::size_t size);
// Empty when the payload is whole, else the reason.
std::string verify_save_payload(const std::uint8_t* bytes, std::size_t size);
// The body of the first section with that tag; empty when there is none. Never throws.
ByteView find_save_section(const std::uint8_t* bytes, std::size_t size, std::uint32_t tag);

// Verifies, reads the header and every section into out; when extensions is not null it gets the
// unknown sections in payload order. Throws with the reason; out is complete only on return.
SaveHeader read_save_payload(const std::uint8_t* bytes, std::size_t size, LoadedSave& out,
                             std::vector<SaveSection>* extensions, SessionSectionReader* session = nullptr);
// The same without the checksum: for a payload whose checksum was computed over these very bytes
// (the writer's read-back), where only the sections can be refused.
SaveHeader read_verified_save_payload(const std::uint8_t* bytes, std::size_t size, LoadedSave& out,
                                      std::vector<SaveSection>* extensions, SessionSectionReader* session = nullptr);

// Refuses a header whose hero choice differs from the session's start record and start value.
void check_save_choice(const SaveHeader& header, std::uint32_t hero_class, std::uint32_t world_class, bool addon_world,
                       std::int32_t difficulty, std::uint32_t start_value);

}  // namespace orvane
