/*
 * Turns the objects and sector sections of an original save into an OriginalWorld, then reconciles
 * a freshly started session with it. import_original_world sorts the indexed objects into
 * containers, switches, creatures and ground items, and read_sectors adds trigger states and the
 * numbers of started and stored sectors. On the session side, init_started_sectors has to run
 * before merge_imported_creatures, because the merge pairs the save only with creatures already in
 * the population. Pairing rests on type and name, with order or distance deciding between several
 * fits; take_over then moves or kills the script creature. Both session functions do nothing while
 * the world is not valid.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <stdexcept>

#include "data/saturate_cast.hpp"
#include "data/text_table.hpp"
#include "save/original_save.hpp"
#include "save/save_error.hpp"
#include "savefile/hero_file.hpp"
#include "world/game_session.hpp"

namespace orvane {
namespace {

// The range is half open: 0 lies inside, original_world_limit itself outside. Level needs no lower
// bound here, since read_head takes it from an unsigned byte.
bool inside_world(double x, double y, std::int32_t level) {
    return x >= 0.0 && x < original_world_limit && y >= 0.0 && y < original_world_limit && level <= 15;
}

OriginalObjectHead read_head(ByteView objects, std::uint32_t id, std::size_t mark) {
    // The kind lies 8 bytes before the mark, so a smaller mark would wrap the unsigned offset
    // around.
    if (mark < 8) throw std::out_of_range("ByteView::read außerhalb des Bereichs");
    OriginalObjectHead h;
    h.id = id;
    h.kind = objects.read<std::uint32_t>(mark - 8);
    h.type = objects.read<std::uint32_t>(mark + 14);
    h.flags = objects.read<std::uint32_t>(mark + 18);
    h.word = objects.read<std::uint16_t>(mark + 22);
    h.x = objects.read<std::int32_t>(mark + 24);
    h.y = objects.read<std::int32_t>(mark + 28);
    h.level = objects.read<std::uint8_t>(mark + 32);
    h.triggerIndex = objects.read<std::int32_t>(mark + 45);
    h.nameId = objects.read<std::int32_t>(mark + 51);
    return h;
}

// Floats past the end of the section count as 0. A zero, tiny or non-finite vector gives (0, 0),
// which take_over reads as no facing known; (3, 4) becomes (0.6, 0.8).
void unit_facing(ByteView objects, std::size_t mark, double& fx, double& fy) {
    auto at = [&](std::size_t offset) { return offset + 4 <= objects.size ? objects.read<float>(offset) : 0.0f; };
    double x = at(mark + 79);
    double y = at(mark + 83);
    double length = std::sqrt(x * x + y * y);
    fx = std::isfinite(length) && length > 1e-6 ? x / length : 0.0;
    fy = std::isfinite(length) && length > 1e-6 ? y / length : 0.0;
}

// Walks the section front to back: a 264-byte head, 20 bytes per trigger, a marked count, then
// sector records of varying length. Triggers and sectors are appended as they are read, so a
// failure midway leaves out partly filled.
void read_sectors(const std::vector<std::uint8_t>& bytes, OriginalWorld& out) {
    const ByteView v(bytes.data(), bytes.size());
    if (bytes.size() < 264 || v.read<std::uint32_t>(0) != 0xFACEDEAD) save_fail("Abschnitt der Sektoren ohne Marke");
    std::uint32_t triggers = v.read<std::uint32_t>(260);
    // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
    // overflowing; the later length checks work the same way.
    if (triggers > (bytes.size() - 264) / 20) save_fail("zu viele Auslöser");
    std::size_t pos = 264;
    for (std::uint32_t i = 0; i < triggers; ++i, pos += 20) {
        if (v.read<std::uint32_t>(pos) != 0xDEAFFEED) save_fail("Auslöser ohne Marke");
        out.triggerStates.push_back(v.read<std::uint16_t>(pos + 10));
    }
    if (bytes.size() - pos < 8 || v.read<std::uint32_t>(pos) != 0xDEADC0DE) save_fail("Sektoren ohne Marke");
    std::uint32_t sectors = v.read<std::uint32_t>(pos + 4);
    pos += 8;
    // The count is one higher than the number of records: 4 stands for records 1, 2 and 3. Zero is
    // tested first because sectors - 1 would wrap around.
    if (sectors == 0 || sectors - 1 > (bytes.size() - pos) / 140) save_fail("zu viele Sektoren");
    for (std::uint32_t i = 1; i < sectors; ++i) {
        if (bytes.size() - pos < 140) save_fail("Sektor zu lang");
        std::uint32_t flags = v.read<std::uint32_t>(pos);
        std::uint32_t entries = v.read<std::uint32_t>(pos + 136);
        pos += 140;
        if (entries > (bytes.size() - pos) / 76) save_fail("Sektor zu lang");
        pos += static_cast<std::size_t>(entries) * 76;
        // A sector may carry a tagged tail of 12 bytes plus 48 per entry, so 2 entries take 108
        // bytes. Without the tag pos stays put and the next sector starts here.
        if (bytes.size() - pos >= 12 && v.read<std::uint32_t>(pos) == 0x01234321) {
            std::uint32_t more = v.read<std::uint32_t>(pos + 8);
            pos += 12;
            if (more > (bytes.size() - pos) / 48) save_fail("Sektor zu lang");
            pos += static_cast<std::size_t>(more) * 48;
        }
        // The numbers kept are record numbers starting at 1, not coordinates; named_records
        // resolves them through the session's sector index.
        if (flags & 0x400) out.startedSectors.push_back(i);
        if (flags & 0x800) out.storedSectors.push_back(i);
    }
    // Record lengths vary, so this closing word confirms that the walk ended in step with the
    // data.
    if (bytes.size() - pos < 4 || v.read<std::uint32_t>(pos) != 8) save_fail("Sektoren enden an der falschen Stelle");
}

// Which index entries the save's sector numbers name, as a mark per record number of the index:
// the save's list is read once and each entry looks at its own mark, so a save of many sectors
// costs its sectors plus the index, not their product, and nothing in proportion to the save. The
// index numbers its records in file order, so there are as many marks as it has entries.
std::vector<bool> named_records(const SectorIndex& index, const std::vector<std::uint32_t>& numbers) {
    std::size_t count = 0;
    for (const SectorIndexEntry& e : index.entries) {
        // Entries with a negative record have no number to be named by. Highest records of 0, 1
        // and 3 give 4 marks.
        if (e.record >= 0) count = std::max(count, static_cast<std::size_t>(e.record) + 1);
    }
    std::vector<bool> marks(count, false);
    for (const std::uint32_t n : numbers) {
        // Save numbers beyond the index are dropped silently, and a repeated number just sets the
        // same mark again.
        if (n < count) marks[n] = true;
    }
    return marks;
}

// The marks must come from named_records on the same index as the entry, as the record is not
// checked against their size.
bool is_named(const std::vector<bool>& marks, const SectorIndexEntry& e) {
    return e.record >= 0 && marks[static_cast<std::size_t>(e.record)];
}

// Sector keys x + 100 y of the index entries whose record number is among the save's sectors.
std::set<std::int32_t> sector_keys(const game::GameSession& session, const std::vector<std::uint32_t>& numbers) {
    const SectorIndex& index = session.sector_store.index;
    const std::vector<bool> named = named_records(index, numbers);
    std::set<std::int32_t> keys;
    for (const SectorIndexEntry& e : index.entries) {
        // Sector (7, 3) gets key 307. Keys stay distinct while x is within 0 to 99, and the merge
        // builds its own keys by the same formula.
        if (is_named(named, e)) keys.insert(e.y * 100 + e.x);
    }
    return keys;
}

// Tells whether a script name can belong to a save's name id, compared without bit 31. An empty
// name or NON_UNIQUE demands id 0, a res: name demands its own number or text key, and other names
// accept any id, so for those the type alone decides.
bool name_accepts(const std::string& name, std::int32_t name_id) {
    const std::uint32_t id = static_cast<std::uint32_t>(name_id) & 0x7FFFFFFFu;
    if (name.empty() || name == "NON_UNIQUE") return id == 0;
    // Only the first letter may be of either case. A bare "res:" is too short to count and
    // therefore accepts any id.
    const bool res = name.size() > 4 && (name[0] == 'r' || name[0] == 'R') && name.compare(1, 3, "es:") == 0;
    if (!res) return true;
    const std::string rest = name.substr(4);
    // Digits are the id itself, so "res:1234" fits 1234 with or without bit 31; other text is
    // turned into its key first.
    if (!rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return id == (static_cast<std::uint32_t>(std::strtoul(rest.c_str(), nullptr, 10)) & 0x7FFFFFFFu);
    }
    return id == (text_key(rest) & 0x7FFFFFFFu);
}

bool matches(const game::CreatureRecord& c, const OriginalCreature& s) {
    return static_cast<std::uint32_t>(c.type) == s.head.type && name_accepts(c.name, s.head.nameId);
}

double distance(const game::CreatureRecord& c, const OriginalCreature& s) {
    return std::hypot(c.x - s.head.x, c.y - s.head.y);
}

// The script creature takes the save creature's place and state; false when that one is dead.
bool take_over(game::CreatureRecord& c, const OriginalCreature& s) {
    // The save's life only decides between alive and dead here; a dead partner leaves the script
    // creature's place untouched.
    if (s.currentLife <= 0) {
        c.dead = true;
        return false;
    }
    c.x = s.head.x;
    c.y = s.head.y;
    c.level = s.head.level;
    if (s.facingX != 0.0 || s.facingY != 0.0) {
        c.facing_x = s.facingX;
        c.facing_y = s.facingY;
    }
    // The old path and animation belong to the place the script gave the creature, so they are
    // reset along with the move.
    c.path.clear();
    c.path_levels.clear();
    c.path_index = 0;
    c.anim_time = 0.0;
    c.walk_mode = 0;
    c.near_hero = false;
    c.scripted_walk = false;
    return true;
}

// Who carries which dialog name, and the save's dialog-name records by native object id.
struct NameIndex {
    std::map<std::string, std::size_t> carriers;
    // Points into the quest's dialogNames, which must outlive the index and stay unchanged.
    std::map<std::uint32_t, const OriginalDialogName*> records;
};

std::string lower_bytes(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

NameIndex build_name_index(const std::vector<game::CreatureRecord>& all, const OriginalQuestState& quest) {
    NameIndex index;
    for (const game::CreatureRecord& c : all) {
        // Counted before the merge changes anything, so the counts describe the scripts' own
        // state. Names are compared in lower case.
        if (!c.dead && !c.dialog_function.empty()) ++index.carriers[lower_bytes(c.dialog_function)];
    }
    if (quest.valid) {
        // When two records share an object id, the later one wins.
        for (const OriginalDialogName& d : quest.dialogNames) index.records[d.objectId] = &d;
    }
    return index;
}

// A paired creature takes the dialog name the save gave its partner; a name of its own that only it
// carries is one the save no longer knows.
void take_dialog_name(game::CreatureRecord& c, const OriginalCreature& s, const NameIndex& names) {
    // Without any records the save says nothing about names, so the script's names are left alone.
    if (c.dead || names.records.empty()) return;
    const auto it = names.records.find(s.head.id);
    if (it != names.records.end()) {
        // A name differing only in case keeps the script's spelling.
        if (lower_bytes(c.dialog_function) != lower_bytes(it->second->name)) c.dialog_function = it->second->name;
        c.has_dialog = true;
        return;
    }
    if (c.dialog_function.empty()) return;
    const auto carried = names.carriers.find(lower_bytes(c.dialog_function));
    if (carried != names.carriers.end() && carried->second == 1) {
        c.dialog_function.clear();
        c.has_dialog = false;
    }
}

}  // namespace

void import_original_world(const std::vector<std::uint8_t>& objects_bytes,
                           const std::map<std::uint32_t, std::size_t>& index, std::uint32_t hero_id,
                           std::uint32_t controlled_id, const std::vector<std::uint8_t>& sectors, OriginalWorld& out) {
    const ByteView objects(objects_bytes.data(), objects_bytes.size());
    for (const auto& [id, mark] : index) {
        OriginalObjectHead head = read_head(objects, id, mark);
        // Objects flagged 0x10, lying at exactly (0, 0) or outside the world have no usable place
        // and are dropped before sorting.
        if ((head.flags & 0x10) != 0 || (head.x == 0.0 && head.y == 0.0) || !inside_world(head.x, head.y, head.level)) {
            continue;
        }
        if (head.kind == 4) {
            out.containers.push_back(head);
            continue;
        }
        if (head.kind == 10) {
            out.switches.push_back(head);
            continue;
        }
        ByteView block = find_engine_block(objects.data, objects.size, mark);
        if (block.size != 0) {
            // The hero and the controlled creature are kept out, so the merge cannot pair them
            // with a script creature or add them a second time.
            if (id == hero_id || id == controlled_id) continue;
            OriginalCreature c;
            c.head = head;
            c.maximumLife = block.read<std::int32_t>(969);
            c.currentLife = block.read<std::int32_t>(973);
            c.wordA = block.read<std::uint32_t>(511);
            c.wordB = block.read<std::uint32_t>(515);
            unit_facing(objects, mark, c.facingX, c.facingY);
            // The 19 ids fill bytes 435 to 510, right up to wordA. Empty slots and unknown ids are
            // skipped, so a position in equipment is not a slot number.
            for (std::size_t slot = 0; slot < 19; ++slot) {
                std::uint32_t item = block.read<std::uint32_t>(435 + 4 * slot);
                auto found = index.find(item);
                if (item != 0 && found != index.end())
                    c.equipment.push_back(objects.read<std::uint32_t>(found->second + 14));
            }
            out.creatures.push_back(std::move(c));
        } else if ((head.flags & 0x603) == 0) {
            OriginalGroundItem g;
            g.head = head;
            // An object that does not read as an item is left out without a warning.
            if (read_original_item(objects.data, objects.size, mark, g.item, nullptr))
                out.groundItems.push_back(std::move(g));
        }
    }
    read_sectors(sectors, out);
    // Set last: if read_sectors throws, valid keeps its former value and the half-read world is
    // not marked usable.
    out.valid = true;
}

void init_started_sectors(game::GameSession& session, const OriginalWorld& world) {
    if (!world.valid || session.sector_scripts == nullptr) return;
    const std::vector<bool> started = named_records(session.sector_store.index, world.startedSectors);
    for (const SectorIndexEntry& e : session.sector_store.index.entries) {
        if (!is_named(started, e)) continue;
        session.sector_scripts->init_sector(e.x, e.y);
        // The bounds are the 3 by 3 block around the sector, for (5, 7) columns 4 to 6 and rows 6
        // to 8, so sectors farther off need not stay loaded during the loop.
        session.sector_store.evict_outside(e.x - 1, e.y - 1, e.x + 1, e.y + 1);
    }
}

// Works in stages: script creatures of origin 0 are paired by order, then leftovers by name; the
// rest are paired by distance; unmatched ones may die; finally unpaired save creatures are added.
// The taken marks run through all stages, so a save creature is used at most once.
void merge_imported_creatures(game::GameSession& session, const OriginalWorld& world, const OriginalQuestState& quest,
                              std::vector<std::string>& warnings) {
    if (!world.valid) return;
    std::vector<game::CreatureRecord>& all = session.population.creatures;
    const NameIndex names = build_name_index(all, quest);
    // Both lists hold positions in the creature vector, so nothing may be added or removed until
    // the last stage.
    std::vector<std::size_t> u, m;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].dead) continue;
        (all[i].origin == 0 ? u : m).push_back(i);
    }
    const std::vector<OriginalCreature>& saved = world.creatures;
    const std::size_t n = u.size();
    const std::size_t s = saved.size();
    std::vector<std::int64_t> partner(n, -1);
    std::vector<bool> taken(s, false);

    // The order-preserving pairing of the script's own creatures with the save's, best total
    // score first; a pair scores more the nearer the two stand.
    std::size_t paired = 0;
    // Caps the table at roughly 8 million 64-bit cells, about 64 MiB. Above that nothing is
    // paired, and the check for half the creatures below ends the merge.
    if (n > 0 && s > 0 && n <= 0x800000 / s) {
        auto score = [&](std::size_t i, std::size_t j) {
            double d = std::min(distance(all[u[i]], saved[j]), 1000000.0);
            // Each pair is worth 999,000,000 to 1,000,000,000; a distance of 250 gives
            // 999,999,750. With fewer than 1000 pairs, one more pair thus outweighs any gain in
            // nearness.
            return static_cast<std::int64_t>(1000000000 - saturate_cast<std::int64_t>(d));
        };
        std::vector<std::int64_t> best((n + 1) * (s + 1), 0);
        auto at = [&](std::size_t i, std::size_t j) -> std::int64_t& { return best[i * (s + 1) + j]; };
        // Filled from the end, so at(i, j) is the best total for creatures from i and save entries
        // from j on. The extra row and column stay 0 for an exhausted list.
        for (std::size_t i = n; i-- > 0;) {
            for (std::size_t j = s; j-- > 0;) {
                std::int64_t v = std::max(at(i + 1, j), at(i, j + 1));
                if (matches(all[u[i]], saved[j])) v = std::max(v, score(i, j) + at(i + 1, j + 1));
                at(i, j) = v;
            }
        }
        std::size_t i = 0, j = 0;
        while (i < n && j < s) {
            // Follows the choices that produced the best total. Pairing is tried first, so a tie
            // goes to the pair; otherwise the side whose skipping costs nothing advances.
            if (matches(all[u[i]], saved[j]) && at(i, j) == score(i, j) + at(i + 1, j + 1)) {
                partner[i] = static_cast<std::int64_t>(j);
                taken[j] = true;
                ++paired;
                ++i;
                ++j;
            } else if (at(i + 1, j) == at(i, j)) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    // No creature has been changed yet, so returning leaves the session as the scripts made it. Of
    // 5 creatures, 3 must be paired; with none the merge goes on.
    if (paired * 2 < n) {
        warnings.push_back("Kreaturen des Stands passen nicht zum Skriptbaum");
        return;
    }

    std::size_t dead = 0;
    for (std::size_t i = 0; i < n; ++i) {
        game::CreatureRecord& c = all[u[i]];
        // Named creatures that the order-preserving pass could not place get a second chance
        // regardless of order. Save entries with name id 0 are excluded, since a plain name would
        // accept them too.
        if (partner[i] < 0 && !c.name.empty()) {
            for (std::size_t j = 0; j < s; ++j) {
                if (!taken[j] && static_cast<std::uint32_t>(c.type) == saved[j].head.type &&
                    saved[j].head.nameId != 0 && name_accepts(c.name, saved[j].head.nameId)) {
                    partner[i] = static_cast<std::int64_t>(j);
                    taken[j] = true;
                    break;
                }
            }
        }
        // No partner at all means the same as a dead one: the creature is gone from the saved
        // game.
        if (partner[i] < 0 || !take_over(c, saved[static_cast<std::size_t>(partner[i])])) {
            c.dead = true;
            ++dead;
        }
        if (partner[i] >= 0) take_dialog_name(c, saved[static_cast<std::size_t>(partner[i])], names);
    }

    struct Candidate {
        double d;
        std::size_t creature;
        std::size_t save;
    };
    std::vector<Candidate> candidates;
    for (std::size_t k = 0; k < m.size(); ++k) {
        for (std::size_t j = 0; j < s; ++j) {
            if (taken[j] || !matches(all[m[k]], saved[j])) continue;
            double d = distance(all[m[k]], saved[j]);
            // The limit is a hundredth of original_world_limit; farther creatures are not taken
            // for the same one.
            if (d <= 3434.60032) candidates.push_back({d, k, j});
        }
    }
    // The stable sort keeps equal distances in list order, so the outcome is repeatable.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.d < b.d; });
    std::vector<bool> m_taken(m.size(), false);
    for (const Candidate& c : candidates) {
        // Nearest pairs go first: if A stands 10 and B 5 from the same save creature, B gets it
        // and A falls back to its next candidate.
        if (m_taken[c.creature] || taken[c.save]) continue;
        m_taken[c.creature] = true;
        taken[c.save] = true;
        if (!take_over(all[m[c.creature]], saved[c.save])) ++dead;
        take_dialog_name(all[m[c.creature]], saved[c.save], names);
    }
    const std::set<std::int32_t> started = sector_keys(session, world.startedSectors);
    const std::set<std::int32_t> stored = sector_keys(session, world.storedSectors);
    for (std::size_t k = 0; k < m.size(); ++k) {
        if (m_taken[k]) continue;
        game::CreatureRecord& c = all[m[k]];
        const std::int32_t key = c.origin_sector_y * 100 + c.origin_sector_x;
        // An unmatched creature dies only if the save had already run its sector: started for
        // origin 1, stored for 2 and 3. Elsewhere it stays, as the save has no say about it yet.
        if ((c.origin == 1 && started.count(key) != 0) ||
            ((c.origin == 2 || c.origin == 3) && stored.count(key) != 0)) {
            c.dead = true;
            ++dead;
        }
    }

    std::size_t added = 0;
    std::vector<game::CreatureRecord> fresh;
    for (std::size_t j = 0; j < s; ++j) {
        const OriginalCreature& o = saved[j];
        if (taken[j] || o.currentLife <= 0) continue;
        // A sector is 64 cells wide, so cell 200 lies in sector 3.
        const auto sx = saturate_cast<std::int32_t>(std::floor(o.head.x / game::cell_world_size)) / 64;
        const auto sy = saturate_cast<std::int32_t>(std::floor(o.head.y / game::cell_world_size)) / 64;
        // Only stored sectors gain creatures; leftovers elsewhere are dropped.
        if (stored.count(sy * 100 + sx) == 0) continue;
        if (session.creature_types == nullptr || session.creature_types->info(o.head.type).slot_state != 1) continue;
        game::CreatureRecord c;
        c.type = static_cast<std::int32_t>(o.head.type);
        c.origin = 3;
        c.origin_sector_x = sx;
        c.origin_sector_y = sy;
        const std::uint32_t a = o.wordA;
        c.hostile = a == 2 || a == 8 || a == 9 || a == 10 || a == 12 || a == 14;
        // Clears bits 19 and 22 and keeps the rest: 0x00480001 becomes 1.
        c.behaviour = o.wordB & 0xFFB7FFFFu;
        c.behaviour_set = true;
        for (std::uint32_t t : o.equipment) c.equipment.push_back(static_cast<std::int32_t>(t));
        // The result can be ignored because dead entries were skipped above. Home is set
        // afterwards, since it copies the place taken over here.
        take_over(c, o);
        c.home_x = c.x;
        c.home_y = c.y;
        c.home_level = c.level;
        fresh.push_back(std::move(c));
    }
    for (game::CreatureRecord& c : fresh) {
        if (session.population.add_creature(std::move(c)) != nullptr) ++added;
    }
    // Comes last because compacting may shift the positions that u and m hold.
    session.population.compact();
    // This entry is a summary, written after each completed merge even when both counts are 0.
    warnings.push_back("Welt: " + std::to_string(dead) + " Kreaturen fort, " + std::to_string(added) +
                       " aus dem Stand dazu");
}

}  // namespace orvane
