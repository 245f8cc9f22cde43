/*
 * Builds the script tree of one folder in memory: the code files are loaded whole, Vectoren.bin
 * and DefPos.bin are parsed into tables, the functions of mods are merged over them, and the name
 * index is built last. A function is an offset and a length into funk_code; replacing one appends
 * the new code at the end and points the entry there. Counts found in the files are held against
 * the bytes that are left before memory is set aside for them, so a damaged count leads to an
 * exception and not to a huge allocation.
 */
#include "script/script_tree.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <stdexcept>

#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/mod_set.hpp"
#include "data/shown_name.hpp"
#include "script/ascii_text.hpp"
#include "script/net_script_assembler.hpp"

namespace orvane::script {

namespace {

constexpr std::size_t name_field = 64;
// The 64-byte name and the five i32 fields that read_vectoren reads for each function: 64 + 20.
constexpr std::size_t function_record = 84;
constexpr std::size_t quest_record = 292;
constexpr std::size_t quest_text_block = 192;
constexpr std::size_t region_minimum = 104;
constexpr std::size_t region_entry_bound = 32;
constexpr std::size_t position_record = 100;
constexpr std::uint32_t defpos_marker_word = 1234;

// A name field ends at its first NUL or after its whole width.
std::string read_name(ByteReader& r, std::size_t width) {
    ByteView field = r.view.sub(r.pos, width);
    std::size_t n = 0;
    while (n < width && field.data[n] != 0) ++n;
    // The whole field is passed, however short the name: "abc" in a field of 64 returns 3
    // characters and moves 64 bytes.
    r.pos += width;
    return std::string(reinterpret_cast<const char*>(field.data), n);
}

// count x record_size must fit into what is left; the product is taken in 64 bits.
void check_count(const ByteReader& r, std::uint32_t count, std::size_t record_size, const char* message) {
    // A count of 1073741824 with records of 4 bytes makes 4294967296, which would be 0 in 32 bits
    // and pass the test.
    if (static_cast<std::uint64_t>(count) * record_size > r.remaining()) throw std::runtime_error(message);
}

std::vector<std::int32_t> read_int_list(ByteReader& r) {
    const std::uint32_t count = r.read<std::uint32_t>();
    // Has to come before the vector is made, which would otherwise ask for up to 16 GiB on the
    // word of a broken file.
    check_count(r, count, 4, "Vectoren.bin: Regionsliste zu lang");
    std::vector<std::int32_t> list(count);
    for (std::int32_t& v : list) v = r.read<std::int32_t>();
    return list;
}

}  // namespace

// Takes apart one of the entries that read_defpos only cuts out whole. The fields are read in the
// order they have in the file.
DialogEntry read_dialog_entry(ByteView entry) {
    ByteReader r(entry.sub(0, dialog_entry_size), 4);
    DialogEntry out;
    out.name = read_name(r, name_field);
    out.function = r.read<std::int32_t>();
    out.picture = r.read<std::int32_t>();
    return out;
}

// The three tables follow one another without any offsets, so each must be read completely to find
// the next, and the order of the reads is the file format itself.
VectorenTables read_vectoren(ByteView bytes) {
    VectorenTables t;
    ByteReader r(bytes);

    const std::uint32_t function_count = r.read<std::uint32_t>();
    check_count(r, function_count, function_record, "Vectoren.bin: Funktionstabelle zu lang");
    t.functions.resize(function_count);
    for (ScriptFunction& f : t.functions) {
        f.name = read_name(r, name_field);
        f.offset = r.read<std::int32_t>();
        f.length = r.read<std::int32_t>();
        f.quest = r.read<std::int32_t>();
        f.region = r.read<std::int32_t>();
        f.spare = r.read<std::int32_t>();
    }

    const std::uint32_t quest_count = r.read<std::uint32_t>();
    check_count(r, quest_count, quest_record, "Vectoren.bin: Questtabelle zu lang");
    t.quests.resize(quest_count);
    for (QuestRecord& q : t.quests) {
        q.id = r.read<std::int32_t>();
        q.name = read_name(r, name_field);
        ByteView block = r.view.sub(r.pos, quest_text_block);
        // Of the text block only one fact is kept: whether all its bytes are zero.
        q.text_block_empty = std::all_of(block.data, block.data + block.size, [](std::uint8_t b) { return b == 0; });
        r.skip(quest_text_block);
        for (std::int32_t& v : q.values) v = r.read<std::int32_t>();
    }

    // The region count has no bound of its own; storage is reserved only for what the
    // remaining bytes can hold, and a short file fails on its first missing field.
    const std::uint32_t region_count = r.read<std::uint32_t>();
    // A claimed 4000000000 regions with 1040 bytes left reserves room for 10.
    t.regions.reserve(std::min<std::size_t>(region_count, r.remaining() / region_minimum));
    for (std::uint32_t i = 0; i < region_count; ++i) {
        RegionRecord& g = t.regions.emplace_back();
        g.id = r.read<std::int32_t>();
        g.name = read_name(r, name_field);
        for (std::int32_t& v : g.values) v = r.read<std::int32_t>();
        for (std::vector<std::int32_t>& list : g.lists) list = read_int_list(r);
        const std::uint32_t entry_count = r.read<std::uint32_t>();
        check_count(r, entry_count, region_entry_bound, "Vectoren.bin: Regionseinträge zu lang");
        g.entries.resize(entry_count);
        for (RegionEntry& e : g.entries) {
            e.ids = read_int_list(r);
            for (std::int32_t& v : e.numbers) v = r.read<std::int32_t>();
            for (std::uint8_t& b : e.bytes) b = r.read<std::uint8_t>();
        }
    }
    // Bytes behind the last table are no error; their number is kept for the caller.
    t.rest = static_cast<std::uint32_t>(r.remaining());
    return t;
}

// Knows three forms of the file: fewer than 4 bytes gives empty tables, a marker word gives empty
// tables with marker set, and anything else is a position table followed by a dialog table. In
// each form rest tells how many bytes were not read.
DefPosTables read_defpos(ByteView bytes) {
    DefPosTables t;
    if (bytes.size < 4) {
        t.rest = static_cast<std::uint32_t>(bytes.size);
        return t;
    }
    ByteReader r(bytes);
    const std::uint32_t word = r.read<std::uint32_t>();
    // The same word is either the marker or the number of positions, so a table of exactly 1234
    // positions cannot be told from a marked file.
    if (word == defpos_marker_word) {
        t.marker = true;
        t.rest = static_cast<std::uint32_t>(r.remaining());
        return t;
    }
    check_count(r, word, position_record, "DefPos.bin: Positionstabelle zu lang");
    t.positions.resize(word);
    for (DefPosEntry& p : t.positions) {
        const std::int32_t lead = r.read<std::int32_t>();
        p.name = read_name(r, name_field);
        for (std::int32_t& v : p.values) v = r.read<std::int32_t>();
        ByteView trail = r.view.sub(r.pos, 16);
        r.skip(16);
        // Both signs must be there: a first number of 0 and sixteen trailing bytes of 0xCC. One
        // differing byte and the position counts as set.
        p.unset = lead == 0 && std::all_of(trail.data, trail.data + 16, [](std::uint8_t b) { return b == 0xCC; });
    }
    const std::uint32_t dialog_count = r.read<std::uint32_t>();
    check_count(r, dialog_count, dialog_entry_size, "DefPos.bin: Dialogtabelle zu lang");
    t.dialogs.reserve(dialog_count);
    for (std::uint32_t i = 0; i < dialog_count; ++i) {
        t.dialogs.push_back(r.view.sub(r.pos, dialog_entry_size));
        r.skip(dialog_entry_size);
    }
    t.rest = static_cast<std::uint32_t>(r.remaining());
    return t;
}

// The address of the table is kept besides the entries, so that find can fill the index again
// after the table has changed.
void FunctionIndex::build(const std::vector<ScriptFunction>& functions) {
    functions_ = &functions;
    fill(functions);
}

void FunctionIndex::fill(const std::vector<ScriptFunction>& functions) const {
    entries_.clear();
    entries_.reserve(functions.size());
    for (std::size_t i = 0; i < functions.size(); ++i)
        entries_.emplace_back(to_lower_ascii(functions[i].name), static_cast<int>(i));
    // Sorting by name alone and stably keeps equal names in table order. If "Tor" is entry 3 and
    // "TOR" entry 8, both become "tor", 3 stays in front, and find returns 3.
    std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

int FunctionIndex::find(std::string_view name) const {
    // Notices an index that was cleared or a table that has grown. A function renamed in place
    // changes neither, so code that does this must clear the index itself.
    if (functions_ != nullptr && (entries_.empty() || entries_.size() != functions_->size())) {
        fill(*functions_);
    }
    const std::string key = to_lower_ascii(name);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const std::pair<std::string, int>& e, const std::string& k) { return e.first < k; });
    // lower_bound gives the first name that is not smaller, which may be a different one; hence
    // the comparison before the entry is used.
    return it != entries_.end() && it->first == key ? it->second : -1;
}

// Entry 0 never yields code, and the -1 of a failed find is caught by the same test. An empty span
// stands for every failure as well as for a function of length 0. The span leads into funk_code,
// so it must not be kept across a set_function, which may move the blob.
std::span<const std::uint8_t> ScriptTree::function_code(int index) const {
    if (index <= 0 || static_cast<std::size_t>(index) >= tables.functions.size()) return {};
    const ScriptFunction& f = tables.functions[static_cast<std::size_t>(index)];
    if (f.offset < 0 || f.length < 0) return {};
    // Added in 64 bits: offset 2147483647 plus length 1 would overflow an int32.
    const std::uint64_t end = static_cast<std::uint64_t>(f.offset) + static_cast<std::uint64_t>(f.length);
    if (end > funk_code.size()) return {};
    return std::span<const std::uint8_t>(funk_code.data() + f.offset, static_cast<std::size_t>(f.length));
}

// Adds a function or replaces the one of the same name, ignoring ASCII case. The old code stays in
// the blob, so the offsets of other functions remain valid. Without a quest or region given, a
// replaced function keeps its own and a new one has the defaults of ScriptFunction.
ScriptTree::SetResult ScriptTree::set_function(const std::string& name, const std::vector<std::uint8_t>& code,
                                               std::optional<std::int32_t> quest, std::optional<std::int32_t> region) {
    // Offsets are stored as 32-bit numbers; a blob beyond that could no longer be addressed.
    if (static_cast<std::uint64_t>(funk_code.size()) + code.size() > static_cast<std::uint64_t>(INT32_MAX)) {
        throw std::runtime_error("FunkCode.bin: Skriptcode zu groß für \"" + shown_name(name) + "\"");
    }
    std::vector<ScriptFunction>& functions = tables.functions;
    FunctionKeys& keys = tables.keys;
    // The name map is made again only when the table changed its size outside this method. emplace
    // does not overwrite, so of several equal names the lowest index wins; entry 0 is left out.
    if (keys.covered != functions.size()) {
        keys.first.clear();
        for (std::size_t i = 1; i < functions.size(); ++i)
            keys.first.emplace(NameKey(functions[i].name), static_cast<int>(i));
    }
    SetResult result;
    NameKey key(name);
    const auto found = keys.first.find(key);
    if (found != keys.first.end()) {
        result.index = found->second;
        result.replaced = true;
    }
    // function_code refuses index 0, so an empty table first gets a blank entry and the first real
    // function becomes number 1.
    if (functions.empty()) functions.push_back(ScriptFunction{});
    if (!result.replaced) {
        ScriptFunction f;
        f.name = name;
        functions.push_back(f);
        result.index = static_cast<int>(functions.size() - 1);
        keys.first.emplace(std::move(key), result.index);
    }
    // Records the new size, so that the next call finds the map up to date and a long run of
    // merges does not hash the whole table each time.
    keys.covered = functions.size();
    ScriptFunction& f = functions[static_cast<std::size_t>(result.index)];
    // Must be taken before the insert below: with 1000 bytes in the blob and 40 of new code, the
    // function lies at 1000 with length 40 and the blob grows to 1040.
    f.offset = static_cast<std::int32_t>(funk_code.size());
    f.length = static_cast<std::int32_t>(code.size());
    if (quest) f.quest = *quest;
    if (region) f.region = *region;
    funk_code.insert(funk_code.end(), code.begin(), code.end());
    tables.index.clear();
    return result;
}

// The lookup turns a file name into a path and returns an empty one for a file that is absent.
// Only a missing Vectoren.bin is an error; the other blobs just stay empty. A file that exists but
// cannot be parsed throws from its reader.
ScriptTree load_script_tree(const std::string& folder, const ScriptFileLookup& lookup) {
    ScriptTree tree;
    tree.folder = folder;
    auto load = [&](const char* name, std::vector<std::uint8_t>& blob) {
        const std::string path = lookup(name);
        if (path.empty()) return false;
        blob = read_file(path);
        return true;
    };
    load("FunkCode.bin", tree.funk_code);
    load("StartCode.bin", tree.start_code);
    load("QuestCode.bin", tree.quest_code);
    load("QuestPoolCode.bin", tree.quest_pool_code);
    if (!load("Vectoren.bin", tree.vectoren_bytes))
        throw std::runtime_error(shown_name(folder) + ": keine Vectoren.bin");
    tree.has_defpos = load("DefPos.bin", tree.defpos_bytes);

    tree.tables = read_vectoren(tree.vectoren_bytes);
    if (tree.has_defpos) {
        DefPosTables defpos = read_defpos(tree.defpos_bytes);
        tree.defpos_marker = defpos.marker;
        tree.positions = std::move(defpos.positions);
        tree.dialogs = std::move(defpos.dialogs);
        tree.defpos_rest = defpos.rest;
    }
    // Needs the tables already read, since it replaces entries in them, and comes before the index
    // is built so that the functions of mods are found by name too.
    apply_script_mods(tree, tree.folder);
    tree.tables.index.build(tree.tables.functions);
    return tree;
}

ScriptTree load_game_script_tree(const GameFiles& files, const std::string& folder) {
    return load_script_tree(folder, [&](const std::string& name) { return files.find(folder + "/" + name); });
}

// Looks in the folder on disk directly, without GameFiles; a path that is no file is turned into
// the empty one that load_script_tree takes as absent.
ScriptTree load_start_script_tree(const std::string& folder) {
    return load_script_tree(folder, [&](const std::string& name) {
        std::string path = join_path(folder, name);
        return is_file(path) ? path : std::string();
    });
}

// Merges file by file in the order script_files_for gives them, so the last mod to define a
// function wins. Without mods, or without files for this folder, the tree stays as it is and
// nothing is logged.
void apply_script_mods(ScriptTree& tree, const std::string& folder) {
    std::shared_ptr<const ModSet> mods = current_mods();
    if (!mods || mods->entries.empty()) return;
    const std::vector<ModFile> files = mods->script_files_for(folder);
    if (files.empty()) return;

    auto mod_name = [&](int index) -> std::string {
        return index >= 0 && static_cast<std::size_t>(index) < mods->entries.size()
                   ? mods->entries[static_cast<std::size_t>(index)].name
                   : std::string();
    };
    std::map<std::string, int> merged;  // lower-case name -> the mod that merged it last
    std::size_t replaced = 0;
    std::size_t added = 0;
    for (const ModFile& file : files) {
        const std::string name = mod_name(file.mod);
        // One try for each file: an unreadable one is logged and the next still gets its turn.
        // Functions merged before the exception stay in the tree.
        try {
            const std::vector<std::uint8_t> bytes = read_file(file.path);
            const AssemblyResult result = assemble_net_script(std::string(bytes.begin(), bytes.end()));
            for (const std::string& error : result.errors)
                log_line("Mod \"%s\": %s: %s", shown_name(name).c_str(), shown_name(file.path).c_str(),
                         shown_name(error).c_str());
            for (const AssembledFunction& f : result.functions) {
                if (!f.ok) {
                    log_line("Mod \"%s\": Funktion \"%s\" hat Fehler und bleibt weg", shown_name(name).c_str(),
                             shown_name(f.name).c_str());
                    continue;
                }
                const std::string key = to_lower_ascii(f.name);
                auto known = merged.find(key);
                // Only a different mod makes a conflict; a mod that defines the same function
                // twice replaces it silently.
                if (known != merged.end() && known->second != file.mod) {
                    log_line("Mod-Konflikt: netscript %s: %s: \"%s\" gewinnt vor \"%s\"", shown_name(folder).c_str(),
                             shown_name(f.name).c_str(), shown_name(name).c_str(),
                             shown_name(mod_name(known->second)).c_str());
                }
                const ScriptTree::SetResult set =
                    tree.set_function(f.name, f.code, f.has_quest ? std::optional<std::int32_t>(f.quest) : std::nullopt,
                                      f.has_region ? std::optional<std::int32_t>(f.region) : std::nullopt);
                if (known != merged.end()) {
                    known->second = file.mod;
                } else {
                    merged.emplace(key, file.mod);
                    // Counted at the first merge of a name only. A function that one mod adds and
                    // a second one replaces is one added function, although set_function reports
                    // the second time as a replacement.
                    ++(set.replaced ? replaced : added);
                }
            }
        } catch (const std::exception& e) {
            log_line("Mod \"%s\": %s", shown_name(name).c_str(), e.what());
        }
    }
    log_line("Mods: Skriptbaum %s: %zu Funktionen ersetzt, %zu neu", shown_name(folder).c_str(), replaced, added);
}

}  // namespace orvane::script
