/*
 * Turns sound numbers into decoded clips, track names into MP3 streams and cue numbers into track
 * names and back. SndArchive reads the sound archive with the mods' replacements laid over it, and
 * SpfArchive reads the profiles that list sound numbers per event. SoundBank joins both: clip asks
 * the archive for the kind, decodes and caches, while open_music opens a new stream on each call.
 * One lock guards the clip cache and the set of tracks already reported as missing. Failures while
 * loading a clip or opening a track are logged and come back as null instead of being thrown on.
 */
#include "audio/sound_bank.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "audio/mp3_decoder.hpp"
#include "audio/wav_reader.hpp"
#include "data/byte_view.hpp"
#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/mod_set.hpp"
#include "data/shown_name.hpp"

namespace orvane {
namespace {

// Rows must stay in ascending order of number, because cue_name searches by halves. Gaps such as
// 6519 or 6586 to 6601 are allowed. Upper and lower case may be mixed in the names, since
// cue_number compares them in capitals.
constexpr SoundCue cue_table[] = {
    {6500, "ATMO_DESERT"},
    {6501, "ATMO_ICE"},
    {6502, "ATMO_VULCANO"},
    {6503, "ATMO_WOOD"},
    {6504, "ATMOSPOT_CEMETERY"},
    {6505, "MUSIC_DEATH"},
    {6506, "MUSIC_MENU"},
    {6507, "ATMO_VILLAGE_SIEGE_MILITARY_SUMMER"},
    {6508, "ATMOSPOT_ARENA_INDOOR"},
    {6509, "ATMOSPOT_ARENA_OUTDOOR"},
    {6510, "MUSIC_DESERT01"},
    {6511, "ATMO_DUNGEON"},
    {6512, "ATMO_DESERT_NIGHT"},
    {6513, "ATMO_ICE_NIGHT"},
    {6514, "ATMO_VULCANO_NIGHT"},
    {6515, "ATMO_WOOD_NIGHT"},
    {6516, "ATMO_DUNGEON_NIGHT"},
    {6517, "ATMO_VILLAGE_SIEGE_MILITARY_WINTER"},
    {6518, "MUSIC_PUB"},
    {6520, "MUSIC_DUNGEON01"},
    {6521, "MUSIC_DUNGEON02"},
    {6522, "MUSIC_DUNGEON03"},
    {6523, "MUSIC_DUNGEON04"},
    {6524, "Jingle_Air"},
    {6525, "Jingle_Earth"},
    {6526, "Jingle_Space"},
    {6527, "Jingle_fire"},
    {6528, "Jingle_Water"},
    {6530, "MUSIC_FIGHT01"},
    {6531, "MUSIC_FIGHT02"},
    {6532, "MUSIC_FIGHT03"},
    {6533, "MUSIC_FIGHT04"},
    {6534, "MUSIC_FIGHT05"},
    {6535, "MUSIC_FIGHT06"},
    {6536, "MUSIC_FIGHT07"},
    {6537, "MUSIC_FIGHT08"},
    {6538, "MUSIC_ARENA01"},
    {6540, "MUSIC_LAVA01"},
    {6541, "Jingle_Fanfare01"},
    {6542, "Jingle_Fanfare02"},
    {6543, "Jingle_Fanfare03"},
    {6544, "MUSIC_TOLBRECHT"},
    {6545, "MUSIC_BEFORE_ENDFIGHT"},
    {6546, "MUSIC_KING_IS_DEAD"},
    {6547, "MUSIC_KILLING_DRASKEVAL"},
    {6548, "MUSIC_ENTER_VALDREKK"},
    {6549, "MUSIC_FIGHT_GIANTSPIDER"},
    {6550, "MUSIC_VILLAGE01"},
    {6551, "MUSIC_VILLAGE_SIEGE_MILITARY"},
    {6552, "MUSIC_VILLAGE_SIEGE_UNDEAD"},
    {6553, "MeetDraskeval"},
    {6554, "MeetMorvek"},
    {6555, "MeetOlenthe"},
    {6556, "MeetBrannoc"},
    {6557, "MeetSiwenna"},
    {6558, "MUSIC_DEMON_ENDFIGHT"},
    {6560, "MUSIC_WOOD01"},
    {6561, "MUSIC_WOOD02"},
    {6562, "MUSIC_WOOD03"},
    {6563, "MUSIC_ICE01"},
    {6564, "MUSIC_FIGHT09"},
    {6565, "MUSIC_FIGHT10"},
    {6569, "MUSIC_WRONGLEVEL"},
    {6570, "JINGLE_FIGHT_OVER01"},
    {6571, "JINGLE_FIGHT_OVER02"},
    {6572, "JINGLE_FIGHT_OVER03"},
    {6573, "JINGLE_FIGHT_OVER04"},
    {6574, "JINGLE_FIGHT_OVER05"},
    {6575, "JINGLE_FIGHT_OVER06"},
    {6576, "JINGLE_FIGHT_OVER07"},
    {6577, "JINGLE_FIGHT_OVER08"},
    {6578, "JINGLE_FIGHT_OVER09"},
    {6579, "JINGLE_FIGHT_OVER10"},
    {6580, "JINGLE_FIGHT_OVER11"},
    {6581, "JINGLE_FIGHT_OVER12"},
    {6582, "JINGLE_FIGHT_OVER13"},
    {6583, "JINGLE_FIGHT_OVER14"},
    {6584, "JINGLE_FIGHT_OVER15"},
    {6585, "JINGLE_FIGHT_OVER16"},
    {6602, "JINGLE_DANGER01"},
    {6603, "JINGLE_DANGER02"},
    {6604, "JINGLE_DANGER03"},
    {6605, "JINGLE_DANGER04"},
    {6606, "JINGLE_DANGER05"},
    {6607, "JINGLE_DANGER06"},
    {6608, "JINGLE_DANGER07"},
    {6609, "JINGLE_DANGER08"},
    {6610, "JINGLE_DANGER09"},
    {6611, "JINGLE_DANGER10"},
    {6612, "JINGLE_DANGER11"},
    {6613, "JINGLE_DANGER12"},
    {6614, "JINGLE_DANGER13"},
    {6615, "JINGLE_DANGER14"},
    {6616, "JINGLE_DANGER15"},
    {6617, "JINGLE_DANGER16"},
    {6618, "JINGLE_FIGHT_EASY01"},
    {6619, "JINGLE_FIGHT_EASY02"},
    {6620, "JINGLE_FIGHT_EASY03"},
    {6621, "JINGLE_FIGHT_EASY04"},
    {6622, "JINGLE_FIGHT_EASY05"},
    {6623, "JINGLE_FIGHT_EASY06"},
    {6624, "JINGLE_FIGHT_EASY07"},
    {6625, "JINGLE_FIGHT_EASY08"},
    {6626, "JINGLE_FIGHT_EASY09"},
    {6627, "JINGLE_FIGHT_EASY10"},
    {6628, "JINGLE_FIGHT_EASY11"},
    {6629, "JINGLE_FIGHT_EASY12"},
    {6630, "JINGLE_FIGHT_EASY13"},
    {6631, "JINGLE_FIGHT_EASY14"},
    {6632, "JINGLE_FIGHT_EASY15"},
    {6633, "JINGLE_FIGHT_EASY16"},
    {6634, "JINGLE_FIGHT_NORMAL01"},
    {6635, "JINGLE_FIGHT_NORMAL02"},
    {6636, "JINGLE_FIGHT_NORMAL03"},
    {6637, "JINGLE_FIGHT_NORMAL04"},
    {6638, "JINGLE_FIGHT_NORMAL05"},
    {6639, "JINGLE_FIGHT_NORMAL06"},
    {6640, "JINGLE_FIGHT_NORMAL07"},
    {6641, "JINGLE_FIGHT_NORMAL08"},
    {6642, "JINGLE_FIGHT_NORMAL09"},
    {6643, "JINGLE_FIGHT_NORMAL10"},
    {6644, "JINGLE_FIGHT_NORMAL11"},
    {6645, "JINGLE_FIGHT_NORMAL12"},
    {6646, "JINGLE_FIGHT_NORMAL13"},
    {6647, "JINGLE_FIGHT_NORMAL14"},
    {6648, "JINGLE_FIGHT_NORMAL15"},
    {6649, "JINGLE_FIGHT_NORMAL16"},
    {6650, "JINGLE_FIGHT_HARD01"},
    {6651, "JINGLE_FIGHT_HARD02"},
    {6652, "JINGLE_FIGHT_HARD03"},
    {6653, "JINGLE_FIGHT_HARD04"},
    {6654, "JINGLE_FIGHT_HARD05"},
    {6655, "JINGLE_FIGHT_HARD06"},
    {6656, "JINGLE_FIGHT_HARD07"},
    {6657, "JINGLE_FIGHT_HARD08"},
    {6658, "JINGLE_FIGHT_HARD09"},
    {6659, "JINGLE_FIGHT_HARD10"},
    {6660, "JINGLE_FIGHT_HARD11"},
    {6661, "JINGLE_FIGHT_HARD12"},
    {6662, "JINGLE_FIGHT_HARD13"},
    {6663, "JINGLE_FIGHT_HARD14"},
    {6664, "JINGLE_FIGHT_HARD15"},
    {6665, "JINGLE_FIGHT_HARD16"},
    {6666, "JINGLE_MAINQUEST_DONE01"},
    {6667, "JINGLE_MAINQUEST_DONE02"},
    {6668, "JINGLE_MAINQUEST_DONE03"},
    {6669, "JINGLE_MAINQUEST_DONE04"},
    {6670, "JINGLE_MAINQUEST_DONE05"},
    {6671, "JINGLE_MAINQUEST_DONE06"},
    {6672, "JINGLE_MAINQUEST_DONE07"},
    {6673, "JINGLE_MAINQUEST_DONE08"},
    {6674, "JINGLE_MAINQUEST_DONE09"},
    {6675, "JINGLE_MAINQUEST_DONE10"},
    {6700, "MENU_ADDON"},
    {6701, "MUSIC_PILZWALD"},
    {6702, "MUSIC_HAUPTSTADT"},
    {6703, "MUSIC_GRUMBOK"},
    {6704, "MUSIC_KARIBIK"},
    {6705, "MUSIC_DRYADEN"},
    {6706, "MUSIC_WAYTOHELL"},
    {6707, "MUSIC_HELL"},
    {6708, "MUSIC_FIGHT_KARIBIK"},
    {6709, "MUSIC_FIGHT_GRUMBOK"},
    {6710, "MUSIC_DUNGEON_PIRATEN"},
    {6711, "ATMO_KARIBIK"},
    {6712, "ATMO_PILZWALD"},
    {6713, "ATMO_HELL"},
    {6714, "MUSIC_DUNGEON_GRUMBOK"},
    {6715, "MUSIC_PIRATENPUB"},
    {6716, "MUSIC_DUNGEON_KARIBIK"},
    {6717, "MUSIC_KARIBIK_NETT"},
};
// Catches a row lost or added by accident; it does not check the order of the numbers.
static_assert(std::size(cue_table) == 171);

bool ends_with_mp3(const std::string& name) {
    // The length test comes first because the subtraction would wrap for names under four
    // characters. A bare ".mp3" passes too.
    return name.size() >= 4 && to_lower(name.substr(name.size() - 4)) == ".mp3";
}

// A mod's MP3 may carry an ID3v2 tag in front; the decoder wants the frames.
void strip_id3v2(std::vector<std::uint8_t>& bytes) {
    // The tag header is 10 bytes long; shorter data or data without "ID3" in front stays as it is.
    if (bytes.size() < 10 || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3') return;
    const ByteView view(bytes);
    std::uint64_t size = 0;
    // The length is stored in four bytes of seven bits each: 00 00 02 01 gives 2 * 128 + 1 = 257,
    // so with the header 267 bytes go.
    for (std::size_t i = 6; i < 10; ++i) size = (size << 7) | (view.read<std::uint8_t>(i) & 0x7F);
    // A tag that claims more than the file holds is cut to the file's size, which leaves the data
    // empty rather than erasing past the end.
    const std::uint64_t tag = std::min<std::uint64_t>(10 + size, bytes.size());
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(tag));
}

}  // namespace

// --- sound.pak ---------------------------------------------------------------------------

SndArchive::SndArchive(const std::string& path) : pak_(path) {
    if (pak_.tag != "SND") throw std::runtime_error("kein SND-Archiv: " + shown_name(path));
    for (std::uint32_t n = 0; n < pak_.count; ++n) {
        const PakEntry& e = pak_.entry(n);
        // A slot with offset 0 or size 0 is empty and its number is not listed.
        if (e.offset != 0 && e.size != 0) numbers_.push_back(n);
    }
    // The shared pointer keeps the set alive while the loop uses file pointers taken from it.
    const std::shared_ptr<const ModSet> mods = current_mods();
    // The mods' numbers come ascending; they are merged into the archive's once, not inserted one
    // by one into the sorted list.
    const std::size_t own = numbers_.size();
    for (std::uint32_t n : mods->sound_numbers()) {
        bool is_mp3 = false;
        const std::string* file = mods->sound_file(n, &is_mp3);
        if (file == nullptr) continue;
        if (n < pak_.count) {
            // Replaces whatever the slot holds; kind and data look here before they look at the
            // archive.
            replacements_[n] = SoundReplacement{*file, is_mp3};
            const PakEntry& e = pak_.entry(n);
            // A filled slot is already in the list, so only a mod that fills an empty one adds its
            // number; otherwise the number would appear twice.
            if (e.offset == 0 || e.size == 0) numbers_.push_back(n);
        } else {
            log_line("Mod-Ton %s: Nummer %u liegt hinter den %u Plätzen von sound.pak, übergangen",
                     shown_name(*file).c_str(), n, pak_.count);
        }
    }
    // Both halves are ascending: own numbers 2, 5 and a mod's 3 become 2, 3, 5.
    std::inplace_merge(numbers_.begin(), numbers_.begin() + static_cast<std::ptrdiff_t>(own), numbers_.end());
    if (!replacements_.empty())
        log_line("Mods: %zu Töne in %s ersetzt", replacements_.size(), shown_name(path).c_str());
}

// Replacements come first, so a mod's sound in an empty slot is not taken for absent. The bounds
// test must stand before the entry is read. Absent and unknown differ for load_clip: the first
// gives null, the second throws.
SoundKind SndArchive::kind(std::uint32_t number) const {
    auto r = replacements_.find(number);
    if (r != replacements_.end()) return r->second.is_mp3 ? sound_mp3 : sound_wav;
    if (number >= pak_.count) return sound_absent;
    const PakEntry& e = pak_.entry(number);
    if (e.offset == 0 || e.size == 0) return sound_absent;
    if (e.state == wav_mark) return sound_wav;
    if (e.state == mp3_mark) return sound_mp3;
    return sound_unknown;
}

std::vector<std::uint8_t> SndArchive::data(std::uint32_t number) const {
    auto r = replacements_.find(number);
    if (r != replacements_.end()) {
        // A mod's file is read anew on every call; the archive keeps only its path.
        std::vector<std::uint8_t> bytes = read_file(r->second.path);
        if (r->second.is_mp3) strip_id3v2(bytes);
        return bytes;
    }
    // Also covers numbers past the last slot, so the entry below exists.
    if (kind(number) == sound_absent) return {};
    const PakEntry& e = pak_.entry(number);
    // The sum is formed in 64 bits: 4294967000 + 1000 would wrap to 704 in 32 bits and pass the
    // test.
    if (std::uint64_t{e.offset} + e.size > pak_.file->size) {
        throw std::runtime_error("Ton " + std::to_string(number) + " reicht über das Dateiende");
    }
    return pak_.file->read(e.offset, e.size);
}

// Null means an empty slot or, for an MP3, that the decoder gave nothing; damaged or unknown data
// throws. SoundBank::clip tells the cases apart by asking for the kind beforehand.
std::shared_ptr<SoundClip> SndArchive::load_clip(std::uint32_t number) const {
    switch (kind(number)) {
        case sound_absent:
            return {};
        case sound_wav: {
            const std::vector<std::uint8_t> bytes = data(number);
            return wav_to_clip(read_wav(ByteView(bytes)));
        }
        case sound_mp3: {
            const std::vector<std::uint8_t> bytes = data(number);
            // The decoder takes a 32-bit length, so this must be tested before the cast shortens
            // it.
            if (bytes.size() > UINT32_MAX) throw std::runtime_error("Ton " + std::to_string(number) + ": zu groß");
            return decode_mp3_clip(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        }
        default:
            // Only an archive slot gets here, as replacements are either WAV or MP3, so reading
            // its entry is within bounds.
            throw std::runtime_error("Ton " + std::to_string(number) + ": unbekannte Kennung " +
                                     std::to_string(pak_.entry(number).state));
    }
}

// --- sndProfiles.pak ---------------------------------------------------------------------

std::vector<std::uint16_t> SoundProfile::event_sounds(std::uint32_t event) const {
    std::vector<std::uint16_t> out;
    if (event >= 8) return out;
    // Keeps the order of first appearance and drops zeros and repeats: 12, 0, 12, 15 gives 12, 15.
    for (std::uint16_t n : sounds[event]) {
        if (n != 0 && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    }
    return out;
}

bool SoundProfile::event_empty(std::uint32_t event) const {
    if (event >= 8) return true;
    return std::all_of(sounds[event].begin(), sounds[event].end(), [](std::uint16_t n) { return n == 0; });
}

SpfArchive::SpfArchive(const std::string& path) {
    // The archive is needed only in this constructor; the profiles are copied out of it.
    const PakArchive pak(path);
    if (pak.tag != "SPF") throw std::runtime_error("kein SPF-Archiv: " + shown_name(path));
    entry_count_ = pak.count;
    for (std::uint32_t i = 0; i < pak.count; ++i) {
        const PakEntry& e = pak.entry(i);
        if (e.offset == 0 || e.size < profile_size) continue;
        const std::vector<std::uint8_t> bytes = pak.file->read(e.offset, profile_size);
        const ByteView view(bytes);
        SoundProfile p;
        // The id is the slot number. Skipped slots leave gaps, but the list stays ascending, which
        // find depends on.
        p.id = i;
        // The name field is 32 bytes; a name that fills it completely needs no closing zero.
        for (std::size_t k = 0; k < 32; ++k) {
            const auto c = view.read<std::uint8_t>(k);
            if (c == 0) break;
            p.name.push_back(static_cast<char>(c));
        }
        // A slot without a name is treated as unused, even if it lists sounds.
        if (p.name.empty()) continue;
        for (std::size_t ev = 0; ev < 8; ++ev) {
            // Eight events of eight 16-bit numbers start at byte 56: event 2, variant 3 lies at 56
            // + 2 * 19 = 94. The last one ends at byte 184, so profile_size may not be smaller.
            for (std::size_t v = 0; v < 8; ++v) p.sounds[ev][v] = view.read<std::uint16_t>(56 + 2 * (8 * ev + v));
        }
        profiles_.push_back(std::move(p));
    }
}

// The result points into the archive's own list and is null for an id that was skipped or lies
// past the end.
const SoundProfile* SpfArchive::find(std::uint32_t id) const {
    auto it = std::lower_bound(profiles_.begin(), profiles_.end(), id,
                               [](const SoundProfile& p, std::uint32_t key) { return p.id < key; });
    return it != profiles_.end() && it->id == id ? &*it : nullptr;
}

// --- the bank ----------------------------------------------------------------------------

SoundBank::SoundBank(const GameFiles& files)
    : files_(&files), sounds_(files.require("PAK/sound.pak")), profiles_(files.require("PAK/sndProfiles.pak")) {}

// Null means that the number stays silent. Decoding happens under the lock, so requests for other
// numbers wait for it as well.
std::shared_ptr<SoundClip> SoundBank::clip(std::uint32_t number) {
    // Held for the whole request: two threads asking for the same number decode it once.
    const std::lock_guard<std::mutex> hold(cache_lock_);
    auto cached = cache_.find(number);
    if (cached != cache_.end()) return cached->second;
    std::shared_ptr<SoundClip> result;
    // Asked separately so that a missing sound is logged differently from an MP3 that could not be
    // decoded.
    if (sounds_.kind(number) == sound_absent) {
        log_line("Ton %u: nicht in sound.pak", number);
    } else {
        try {
            result = sounds_.load_clip(number);
            if (!result) log_line(LogLevel::error, "Ton %u: MP3 ohne ACM-Codec, bleibt stumm", number);
        } catch (const std::exception& e) {
            log_line(LogLevel::error, "Ton %u: %s", number, e.what());
            result.reset();
        }
    }
    // Null results are stored too, so a sound that failed is neither decoded nor logged again.
    cache_.emplace(number, result);
    return result;
}

// The track may be given with or without its extension. Unlike clips, a track that failed is
// looked for again on each call; only its message is held back.
std::shared_ptr<PcmStream> SoundBank::open_music(const std::string& track) {
    const std::string name = ends_with_mp3(track) ? track : track + ".mp3";
    const std::string path = files_->find("mp3/" + name);
    if (path.empty()) {
        const std::lock_guard<std::mutex> hold(cache_lock_);
        // insert reports whether the name is new, so each missing track is logged once. The lock
        // covers just this set, not the file search.
        if (missing_music_.insert(name).second) log_line("Musik %s: nicht gefunden", shown_name(name).c_str());
        return {};
    }
    try {
        // Every caller gets a stream of its own, so two voices can play the same track at
        // different positions.
        return std::make_shared<Mp3FileStream>(path);
    } catch (const std::exception& e) {
        const std::lock_guard<std::mutex> hold(cache_lock_);
        if (missing_music_.insert(name).second)
            log_line(LogLevel::error, "Musik %s: %s", shown_name(name).c_str(), e.what());
        return {};
    }
}

std::shared_ptr<PcmStream> SoundBank::open_cue(std::uint32_t cue) {
    const char* name = cue_name(cue);
    if (name == nullptr) return {};
    return open_music(name);
}

std::uint16_t SoundBank::profile_sound(std::uint32_t profile, std::uint32_t event, std::uint32_t variant) const {
    const SoundProfile* p = profiles_.find(profile);
    // Event and variant wrap at 8, so event 9 reads event 1, whereas event_sounds returns nothing
    // for it. The result is 0 for an unknown profile as well as for an empty place.
    return p == nullptr ? 0 : p->sounds[event % 8][variant % 8];
}

// --- music cues and profile names ---------------------------------------------------------

std::span<const SoundCue> sound_cue_table() { return cue_table; }

// Extension and case do not matter: "music_pub.MP3" gives 6518. A name outside the table gives 0,
// which callers take as no cue.
std::uint16_t cue_number(const std::string& track) {
    std::string name = track;
    // Only names longer than the extension are shortened, so a bare ".mp3" does not become empty.
    if (name.size() > 4 && ends_with_mp3(name)) name.resize(name.size() - 4);
    name = to_upper(name);
    for (const SoundCue& cue : cue_table) {
        if (to_upper(cue.name) == name) return cue.number;
    }
    return 0;
}

const char* cue_name(std::uint32_t number) {
    if (number < 6500 || number > 6717) return nullptr;
    // Finds the first number not below the one wanted; for 6519 that is 6520, so the comparison
    // afterwards turns a gap into null.
    auto it = std::lower_bound(std::begin(cue_table), std::end(cue_table), number,
                               [](const SoundCue& c, std::uint32_t key) { return c.number < key; });
    return it != std::end(cue_table) && it->number == number ? it->name : nullptr;
}

// The result is an index into the names of sound_profile_kind_name and the rows of
// sound_event_name. The narrow ranges must be tested before the general one: 550 gives 1, while
// 300 matches none of them and gives 5. From 1000 on it is 0.
std::uint32_t sound_profile_kind(std::uint32_t id) {
    if (id == 1 || id == 2) return 4;
    if (id >= 102 && id <= 114) return 2;
    if (id >= 500 && id <= 599) return 1;
    if (id >= 600 && id <= 699) return 3;
    if (id < 1000) return 5;
    return 0;
}

const char* sound_profile_kind_name(std::uint32_t kind) {
    static constexpr const char* names[] = {"Kreatur", "Waffe", "Schritte", "Objekt", "Musik", "allgemein"};
    return kind < std::size(names) ? names[kind] : "?";
}

// Rows follow the kind numbers and columns the event slots of a profile: kind 2, event 3 is
// "FOOTSTEP_SNOW". A new kind needs a row here and a name in sound_profile_kind_name at the same
// index.
const char* sound_event_name(std::uint32_t kind, std::uint32_t event) {
    static constexpr const char* names[6][8] = {
        {"APPROACH", "ATTACK", "NORMALHIT", "CRITICALHIT", "FOLLOW", "FOLLOW_HEROFLEE", "FLEE", "DEATH"},
        {"MISS", "HIT", "PARADE", "SHOOT", "DROP", "WOOSH", "RESERVED", "RESERVED"},
        {"ENVIRONMENT", "FOOTSTEP_GRASS", "FOOTSTEP_WATER", "FOOTSTEP_SNOW", "FOOTSTEP_SWAMP", "FOOTSTEP_STONE",
         "FOOTSTEP_SAND", "FOOTSTEP_WOOD"},
        {"USE", "OPEN", "KNOCK", "CLOSE", "RESERVED", "RESERVED", "RESERVED", "RESERVED"},
        {"PEACE", "NEARBY", "FIGHT", "JINGLE_DANGER", "JINGLE_FIGHT_NORMAL", "JINGLE_FIGHT_HARD", "JINGLE_FIGHT_OVER",
         "JINGLE_FIGHT_EASY"},
        {"SOUND00", "SOUND01", "SOUND02", "SOUND03", "SOUND04", "SOUND05", "SOUND06", "SOUND07"},
    };
    if (kind >= 6 || event > 7) return "?";
    return names[kind][event];
}

}  // namespace orvane
