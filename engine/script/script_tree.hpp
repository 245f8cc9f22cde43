#pragma once

// A compiled quest-script folder: the code blobs, the tables of Vectoren.bin and DefPos.bin,
// the function-name index, and whatever the active mods' netscript files add or replace.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/byte_view.hpp"
#include "script/script_meter.hpp"

namespace orvane {
class GameFiles;
}

namespace orvane::script {

struct ScriptFunction {
    std::string name;
    std::int32_t offset = 0;  // of the body in funk_code
    std::int32_t length = 0;
    std::int32_t quest = -1;  // quest whose set-up gates the function; -1 none
    std::int32_t region = 0;
    std::int32_t spare = 0;
};

struct QuestRecord {
    std::int32_t id = 0;
    std::string name;
    bool text_block_empty = false;
    std::array<std::int32_t, 8> values{};
};

struct RegionEntry {
    std::vector<std::int32_t> ids;
    std::array<std::int32_t, 4> numbers{};
    std::array<std::uint8_t, 8> bytes{};
};

struct RegionRecord {
    std::int32_t id = 0;
    std::string name;
    std::array<std::int32_t, 5> values{};
    std::array<std::vector<std::int32_t>, 3> lists;
    std::vector<RegionEntry> entries;
};

// Lower-cased function names sorted byte-wise; among equal names the lowest index first.
// An index serves the function list it was made for and rebuilds itself from it when stale.
class FunctionIndex {
public:
    FunctionIndex() = default;
    explicit FunctionIndex(const std::vector<ScriptFunction>& functions) : functions_(&functions) {}
    // A copy would still serve the other list; an assigned index keeps its own list and is stale.
    FunctionIndex(const FunctionIndex&) = delete;
    FunctionIndex& operator=(const FunctionIndex&) noexcept {
        entries_.clear();
        return *this;
    }

    void build(const std::vector<ScriptFunction>& functions);
    // The function index of the name, ASCII case ignored, or -1. Builds the index first when it
    // is empty or no longer as long as its function list.
    int find(std::string_view name) const;
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<std::pair<std::string, int>>& entries() const { return entries_; }

private:
    void fill(const std::vector<ScriptFunction>& functions) const;

    const std::vector<ScriptFunction>* functions_ = nullptr;
    mutable std::vector<std::pair<std::string, int>> entries_;
};

// The functions from index 1 by the key of their name, the first of equal names: the mod merge
// finds each name it sets in one lookup. Empty in a copy; refilled from the list whenever it
// covers another number of functions than the list holds.
struct FunctionKeys {
    std::unordered_map<NameKey, int, NameKeyHash> first;
    std::size_t covered = 0;

    FunctionKeys() = default;
    FunctionKeys(const FunctionKeys&) {}
    FunctionKeys& operator=(const FunctionKeys&) {
        first.clear();
        covered = 0;
        return *this;
    }
};

struct VectorenTables {
    std::vector<ScriptFunction> functions;  // index 0 is a placeholder
    std::vector<QuestRecord> quests;
    std::vector<RegionRecord> regions;
    std::uint32_t rest = 0;
    FunctionIndex index{functions};
    FunctionKeys keys;

    VectorenTables() = default;
    // The index is not carried over: the new tables' own index rebuilds on first use.
    VectorenTables(const VectorenTables& other)
        : functions(other.functions), quests(other.quests), regions(other.regions), rest(other.rest) {}
    VectorenTables(VectorenTables&& other) noexcept
        : functions(std::move(other.functions)),
          quests(std::move(other.quests)),
          regions(std::move(other.regions)),
          rest(other.rest) {}
    VectorenTables& operator=(const VectorenTables&) = default;
    VectorenTables& operator=(VectorenTables&&) = default;

    int find_function(std::string_view name) const { return index.find(name); }
};

struct DefPosEntry {
    std::string name;
    std::array<std::int32_t, 4> values{};
    bool unset = false;  // lead word 0 and all 16 trailing bytes 0xCC
};

// The 80-byte layout of a dialog entry (DefPos.bin and the raw body of DialogEintrag).
inline constexpr std::size_t dialog_entry_size = 80;
struct DialogEntry {
    std::string name;
    std::int32_t function = 0;
    std::int32_t picture = 0;
};
// Reads the fields of an entry; the view must hold at least 80 bytes.
DialogEntry read_dialog_entry(ByteView entry);

struct DefPosTables {
    bool marker = false;
    std::vector<DefPosEntry> positions;
    std::vector<ByteView> dialogs;  // 80-byte views into the parsed bytes
    std::uint32_t rest = 0;
};

VectorenTables read_vectoren(ByteView bytes);
DefPosTables read_defpos(ByteView bytes);

// The dialog views point into defpos_bytes, so a tree is moved, never copied.
struct ScriptTree {
    ScriptTree() = default;
    ScriptTree(ScriptTree&&) = default;
    ScriptTree& operator=(ScriptTree&&) = default;
    ScriptTree(const ScriptTree&) = delete;
    ScriptTree& operator=(const ScriptTree&) = delete;

    std::string folder;
    std::vector<std::uint8_t> funk_code;
    std::vector<std::uint8_t> start_code;
    std::vector<std::uint8_t> quest_code;
    std::vector<std::uint8_t> quest_pool_code;
    std::vector<std::uint8_t> vectoren_bytes;
    std::vector<std::uint8_t> defpos_bytes;
    VectorenTables tables;
    bool defpos_marker = false;
    std::vector<DefPosEntry> positions;
    std::vector<ByteView> dialogs;
    std::uint32_t defpos_rest = 0;
    bool has_defpos = false;

    // The body of a function; empty for index 0, an unknown index or a body outside funk_code.
    std::span<const std::uint8_t> function_code(int index) const;

    struct SetResult {
        int index = 0;
        bool replaced = false;
    };
    // Used by the mod merge only: appends the code and points the function (new or found by
    // name, ASCII case ignored, from index 1) at it.
    SetResult set_function(const std::string& name, const std::vector<std::uint8_t>& code,
                           std::optional<std::int32_t> quest, std::optional<std::int32_t> region);
};

// Maps a file name to its full path, or to an empty string when there is none.
using ScriptFileLookup = std::function<std::string(const std::string& file_name)>;

ScriptTree load_script_tree(const std::string& folder, const ScriptFileLookup& lookup);
// Files of the active mods' folders before the game folder's.
ScriptTree load_game_script_tree(const GameFiles& files, const std::string& folder);
ScriptTree load_start_script_tree(const std::string& folder);
// Merges the active mods' netscript files for the folder into the tree; problems are logged.
void apply_script_mods(ScriptTree& tree, const std::string& folder);

}  // namespace orvane::script
