#pragma once

// The interaction layer of one running game: dialogs, talks and uses, ground items, chests,
// doors and walk-in triggers, the engine commands of the quest scripts and the quest book.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/text_table.hpp"
#include "interact/item_bag.hpp"
#include "interact/item_sink.hpp"
#include "interact/quest_log.hpp"
#include "interact/trigger_set.hpp"
#include "script/script_hooks.hpp"
#include "world/game_session.hpp"
#include "world/loot.hpp"

namespace orvane::interact {

struct DialogButton {
    std::string caption;
    std::string function;
};

struct DialogState {
    bool shown = false;
    std::int32_t owner = 0;
    std::string speaker;
    std::int32_t speaker_type = -1;
    std::string name;
    std::int32_t picture = 0;
    std::vector<std::string> lines;
    std::vector<DialogButton> buttons;
    std::vector<std::string> sounds;
    bool closed = false;
    // Tells one shown dialog from the next, also from a dialog of the same name.
    std::uint32_t serial = 0;
};

struct DialogTableEntry {
    std::string name;
    std::int32_t function = 0;
    std::int32_t picture = 0;
};

struct TextRun {
    std::string text;
    std::uint32_t colour = 0;  // 0: the window's default colour
};

struct GroundItem {
    std::uint32_t object_id = 0;
    LootItem item;
};

struct PlayerMessage {
    std::string text;
    double expires = 0.0;
    std::uint32_t speaker = 0;  // creature whose bubble shows the text; 0: the screen's centre column
};

struct PendingRequest {
    std::uint8_t kind = 0;  // 0 none, 1 talk, 2 use, 3 pick up
    std::int32_t id = 0;
    bool scripted = false;  // a talk a script asked for: a save owes it again
};

struct WalkTarget {
    double x = 0.0;
    double y = 0.0;
    std::int32_t level = 0;
    std::int32_t renewals = 0;
};

struct ChestFill {
    std::vector<std::int32_t> types;
    bool has_count = false;
    std::int32_t count = 0;
    std::int32_t random_items = 0;
    std::int32_t special_items = 0;
};

struct LootRequest {
    std::int32_t hero_class = 0;
    std::int32_t level = 1;
    std::int32_t extra = 1;
    std::int64_t experience = 0;
    double x = 0.0;
    double y = 0.0;
    std::int32_t object_id = 0;
    std::uint8_t difficulty = 0;
};

using SpawnItemValues = std::array<std::int32_t, 8>;
inline constexpr SpawnItemValues default_spawn_item_values{25, 45, 30, 10, 50, 50, 50, 50};
// Dialogs started from the queue in one frame; the rest wait, so a dialog that Popups itself
// without lines cannot hold the frame.
inline constexpr int dialog_starts_per_frame = 8;
// The origin of the world objects that show ground items.
inline constexpr std::uint8_t ground_item_origin = 4;
// Items one fill entry may ask for at most.
inline constexpr std::int64_t chest_item_limit = 256;
// What the interaction layer holds at most, whatever a mod's scripts ask for: items on the
// ground, fill entries of one chest, lines, buttons and sounds of one dialog, waiting dialogs and
// talks. The first refusal of each kind is logged.
inline constexpr std::size_t ground_item_limit = 16384;
inline constexpr std::size_t chest_fill_limit = 64;
inline constexpr std::size_t dialog_line_limit = 256;
inline constexpr std::size_t dialog_wait_limit = 64;
// Other calls owed to the scripts that wait at most, of each kind: entered trigger areas' functions,
// pressed buttons, chests to fill.
inline constexpr std::size_t owed_wait_limit = 256;
// Entries of the tables that scripts fill by name or number (dialog pictures, region dialogs,
// teleporters), and functions bound to one trigger name.
inline constexpr std::size_t name_table_limit = 4096;
inline constexpr std::size_t binding_limit = 64;
// Emptied containers remembered at most: as many as the world can hold objects.
inline constexpr std::size_t emptied_container_limit = game::object_limit;

std::string container_key(std::uint32_t type, std::int32_t x, std::int32_t y, std::int32_t level);
bool is_money_item_type(std::uint32_t type);

class Interaction : public game::ScriptHooks {
public:
    explicit Interaction(game::GameSession& session);
    ~Interaction() override;
    Interaction(const Interaction&) = delete;
    Interaction& operator=(const Interaction&) = delete;

    // The dialogs waiting to open and the creatures waiting to talk to the hero, front first: the
    // Popup and talk calls that wait in the scripts' one queue of owed calls.
    std::vector<std::string> dialog_queue() const;
    std::vector<std::int32_t> talk_requests() const;

    // ScriptHooks
    void dialog_text(const std::string& text, bool append, const script::CallContext& ctx) override;
    void dialog_button(const std::string& caption, const std::string& function,
                       const script::CallContext& ctx) override;
    void queue_dialog(const std::string& name, const script::CallContext& ctx) override;
    void close_dialog(const script::CallContext& ctx) override;
    void dialog_sound(const std::string& name, const script::CallContext& ctx) override;
    void quest_text(std::int32_t quest, std::int32_t kind, const std::string& text) override;
    void quest_state(std::int32_t quest, std::int32_t state) override;
    bool game_command(const script::ScriptRecord& record, const script::CallContext& ctx) override;
    std::int32_t test_condition(const script::ScriptArgument& condition, const script::CallContext& ctx) override;
    // Triggers, areas, bindings, the quest book and the name tables that scripts filled.
    std::uint64_t kept_bytes() const override;

    // Dialogs
    bool start_dialog(std::int32_t owner, const std::string& name);
    bool talk_now(std::int32_t creature_id);
    void press_button(std::int32_t index);
    void close_if_no_buttons();
    std::string text_of(const std::string& key) const;
    // The same text, a long one the same object on every call while the texts stay as they are.
    std::shared_ptr<const std::string> shared_text_of(const std::string& key) const;
    // What shared_text_of(key) would convert now, in bytes of the table.
    std::size_t unconverted_bytes_of(const std::string& key) const;
    std::vector<TextRun> text_runs(const std::string& key) const;
    // The runs of a text already resolved: colour tags start runs (adjacent ones make one), <n> and
    // <br> are line feeds, <colorW=...> stays as written, other tags are dropped.
    static std::vector<TextRun> markup_runs(const std::string& text);
    // markup_runs a run at a time: next() gives the runs markup_runs gives, in order, and false
    // after the last. The text must outlive the reader.
    class MarkupReader {
    public:
        explicit MarkupReader(const std::string& text) : text_(&text) {}
        bool next(TextRun& run);
        // How far into the text the runs given so far reach.
        std::size_t position() const { return pos_; }

    private:
        const std::string* text_;
        std::size_t pos_ = 0;
        std::size_t close_ = 0;  // where the next '>' stands; npos once there is none
        TextRun now_;
        bool first_ = true;
        bool ended_ = false;
    };
    // Whether markup_runs would give the text back as one run of its own characters: it holds no
    // tag and no carriage return.
    static bool plain_as_it_stands(const std::string& text);
    std::string plain_text(const std::string& key) const;
    std::string display_name(const game::CreatureRecord& creature) const;
    // The same as a drawer holds it from frame to frame: a name from the text table is the table's
    // object, the creature's own is copied only when it changed.
    const std::shared_ptr<const std::string>& display_name(const game::CreatureRecord& creature, HeldText& held) const;
    // The name stays valid until the creature's dialog or the region dialogs change.
    const game::KeyedName& dialog_name_of(const game::CreatureRecord& creature);
    std::int32_t dialog_picture(const game::CreatureRecord& creature);
    // False when the name is empty or the table of dialog pictures is full.
    bool set_dialog_picture(const std::string& name, std::int32_t number);
    // The first entry of the name in the quest runtime's dialog table, found through the index the
    // runtime keeps as entries arrive; valid until the next look-up.
    const DialogTableEntry* dialog_table_entry(const std::string& name);
    const DialogTableEntry* dialog_table_entry(const script::NameKey& key);

    // World use
    bool walk_to(std::int32_t x, std::int32_t y, std::int32_t level, bool has_point, double px, double py,
                 std::uint8_t mode);
    bool talk_to(std::int32_t creature_id);
    bool use_object(std::int32_t object_id);
    bool can_use(const game::WorldObject& object) const;
    bool is_container_emptied(const game::WorldObject& object) const;
    // Remembers a container as emptied; false, without a log line, when it cannot be remembered
    // (the list is full).
    bool mark_container_emptied(const std::string& key);
    bool use_now(std::int32_t object_id);
    bool pick_up(std::int32_t object_id);
    bool toggle_trigger_object(game::WorldObject& object);
    void place_ground_item(const LootItem& item, double x, double y, std::int32_t level,
                           const std::array<float, 3>& toss);
    // Scatters a fallen creature's items around where it fell and lays them on the ground.
    void place_drops(const std::vector<LootItem>& items, double x, double y, std::int32_t level);
    const GroundItem* find_ground_item(std::uint32_t object_id) const;
    // The ground item an object shows, or null; what the object labels and picks look for.
    const GroundItem* find_binding(std::uint32_t object_id) const { return find_ground_item(object_id); }
    // Names shown over the world: an amount of gold leads the item's name (" Gold" without one).
    std::string ground_item_label(const LootItem& item) const;
    std::string object_label(const game::WorldObject& object) const;
    // The same as a drawer holds them: joined from the table's objects, again only when they change.
    const std::shared_ptr<const std::string>& ground_item_label(const LootItem& item, HeldText& held) const;
    const std::shared_ptr<const std::string>& object_label(const game::WorldObject& object, HeldText& held) const;
    game::WorldObject* find_object(std::uint32_t object_id);
    game::CreatureRecord* find_creature(std::uint32_t creature_id);
    void mark_opened_objects();
    void update(double dt);
    bool compass_target(double& x, double& y);
    void rebuild_ground_index();

    // Chests
    bool open_chest(game::WorldObject& chest);

    game::GameSession& session;
    TriggerSet triggers;
    QuestLog quest_log;
    ItemBag bag;
    ItemSink* item_sink = &bag;
    std::unique_ptr<game::LootTable> item_roller;
    DialogState shown_dialog;
    DialogState composing_dialog;
    std::uint32_t dialogs_shown = 0;
    bool composing = false;
    std::map<std::string, std::int32_t> icons;
    std::map<std::int32_t, game::KeyedName> region_dialogs;
    DialogTableEntry dialog_found;
    const DialogTableEntry* dialog_table_entry_at(int found);
    std::vector<ChestFill> chest_fill;
    bool accept_fill = false;
    SpawnItemValues spawn_item_values = default_spawn_item_values;
    std::set<std::string> emptied_containers;
    std::vector<GroundItem> ground_items;
    std::unordered_map<std::uint32_t, std::size_t, KeyedIntHash> ground_item_index;
    PendingRequest pending;
    WalkTarget walk_target;
    std::deque<PlayerMessage> messages;
    std::set<std::int32_t> teleporters;
    bool simulation_held = false;
    std::int64_t gold_seen = 0;
    double mark_timer = 0.0;
    std::set<std::string> refusals_logged;

    // Whether a container of the kind has room for one more; logs the first refusal of each kind.
    bool has_room(std::size_t size, std::size_t limit, const char* what);

private:
    // The game's script memory; null before the script host exists.
    script::ScriptMemory* script_memory() const;
    // Counts `bytes` more against script memory; true when they fit (or nothing counts).
    bool keep(std::uint64_t bytes, const char* what, const std::string& name) const;
    bool running() const { return session.phase == 6; }
    double game_time() const { return session.game_seconds; }
    bool walk_towards(double x, double y, std::int32_t level);
    bool renew_walk();
    bool stand_spot(const game::WorldObject& object, double& x, double& y, std::int32_t& level);
    void run_function(int index, std::int32_t owner);
    // Whether a script call may start in this frame.
    bool frame_has_room() const;
    // Queues a call for a frame with room; logs the first refusal of each kind when too many wait.
    void owe(const script::OwedCall& call, std::size_t limit, const char* what);
    // Serves the owed calls of the kinds while the frame has room.
    void serve_owed(std::uint32_t kinds);
    script::Served run_owed(const script::OwedCall& call);
    int dialogs_started = 0;  // in this frame's dialog steps
    void dialog_steps();
    void handle_pending();
};

// The chest roller and its steps; every draw is one step of the seed.
std::uint32_t chest_seed(const LootRequest& request);
std::vector<LootItem> roll_chest(const game::LootTable& table, std::uint32_t& seed, const ChestFill& fill,
                                 const SpawnItemValues& values, const LootRequest& request);
std::int32_t choose_item_category(std::uint32_t& seed, const SpawnItemValues& values);
std::uint32_t pick_item_type(const game::LootTable& table, std::uint32_t& seed, std::int32_t category,
                             std::int32_t level);
LootItem roll_chest_item(const game::LootTable& table, std::uint32_t& seed, std::uint32_t type, std::int32_t level,
                         std::uint8_t difficulty);
// A FillChest record as a fill entry; the sums are held to 0..256 items.
ChestFill chest_fill_of(const script::ScriptRecord& record);

// The record of a loot roll as the item a sink receives or the ground holds.
LootItem loot_item_of(const game::RolledItem& rolled);
// The throw of an item dropped at a place of the given ground height: zero for gold and the types
// that do not fly, else three draws of the seed scaled by how high the place lies.
std::array<float, 3> toss_vector(std::uint32_t type, double height, std::uint32_t& seed);

}  // namespace orvane::interact
