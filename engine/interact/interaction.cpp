/*
 * Carries the player's requests and the scripts' records over into dialogs, quest entries, opened
 * chests, switched triggers and items on the ground. A request to talk or to use something is met
 * at once when the hero is near enough; otherwise the hero starts walking and a pending request is
 * left, which update settles in a later frame. Script functions that a frame has no room for wait
 * as owed calls in the quest runtime, and update serves them by kind. Running functions call back
 * into the same object, where the flags composing and accept_fill decide whether dialog and chest
 * records are taken in.
 */
#include "interact/interaction.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "data/log.hpp"
#include "data/shown_name.hpp"
#include "data/text_table.hpp"
#include "world/cell_grid.hpp"
#include "world/hero_template.hpp"
#include "world/path_search.hpp"
#include "world/saturating_sum.hpp"

namespace orvane::interact {

namespace {

using game::CreatureRecord;
using game::WorldObject;

// The middle of a cell, not its corner: cell 3 gives 3.5 times the cell size.
double centre_of(std::int32_t c) { return (c + 0.5) * game::cell_world_size; }

double distance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

// The prefix must be given in lower case, since only the text is folded.
bool starts_with_folded(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && game::lower_cased(text.substr(0, prefix.size())) == prefix;
}

// Null also when the argument is there but holds no value, so callers may read ints[0] of what
// they get.
const script::ScriptArgument* first_value(const script::ScriptRecord& record, std::uint8_t tag) {
    const script::ScriptArgument* a = record.find_argument(tag);
    return a != nullptr && a->count > 0 ? a : nullptr;
}

// A missing argument and an empty text look the same here; commands that must tell them apart ask
// find_argument as well.
std::string first_text(const script::ScriptRecord& record, std::uint8_t tag) {
    const script::ScriptArgument* a = record.find_argument(tag);
    return a != nullptr ? a->text : std::string();
}

// The binary search is right for a list in id order; the scan after it finds the element when the
// list is out of order, at the cost of a full pass for ids that do not exist. The pointer leads
// into the vector and does not outlive a change that moves its elements.
template <typename T>
T* by_id(std::vector<T>& list, std::uint32_t id) {
    const auto it =
        std::lower_bound(list.begin(), list.end(), id, [](const T& e, std::uint32_t v) { return e.id < v; });
    if (it != list.end() && it->id == id) return &*it;
    for (T& e : list) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

}  // namespace

// Names a container by type and place rather than by object id: type 12 in cell 3,4 on level 0 is
// "12:3,4,0". Marking and testing must both build the key here, or an emptied chest would count as
// full.
std::string container_key(std::uint32_t type, std::int32_t x, std::int32_t y, std::int32_t level) {
    return std::to_string(type) + ":" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(level);
}

bool is_money_item_type(std::uint32_t type) { return type >= 5132 && type <= 5135; }

// Registers this object for both roles that set_interaction takes, and its triggers as the door
// hook of the cell grid. The grid then holds a pointer into this object, which the destructor has
// to take back.
Interaction::Interaction(game::GameSession& s) : session(s) {
    session.set_interaction(this, this);
    session.cell_grid.door_hook = &triggers;
}

// Each hook is taken back only while it still points here, so that another Interaction registered
// in the meantime is not cut off.
Interaction::~Interaction() {
    if (session.interaction == this) session.set_interaction(nullptr, nullptr);
    if (session.cell_grid.door_hook == &triggers) session.cell_grid.door_hook = nullptr;
}

// --- ScriptHooks ---

script::ScriptMemory* Interaction::script_memory() const {
    return session.script_host ? &session.script_host->memory() : nullptr;
}

// Asks the script memory to pay for something a script wants stored; without a script host nothing
// is counted and the answer is yes. Callers ask before they store, so a refusal leaves their
// tables as they were.
bool Interaction::keep(std::uint64_t bytes, const char* what, const std::string& name) const {
    script::ScriptMemory* memory = script_memory();
    return memory == nullptr || memory->take(bytes, what, name);
}

// Adds up what the stored names and texts cost, by the same measures with which the commands ask
// for them. A change to a charge, such as the doubled name in SetRgnDialog, has to be made here
// too, or the two counts drift apart.
std::uint64_t Interaction::kept_bytes() const {
    std::uint64_t bytes = triggers.kept_bytes();
    for (const QuestEntry& e : quest_log.entries) {
        // The compass target is kept with its key.
        bytes += script::kept_bytes(e.title.size() + 2 * e.target_name.size());
        for (const std::string& line : e.lines) bytes += script::kept_bytes(line.size());
    }
    for (const auto& [name, picture] : icons) bytes += script::kept_bytes(name.size());
    for (const auto& [type, name] : region_dialogs) bytes += script::kept_bytes(2 * name.size());
    return bytes;
}

// A refusal is logged once for each value of what, so that a script in a loop does not flood the
// log. Callers that already know that a table is full call it just for this line.
bool Interaction::has_room(std::size_t size, std::size_t limit, const char* what) {
    if (size < limit) return true;
    if (refusals_logged.insert(what).second) log_line("Skript: mehr als %zu %s, weitere verworfen", limit, what);
    return false;
}

// Without append the earlier lines are thrown away, so a function can start its text over. Outside
// of start_dialog the call does nothing, because no dialog is being composed.
void Interaction::dialog_text(const std::string& text, bool append, const script::CallContext&) {
    if (!composing) return;
    if (!append) composing_dialog.lines.clear();
    if (has_room(composing_dialog.lines.size(), dialog_line_limit, "Zeilen eines Dialogs")) {
        composing_dialog.lines.push_back(text);
    }
}

// Captions of at most one byte are dropped, and so is what comes after the fifth button.
void Interaction::dialog_button(const std::string& caption, const std::string& function, const script::CallContext&) {
    if (!composing || caption.size() <= 1 || composing_dialog.buttons.size() >= 5) return;
    composing_dialog.buttons.push_back({caption, function});
}

std::vector<std::string> Interaction::dialog_queue() const {
    std::vector<std::string> names;
    for (const script::OwedCall& call :
         session.quest_runtime->owed_calls().waiting(script::owed_mask(script::OwedKind::popup)))
        names.push_back(call.name);
    return names;
}

std::vector<std::int32_t> Interaction::talk_requests() const {
    std::vector<std::int32_t> ids;
    for (const script::OwedCall& call :
         session.quest_runtime->owed_calls().waiting(script::owed_mask(script::OwedKind::talk)))
        ids.push_back(call.id);
    return ids;
}

// Starts nothing itself: the name waits as an owed popup until dialog_steps finds no dialog shown.
// A function that opens a dialog while another is being composed therefore does not disturb it.
void Interaction::queue_dialog(const std::string& name, const script::CallContext&) {
    if (!name.empty())
        owe(script::OwedCall{script::OwedKind::popup, 0, 0, name}, dialog_wait_limit, "wartende Dialoge");
}

void Interaction::close_dialog(const script::CallContext&) {
    if (composing) composing_dialog.closed = true;
}

void Interaction::dialog_sound(const std::string& name, const script::CallContext&) {
    if (composing && has_room(composing_dialog.sounds.size(), dialog_line_limit, "Klänge eines Dialogs")) {
        composing_dialog.sounds.push_back(name);
    }
}

// The cost is asked for first and covers the entry too when the quest is new. On a refusal neither
// the text nor the entry is made.
void Interaction::quest_text(std::int32_t quest, std::int32_t kind, const std::string& text) {
    // A quest met for the first time costs its entry as well.
    const std::uint64_t entry = quest_log.find(quest) == nullptr ? script::kept_bytes(0) : 0;
    if (!keep(entry + script::kept_bytes(text.size()), "QuestBook", text)) return;
    quest_log.set_text(quest, kind, text);
}

void Interaction::quest_state(std::int32_t quest, std::int32_t state) { quest_log.set_state(quest, state); }

// Gives 1 or 0 for a condition it can judge and -1 for a tag it does not know. For 0x52 what
// follows the last slash or backslash is compared with the key of the hero's class, ignoring case,
// so a text like "a/b\name" is tested as "name".
std::int32_t Interaction::test_condition(const script::ScriptArgument& condition, const script::CallContext&) {
    if (condition.tag == 0x40) return 0;
    if (condition.tag != 0x52) return -1;
    std::string name = condition.text;
    const std::size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    return game::lower_cased(name) == game::lower_cased(game::hero_class_key(session.options.start.hero_class)) ? 1 : 0;
}

// --- Dialogs ---

void Interaction::run_function(int index, std::int32_t owner) {
    session.quest_runtime->call_function(index, script::CallContext{-1, -1, owner, 0});
}

bool Interaction::frame_has_room() const { return !session.quest_runtime || session.quest_runtime->frame_has_room(); }

// Puts a call on the waiting list of the quest runtime; without a runtime the call is dropped.
// When add refuses, has_room gets the limit as the size, which makes it fail and write its log
// line.
void Interaction::owe(const script::OwedCall& call, std::size_t limit, const char* what) {
    if (!session.quest_runtime) return;
    if (!session.quest_runtime->owed_calls().add(call, limit)) has_room(limit, limit, what);
}

void Interaction::serve_owed(std::uint32_t kinds) {
    if (session.quest_runtime) {
        session.quest_runtime->serve_owed(kinds, [this](const script::OwedCall& call) { return run_owed(call); });
    }
}

// Runs one waiting call and says whether it is settled. A call whose chest or creature is gone, or
// whose creature is dead, counts as done, since waiting would not bring it back; wait is for
// dialogs that cannot start yet and for kinds not handled here.
script::Served Interaction::run_owed(const script::OwedCall& call) {
    switch (call.kind) {
        case script::OwedKind::area:
            run_function(call.id, 0);
            return script::Served::done;
        case script::OwedKind::button:
            run_function(call.id, call.owner);
            return script::Served::done;
        case script::OwedKind::chest:
            if (WorldObject* o = find_object(static_cast<std::uint32_t>(call.id))) open_chest(*o);
            return script::Served::done;
        case script::OwedKind::popup:
            // A dialog on screen holds back the next one, and the count limits how many start in
            // one frame, even when a dialog's function shows no lines and leaves the screen free.
            // dialog_steps sets the count back to 0.
            if (shown_dialog.shown || dialogs_started >= dialog_starts_per_frame) return script::Served::wait;
            ++dialogs_started;
            start_dialog(0, call.name);
            return script::Served::done;
        case script::OwedKind::talk: {
            // Talks wait behind the dialogs that scripts opened.
            if (shown_dialog.shown || dialogs_started >= dialog_starts_per_frame ||
                session.quest_runtime->owed_calls().count(script::OwedKind::popup) != 0) {
                return script::Served::wait;
            }
            CreatureRecord* c = find_creature(static_cast<std::uint32_t>(call.id));
            if (c == nullptr || c->dead) return script::Served::done;
            const bool walking = walk_towards(c->x, c->y, c->level);
            // The test of walking comes first: walk_towards is false without a hero, and the
            // position read after it needs one. When no walk can be started, the talk happens from
            // where the hero stands, whatever the distance.
            if (!walking || distance(c->x, c->y, session.hero_motion->x, session.hero_motion->y) <= 150.0) {
                // A talk whose dialog asks for the same talk again counts against the same limit.
                ++dialogs_started;
                talk_now(call.id);
            } else {
                pending = PendingRequest{1, call.id, true};
            }
            return script::Served::done;
        }
        default:
            return script::Served::wait;
    }
}

const DialogTableEntry* Interaction::dialog_table_entry(const std::string& name) {
    const script::QuestRuntime* runtime = session.quest_runtime.get();
    return runtime != nullptr ? dialog_table_entry_at(runtime->find_dialog_entry(name)) : nullptr;
}

const DialogTableEntry* Interaction::dialog_table_entry(const script::NameKey& key) {
    const script::QuestRuntime* runtime = session.quest_runtime.get();
    return runtime != nullptr ? dialog_table_entry_at(runtime->find_dialog_entry(key)) : nullptr;
}

// The result points to the member dialog_found, which the next lookup overwrites, so callers must
// take what they need before another lookup can happen. A stored record that is too short gives a
// blank entry, not null: the name is known, its data are not.
const DialogTableEntry* Interaction::dialog_table_entry_at(int found) {
    if (found < 0) return nullptr;
    const script::QuestRuntime* runtime = session.quest_runtime.get();
    const std::vector<std::uint8_t>& raw = runtime->dialog_entries()[static_cast<std::size_t>(found)];
    dialog_found = DialogTableEntry{};
    if (raw.size() >= script::dialog_entry_size) {
        const script::DialogEntry d = script::read_dialog_entry(ByteView(raw.data(), raw.size()));
        dialog_found = DialogTableEntry{d.name, d.function, d.picture};
    }
    return &dialog_found;
}

// Looks for the function as "Dialog:" plus the name, then as the name alone, then through the
// dialog table; an index of 0 or less counts as not found. The function is then run to collect the
// lines, and false can mean that it ran but gave none.
bool Interaction::start_dialog(std::int32_t owner, const std::string& name) {
    if (!session.script_tree || !session.quest_runtime) return false;
    const auto& tables = session.script_tree->tables;
    int index = tables.find_function("Dialog:" + name);
    if (index <= 0) index = tables.find_function(name);
    const DialogTableEntry* entry = dialog_table_entry(name);
    if (index <= 0 && entry != nullptr) index = entry->function;
    if (index <= 0) {
        log_line("Dialog %s: keine Funktion", shown_name(name).c_str());
        return false;
    }
    // The dialog is built apart from shown_dialog, so a function that yields no lines leaves the
    // shown state untouched.
    composing_dialog = DialogState{};
    composing_dialog.owner = owner;
    composing_dialog.name = name;
    // Copied before the function runs, because lookups during the run may overwrite what entry
    // points to.
    if (entry != nullptr) composing_dialog.picture = entry->picture;
    if (owner != 0) {
        if (const CreatureRecord* c = find_creature(static_cast<std::uint32_t>(owner)); c != nullptr && !c->dead) {
            composing_dialog.speaker = c->name;
            composing_dialog.speaker_type = c->type;
        }
    }
    // The hooks for text, buttons, sounds and closing take effect only between these two
    // assignments, so a function run for any other reason cannot write into a dialog.
    composing = true;
    run_function(index, owner);
    composing = false;
    if (composing_dialog.lines.empty()) return false;
    shown_dialog = composing_dialog;
    shown_dialog.shown = true;
    shown_dialog.serial = ++dialogs_shown;
    return true;
}

// Starts a creature's dialog at once without looking at the distance, which callers check. When
// the frame has no room the talk is owed and false is returned; run_owed then goes through the
// approach again, as the creature may have moved by that time.
bool Interaction::talk_now(std::int32_t id) {
    if (shown_dialog.shown) return false;
    CreatureRecord* c = find_creature(static_cast<std::uint32_t>(id));
    if (c == nullptr || c->dead) return false;
    const std::string name = dialog_name_of(*c);
    if (name.empty()) return false;
    if (!frame_has_room()) {
        owe(script::OwedCall{script::OwedKind::talk, id, 0, {}}, dialog_wait_limit, "wartende Gespräche");
        return false;
    }
    if (session.hero_motion) {
        const double dx = session.hero_motion->x - c->x;
        const double dy = session.hero_motion->y - c->y;
        const double d = std::hypot(dx, dy);
        // Turns the creature to the hero with a vector of length 1: 30 and 40 units apart give 0.6
        // and 0.8. When both stand on the same point there is no direction, and dividing by d
        // would fail, so the old facing stays.
        if (d > 0.000001) {
            c->facing_x = dx / d;
            c->facing_y = dy / d;
        }
    }
    return start_dialog(id, name);
}

// A dialog without buttons closes on any index. With buttons, just 0 to 3 are accepted and an
// index outside the list changes nothing.
void Interaction::press_button(std::int32_t index) {
    if (!shown_dialog.shown) return;
    if (shown_dialog.buttons.empty()) {
        shown_dialog.shown = false;
        return;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= shown_dialog.buttons.size() || index > 3) return;
    // Button and function are read out before the dialog is hidden. It closes whether the function
    // runs now, waits or is missing.
    const DialogButton button = shown_dialog.buttons[static_cast<std::size_t>(index)];
    shown_dialog.shown = false;
    const int f = session.script_tree->tables.find_function(button.function);
    if (f > 0 && !frame_has_room()) {
        // The owed call carries function index and owner itself, since another dialog may have
        // replaced this one by the time it runs.
        owe(script::OwedCall{script::OwedKind::button, f, shown_dialog.owner, {}}, owed_wait_limit,
            "wartende Dialogknöpfe");
    } else if (f > 0) {
        run_function(f, shown_dialog.owner);
    } else {
        log_line("Dialogknopf: Funktion %s fehlt", shown_name(button.function).c_str());
    }
}

void Interaction::close_if_no_buttons() {
    if (shown_dialog.shown && shown_dialog.buttons.empty()) shown_dialog.shown = false;
}

namespace {

// The text id a key names: 0x and a hex number, res: and a name or number, or a name.
std::uint32_t key_id(const std::string& key) {
    // "0x1F" is the id 31 itself. "res:12" goes through number_text_key, while "res:12a" is not
    // all digits and goes through text_key as a name, as does a key without a prefix.
    if (starts_with_folded(key, "0x")) return static_cast<std::uint32_t>(std::strtoul(key.c_str() + 2, nullptr, 16));
    if (starts_with_folded(key, "res:")) {
        const std::string rest = key.substr(4);
        const bool digits =
            !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
        return digits ? number_text_key(static_cast<std::uint32_t>(std::strtoul(rest.c_str(), nullptr, 10)))
                      : text_key(rest);
    }
    return text_key(key);
}

}  // namespace

std::string Interaction::text_of(const std::string& key) const {
    if (key.empty() || !running() || !session.game_data) return {};
    return session.game_data->texts.text(key_id(key));
}

// Without a key, a running session or game data the result points to an empty string rather than
// being null, so that callers can test it with empty().
std::shared_ptr<const std::string> Interaction::shared_text_of(const std::string& key) const {
    if (key.empty() || !running() || !session.game_data) return std::make_shared<const std::string>();
    return session.game_data->texts.shared_text(key_id(key));
}

std::size_t Interaction::unconverted_bytes_of(const std::string& key) const {
    if (key.empty() || !running() || !session.game_data) return 0;
    return session.game_data->texts.unconverted_bytes(key_id(key));
}

std::vector<TextRun> Interaction::text_runs(const std::string& key) const { return markup_runs(text_of(key)); }

namespace {

// Whether text[from, to) begins with (or, whole, equals) word, ignoring the case of ASCII letters.
bool tag_matches(const std::string& text, std::size_t from, std::size_t to, std::string_view word, bool whole) {
    // word has to be in lower case, as only the letters of text are folded. The length test comes
    // before the loop and keeps it inside the tag.
    const std::size_t length = to - from;
    if (whole ? length != word.size() : length < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = text[from + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[k]) return false;
    }
    return true;
}

}  // namespace

// Yields at least one run, even for an empty text, because the reader hands out its last run
// whatever it holds.
std::vector<TextRun> Interaction::markup_runs(const std::string& text) {
    std::vector<TextRun> runs;
    MarkupReader reader(text);
    TextRun run;
    while (reader.next(run)) runs.push_back(std::move(run));
    return runs;
}

// Collects text in now_ and hands it out when a colour tag begins the next run or the text ends:
// "a<color=ff0000>b" gives "a" and then "b" with colour 0xff0000. The state kept between calls
// lets a caller read run by run without building the whole list. After the last run it returns
// false.
bool Interaction::MarkupReader::next(TextRun& run) {
    if (ended_) return false;
    const std::string& text = *text_;
    // Once there is no '>' left, no later '<' opens a tag either, so the text is searched through
    // at most once.
    while (pos_ < text.size()) {
        const std::size_t i = pos_;
        const char c = text[i];
        if (c == '<' && close_ != std::string::npos) {
            // close_ remembers the next '>' and is searched for again only once the reader has
            // passed it. Many '<' before one distant '>' thus cost a single search.
            if (close_ <= i) close_ = text.find('>', i + 1);
            if (close_ != std::string::npos) {
                const std::size_t from = i + 1;
                pos_ = close_ + 1;
                if (tag_matches(text, from, close_, "n", true) || tag_matches(text, from, close_, "br", true)) {
                    now_.text += '\n';
                } else if (tag_matches(text, from, close_, "colorw=", false)) {
                    // This tag is not acted on but stays in the text as written, with its
                    // brackets.
                    now_.text.append(text, i, close_ - i + 1);
                } else if (tag_matches(text, from, close_, "color=", false)) {
                    std::uint32_t colour = 0;
                    // Takes up to eight hex digits and stops at the first other character, so
                    // "ff8" gives 0xff8 and a tag with no digit gives 0.
                    for (std::size_t k = from + 6, n = 0; k < close_ && n < 8; ++k, ++n) {
                        char h = text[k];
                        if (h >= 'A' && h <= 'Z') h = static_cast<char>(h - 'A' + 'a');
                        const int v = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
                        if (v < 0) break;
                        colour = colour << 4 | static_cast<std::uint32_t>(v);
                    }
                    // Tags with no text between them make one run: the colour that holds after them
                    // is the last one other than 0, as it would be over their empty runs.
                    if (!first_ && now_.text.empty()) {
                        if (colour != 0) now_.colour = colour;
                    } else {
                        // While first_ holds, an empty run is handed out too, so a text that
                        // begins with a colour tag yields an empty run before the coloured one.
                        run = std::move(now_);
                        now_ = TextRun{{}, colour};
                        first_ = false;
                        return true;
                    }
                }
                // pos_ is already past the '>', so a tag that none of the branches knows vanishes
                // from the text.
                continue;
            }
        }
        // Dropped so that a line end of "\r\n" comes out as a single '\n'.
        if (c == '\r') {
            ++pos_;
            continue;
        }
        // The ordinary characters up to the next '<' or '\r' go in at once: a long text of plain
        // words is copied, not grown a character at a time.
        std::size_t end = i + 1;
        while (end < text.size() && text[end] != '<' && text[end] != '\r') ++end;
        // The character at i goes in unchecked. It can be a '<' with no '>' after it, which then
        // stands as plain text, and taking it makes sure that the loop moves on.
        now_.text.append(text, i, end - i);
        pos_ = end;
    }
    ended_ = true;
    run = std::move(now_);
    return true;
}

// These are the two characters that MarkupReader treats specially; a text with neither comes out
// as one unchanged run, so a caller can do without the reader. A new special character there must
// be added here.
bool Interaction::plain_as_it_stands(const std::string& text) {
    return text.find('<') == std::string::npos && text.find('\r') == std::string::npos;
}

std::string Interaction::plain_text(const std::string& key) const {
    std::string out;
    for (const TextRun& r : text_runs(key)) out += r.text;
    return out;
}

// A name without the "res:" prefix is shown as it is. One with it is looked up, and if the table
// has no text for it, the text under the creature's type number is tried; a negative type has
// none, and the name then stays empty.
std::string Interaction::display_name(const CreatureRecord& creature) const {
    if (!starts_with_folded(creature.name, "res:")) return creature.name;
    std::string name = text_of(creature.name);
    if (name.empty() && running() && session.game_data && creature.type >= 0) {
        name = session.game_data->texts.text(number_text_key(static_cast<std::uint32_t>(creature.type)));
    }
    return name;
}

// Follows the same rules as the function above but works on shared strings instead of building a
// new one. The two must be changed together, or the same creature would show different names.
const std::shared_ptr<const std::string>& Interaction::display_name(const CreatureRecord& creature,
                                                                    HeldText& held) const {
    if (!starts_with_folded(creature.name, "res:")) return held.copy(creature.name);
    std::shared_ptr<const std::string> name = shared_text_of(creature.name);
    if (name->empty() && running() && session.game_data && creature.type >= 0) {
        name = session.game_data->texts.shared_text(number_text_key(static_cast<std::uint32_t>(creature.type)));
    }
    return held.join({std::move(name)});
}

// The creature's own dialog goes before the one set for its type, and the second is for creatures
// that are not hostile. The result refers to the stored name or to a fixed empty one, so it must
// not be kept across a change of the creature or of region_dialogs.
const game::KeyedName& Interaction::dialog_name_of(const CreatureRecord& creature) {
    static const game::KeyedName none;
    if (!creature.dialog_function.empty()) return creature.dialog_function;
    if (region_dialogs.empty() || creature.hostile || !session.creature_types) return none;
    const auto it = region_dialogs.find(creature.type);
    if (it == region_dialogs.end()) return none;
    const std::uint8_t cls = session.creature_types->info(static_cast<std::uint32_t>(creature.type)).creature_class;
    const bool class_talks = cls == 3 || cls == 7 || cls == 8 || cls == 12 || cls == 14 || cls == 15;
    // Bit 0x40000 is part of the first mask too, but the second test refuses it, so some other bit
    // of the mask has to be set.
    if (class_talks && (creature.behaviour & 0x1006DCF8u) != 0 && (creature.behaviour & 0x40000u) == 0) {
        return it->second;
    }
    return none;
}

std::int32_t Interaction::dialog_picture(const CreatureRecord& creature) {
    // Asked for every creature in view every frame: the name is neither copied nor lower-cased.
    const game::KeyedName& name = dialog_name_of(creature);
    // -1 stands for no picture: either there is no dialog, or the number is one of the three left
    // out below. A dialog known to neither icons nor the dialog table gives 0.
    if (name.empty()) return -1;
    std::int32_t picture = 0;
    // A picture set by script goes before the one in the dialog table. icons is filled under
    // lower-cased names, so the bytes of the key must have that same form for the search to hit.
    const auto it = icons.find(name.key().bytes());
    if (it != icons.end()) {
        picture = it->second;
    } else if (const DialogTableEntry* e = dialog_table_entry(name.key())) {
        picture = e->picture;
    }
    return picture == 8 || picture == 13 || picture == 126 ? -1 : picture;
}

// A known name can be given a new number even when the table is full; false means an empty name or
// no room for a new one.
bool Interaction::set_dialog_picture(const std::string& name, std::int32_t number) {
    if (name.empty()) return false;
    std::string key = game::lower_cased(name);
    const auto it = icons.find(key);
    if (it != icons.end()) {
        it->second = number;
        return true;
    }
    if (icons.size() >= name_table_limit) return false;
    icons.emplace(std::move(key), number);
    return true;
}

// Closes a dialog whose speaker is dead, gone or more than 1500 units from the hero, then starts
// waiting ones. Closing comes first so that the next dialog can start in the same frame. A dialog
// without an owner is not bound to any distance.
void Interaction::dialog_steps() {
    if (shown_dialog.shown && shown_dialog.owner != 0) {
        const CreatureRecord* c = find_creature(static_cast<std::uint32_t>(shown_dialog.owner));
        if (c == nullptr || c->dead ||
            (session.hero_motion && distance(c->x, c->y, session.hero_motion->x, session.hero_motion->y) > 1500.0)) {
            shown_dialog.shown = false;
        }
    }
    dialogs_started = 0;
    serve_owed(script::owed_mask(script::OwedKind::popup) | script::owed_mask(script::OwedKind::talk));
}

// --- World use ---

CreatureRecord* Interaction::find_creature(std::uint32_t id) { return by_id(session.population.creatures, id); }

// Picked-up objects stay in the list with removed set; treating them as missing here spares the
// callers the test.
WorldObject* Interaction::find_object(std::uint32_t id) {
    WorldObject* o = by_id(session.population.objects, id);
    return o != nullptr && !o->removed ? o : nullptr;
}

// The index holds positions in ground_items, so it has to follow every change of that vector. The
// size test keeps a position that is out of range from being read.
const GroundItem* Interaction::find_ground_item(std::uint32_t id) const {
    const auto it = ground_item_index.find(id);
    return it != ground_item_index.end() && it->second < ground_items.size() ? &ground_items[it->second] : nullptr;
}

// Money and other counted items show the amount first, such as "250 Gold" when the table has no
// text for the type. Without an amount the label is the name alone.
std::string Interaction::ground_item_label(const LootItem& item) const {
    if (!running() || !session.game_data) return {};
    const std::string key = std::to_string(item.type_id);
    const std::string name = session.game_data->texts.text(text_key(key));
    if (item.amount <= 0) {
        // An item shown by its name alone would get an empty label: say once that the text is missing.
        if (name.empty()) report_missing_text(key);
        return name;
    }
    return std::to_string(item.amount) + (name.empty() ? std::string(" Gold") : " " + name);
}

std::string Interaction::object_label(const WorldObject& object) const {
    if (!running() || !session.game_data) return {};
    // The ground item is asked for first, because its label can carry an amount that the object's
    // type does not tell.
    if (const GroundItem* g = find_ground_item(object.id); g != nullptr) return ground_item_label(g->item);
    return session.game_data->texts.text(number_text_key(object.type));
}

// Gives the same label as the function above, but puts the table's shared string into held and
// makes a new string just for the amount. Both versions must keep the same wording.
const std::shared_ptr<const std::string>& Interaction::ground_item_label(const LootItem& item, HeldText& held) const {
    if (!running() || !session.game_data) return held.join({});
    const std::string key = std::to_string(item.type_id);
    std::shared_ptr<const std::string> name = session.game_data->texts.shared_text(text_key(key));
    if (item.amount <= 0) {
        if (name->empty()) report_missing_text(key);
        return held.join({std::move(name)});
    }
    if (name->empty()) return held.join({std::make_shared<const std::string>(std::to_string(item.amount) + " Gold")});
    return held.join({std::make_shared<const std::string>(std::to_string(item.amount) + " "), std::move(name)});
}

const std::shared_ptr<const std::string>& Interaction::object_label(const WorldObject& object, HeldText& held) const {
    if (!running() || !session.game_data) return held.join({});
    if (const GroundItem* g = find_ground_item(object.id); g != nullptr) return ground_item_label(g->item, held);
    return held.join({session.game_data->texts.shared_text(number_text_key(object.type))});
}

// Needed after an erase, since the items behind the erased one move down by one place and their
// stored positions would be off.
void Interaction::rebuild_ground_index() {
    ground_item_index.clear();
    for (std::size_t i = 0; i < ground_items.size(); ++i) ground_item_index[ground_items[i].object_id] = i;
}

bool Interaction::is_container_emptied(const WorldObject& o) const {
    return emptied_containers.count(container_key(o.type, o.cell_x, o.cell_y, o.level)) != 0;
}

// True when the key is in the set afterwards, whether new or not; false only when the set is full.
bool Interaction::mark_container_emptied(const std::string& key) {
    if (emptied_containers.count(key) != 0) return true;
    if (emptied_containers.size() >= emptied_container_limit) return false;
    emptied_containers.insert(key);
    return true;
}

// The target is noted even if the walk cannot start, and its count of renewals goes back to 0.
// renew_walk later reads both, so walks that a pending request depends on must start here.
bool Interaction::walk_towards(double x, double y, std::int32_t level) {
    walk_target = WalkTarget{x, y, level, 0};
    return session.hero_motion && session.hero_motion->walk_to(x, y, level, 2);
}

// Sends the hero to the noted target again when the last walk had its goal moved, at most 12
// times, so that an unreachable target does not keep the hero going for ever. It calls the hero's
// walk_to directly, because walk_towards would reset the count.
bool Interaction::renew_walk() {
    if (!session.hero_motion || !session.hero_motion->last_result.goal_moved || walk_target.renewals >= 12) {
        return false;
    }
    ++walk_target.renewals;
    return session.hero_motion->walk_to(walk_target.x, walk_target.y, walk_target.level, 2);
}

// Cancels what the hero was on the way to do. A target cell with a stair link is exchanged for the
// cell at the other end of the link, so the hero is sent to the far side.
bool Interaction::walk_to(std::int32_t x, std::int32_t y, std::int32_t level, bool has_point, double px, double py,
                          std::uint8_t mode) {
    if (shown_dialog.shown || !session.hero_motion) return false;
    pending = PendingRequest{};
    if (running() && session.game_data) {
        const auto find_stair = [&](std::int32_t lv) -> const StairLink* {
            // Packs a cell into one number: x in bits 0 to 12, y in 13 to 25, the level above.
            // Level 1, x 5, y 3 is 67108864 + 24576 + 5 = 67133445. Levels below 0 look up level
            // 0.
            const std::uint32_t key = static_cast<std::uint32_t>(std::max(lv, 0)) << 26 |
                                      static_cast<std::uint32_t>(y & 0x1FFF) << 13 |
                                      static_cast<std::uint32_t>(x & 0x1FFF);
            for (const StairLink& s : session.game_data->stairs) {
                if (s.from == key) return &s;
            }
            return nullptr;
        };
        const StairLink* s = find_stair(level);
        if (s == nullptr && level < 1) s = find_stair(0);
        if (s != nullptr) {
            // Takes the key apart in the same layout. The exact point is given up, since it lies
            // in the cell that was replaced.
            x = static_cast<std::int32_t>(s->to & 0x1FFF);
            y = static_cast<std::int32_t>((s->to >> 13) & 0x1FFF);
            level = static_cast<std::int32_t>(s->to >> 26);
            has_point = false;
        }
    }
    const double tx = has_point ? px : centre_of(x);
    const double ty = has_point ? py : centre_of(y);
    return session.hero_motion->walk_to(tx, ty, level, mode);
}

// Within 150 units the hero stops and the talk starts; farther off the hero walks there and a
// request of kind 1 waits for handle_pending. True then means just that the walk has begun.
bool Interaction::talk_to(std::int32_t id) {
    if (shown_dialog.shown || !session.hero_motion) return false;
    CreatureRecord* c = find_creature(static_cast<std::uint32_t>(id));
    if (c == nullptr || c->dead || dialog_name_of(*c).empty()) return false;
    pending = PendingRequest{};
    if (distance(c->x, c->y, session.hero_motion->x, session.hero_motion->y) <= 150.0) {
        session.hero_motion->stop();
        return talk_now(id);
    }
    if (!walk_towards(c->x, c->y, c->level)) return false;
    pending = PendingRequest{1, id};
    return true;
}

// Items on the ground come first because they need no creature types. Of the others, kind 4 can be
// used until it is emptied, and kind 10 when it has a trigger.
bool Interaction::can_use(const WorldObject& o) const {
    if (o.removed || !running()) return false;
    if (find_ground_item(o.id) != nullptr) return true;
    if (!session.creature_types) return false;
    const std::uint8_t kind = session.creature_types->info(o.type).kind;
    if (kind == 4) return !is_container_emptied(o);
    if (kind == 10) return !o.trigger.empty();
    return false;
}

// Acts at once or starts a walk, with a reach that depends on the object: 80 units for an item on
// the ground, 150 for kind 10 and 100 for the rest. The old pending request is dropped only after
// the object has proved usable.
bool Interaction::use_object(std::int32_t id) {
    if (shown_dialog.shown || !running() || !session.hero_motion) return false;
    WorldObject* o = find_object(static_cast<std::uint32_t>(id));
    if (o == nullptr || !can_use(*o)) return false;
    pending = PendingRequest{};
    const double tx = o->exact ? o->exact_x : centre_of(o->cell_x);
    const double ty = o->exact ? o->exact_y : centre_of(o->cell_y);
    game::HeroMotion& hero = *session.hero_motion;
    if (find_ground_item(o->id) != nullptr) {
        if (distance(tx, ty, hero.x, hero.y) <= 80.0) return pick_up(id);
        if (!walk_towards(tx, ty, o->level)) return false;
        pending = PendingRequest{3, id};
        return true;
    }
    // creature_types can be read without a test: can_use has refused objects that are not ground
    // items when it is missing.
    const std::uint8_t kind = session.creature_types->info(o->type).kind;
    if (kind == 10) {
        double sx = 0.0, sy = 0.0;
        std::int32_t sl = 0;
        // stand_spot runs only when the hero is too far away, and fills sx, sy and sl. When it
        // finds no free cell, the trigger is switched from where the hero stands.
        if (distance(centre_of(o->cell_x), centre_of(o->cell_y), hero.x, hero.y) <= 150.0 ||
            !stand_spot(*o, sx, sy, sl)) {
            hero.stop();
            return toggle_trigger_object(*o);
        }
        if (!walk_towards(sx, sy, sl)) return false;
        pending = PendingRequest{2, id};
        return true;
    }
    if (distance(tx, ty, hero.x, hero.y) <= 100.0) {
        hero.stop();
        return use_now(id);
    }
    if (!walk_towards(centre_of(o->cell_x), centre_of(o->cell_y), o->level)) return false;
    pending = PendingRequest{2, id};
    return true;
}

// Finds the nearest cell beside a trigger object where the hero could stand, trying the four
// neighbours of each trigger cell on the hero's own level. Nearest is meant in a straight line;
// whether a path leads there is not looked at. x and y are written only when a cell is found.
bool Interaction::stand_spot(const WorldObject& o, double& x, double& y, std::int32_t& level) {
    const Trigger* own = o.trigger.empty() ? nullptr : triggers.find(o.trigger.key());
    std::vector<TriggerCell> cells;
    if (own != nullptr && !own->cells.empty()) cells = own->cells;
    if (cells.empty()) cells.push_back({o.cell_x, o.cell_y, o.level});
    const game::HeroMotion& hero = *session.hero_motion;
    bool found = false;
    double best = 0.0;
    static constexpr std::int32_t dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const TriggerCell& c : cells) {
        for (const auto& d : dirs) {
            const std::int32_t nx = c.x + d[0];
            const std::int32_t ny = c.y + d[1];
            const Trigger* there = triggers.trigger_at(nx, ny, hero.level);
            // Skips the trigger's own cells: for a door over (4,7) and (5,7), the neighbour (5,7)
            // of the first cell is still the door.
            if (own != nullptr && there == own) continue;
            if (!session.cell_grid.is_walkable(nx, ny, hero.level)) continue;
            const double dist = distance(centre_of(nx), centre_of(ny), hero.x, hero.y);
            if (!found || dist < best) {
                found = true;
                best = dist;
                x = centre_of(nx);
                y = centre_of(ny);
            }
        }
    }
    level = hero.level;
    return found;
}

// Looks the object up afresh, because it may have gone or been emptied while the hero was walking.
// Without creature types the kind is 0 and nothing but ground items can be used.
bool Interaction::use_now(std::int32_t id) {
    WorldObject* o = find_object(static_cast<std::uint32_t>(id));
    if (o == nullptr) return false;
    if (find_ground_item(o->id) != nullptr) return pick_up(id);
    const std::uint8_t kind = session.creature_types ? session.creature_types->info(o->type).kind : 0;
    if (kind == 4) return open_chest(*o);
    if (kind == 10) return toggle_trigger_object(*o);
    return false;
}

bool Interaction::toggle_trigger_object(WorldObject& o) {
    if (o.trigger.empty()) return false;
    const game::KeyedName& name = o.trigger;
    Trigger& t = triggers.trigger(name.key(), name.text());
    const bool was_open = (t.state & trigger_open) != 0;
    // The lock prevents opening only; a trigger that is both open and locked can still be closed.
    if (!was_open && (t.state & trigger_locked) != 0) {
        log_line("Tür %s ist gesperrt", shown_name(t.name).c_str());
        return false;
    }
    triggers.set_open(t, !was_open);
    // Objects that share the trigger, such as the two leaves of a door, move together: 170 for
    // opening, 171 for closing.
    for (WorldObject& other : session.population.objects) {
        if (other.removed || other.trigger != name) continue;
        other.motion = was_open ? 171 : 170;
        other.motion_start = game_time();
    }
    return true;
}

// Hands the item over before anything is removed, so an item that the sink refuses stays on the
// ground. Gold has no such answer and is taken in any case.
bool Interaction::pick_up(std::int32_t id) {
    const auto it = ground_item_index.find(static_cast<std::uint32_t>(id));
    if (it == ground_item_index.end() || it->second >= ground_items.size()) return false;
    const LootItem item = ground_items[it->second].item;
    if (item.amount > 0) {
        item_sink->receive_gold(item.amount);
    } else if (!item_sink->receive_item(item)) {
        return false;
    }
    if (WorldObject* o = find_object(static_cast<std::uint32_t>(id))) o->removed = true;
    ground_items.erase(ground_items.begin() + static_cast<std::ptrdiff_t>(it->second));
    rebuild_ground_index();
    return true;
}

// Puts an item into the world twice: as an object that can be seen and clicked, and as a
// GroundItem holding its values, joined by the object id. At the limit, or when add_object gives
// null, the item is lost and neither list changes.
void Interaction::place_ground_item(const LootItem& item, double x, double y, std::int32_t level,
                                    const std::array<float, 3>& toss) {
    if (!has_room(ground_items.size(), ground_item_limit, "Gegenstände am Boden")) return;
    WorldObject o;
    o.type = item.type_id;
    o.origin = ground_item_origin;
    o.cell_x = game::cell_of(x);
    o.cell_y = game::cell_of(y);
    o.level = level;
    // x and y hold the middle of the cell, while the real position goes into exact_x and exact_y,
    // which the walking and reach tests use when exact is set.
    o.x = centre_of(o.cell_x);
    o.y = centre_of(o.cell_y);
    o.exact = true;
    o.exact_x = x;
    o.exact_y = y;
    o.facing = session.creature_types ? session.creature_types->info(item.type_id).angle : 0.0;
    o.ground_item = true;
    // Copies the bytes of the floats without converting them, so whoever reads these fields has to
    // copy them back into floats the same way.
    std::memcpy(o.ground_data, &toss[0], 4);
    std::memcpy(o.ground_data + 4, &toss[1], 4);
    std::memcpy(&o.ground_tag, &toss[2], 4);
    const WorldObject* placed = session.population.add_object(std::move(o));
    if (placed == nullptr) return;
    ground_items.push_back(GroundItem{placed->id, item});
    ground_item_index[placed->id] = ground_items.size() - 1;
}

// Catches objects that should look open but have no motion yet, for instance after
// SetTriggerState, which changes a trigger without touching its objects. The start is set one
// second back, as if the opening had begun then.
void Interaction::mark_opened_objects() {
    if (!session.creature_types) return;
    for (WorldObject& o : session.population.objects) {
        if (o.removed || o.motion != 0) continue;
        const std::uint8_t kind = session.creature_types->info(o.type).kind;
        bool opened = false;
        if (kind == 4) opened = is_container_emptied(o);
        if (kind == 10 && !o.trigger.empty()) {
            const Trigger* t = triggers.find(o.trigger.key());
            opened = t != nullptr && (t->state & trigger_open) != 0;
        }
        if (opened) {
            o.motion = 170;
            o.motion_start = game_time() - 1000.0;
        }
    }
}

// Settles the request left by talk_to, use_object or run_owed once the hero is near enough. Kind 1
// is a talk, 2 a use and 3 an item to pick up. A request whose target has gone, or whose walk
// cannot be renewed, is dropped.
void Interaction::handle_pending() {
    if (pending.kind == 0 || !session.hero_motion) return;
    game::HeroMotion& hero = *session.hero_motion;
    const bool standing = hero.path.empty() || hero.walk_mode == game::walk_standing;
    if (pending.kind == 1) {
        CreatureRecord* c = find_creature(static_cast<std::uint32_t>(pending.id));
        if (c == nullptr || c->dead) {
            pending = PendingRequest{};
            return;
        }
        const double d = distance(c->x, c->y, hero.x, hero.y);
        // While walking the hero must come within 100 units, but one who has stopped may be 150
        // away, so that a path ending a little short still counts. Otherwise the walk is renewed
        // towards the noted target, not towards where the creature has moved since.
        if (d <= 100.0 || (standing && d <= 150.0)) {
            const std::int32_t id = pending.id;
            hero.stop();
            pending = PendingRequest{};
            talk_now(id);
        } else if (standing && !renew_walk()) {
            pending = PendingRequest{};
        }
        return;
    }
    WorldObject* o = find_object(static_cast<std::uint32_t>(pending.id));
    if (o == nullptr) {
        pending = PendingRequest{};
        return;
    }
    const double tx = o->exact ? o->exact_x : centre_of(o->cell_x);
    const double ty = o->exact ? o->exact_y : centre_of(o->cell_y);
    const double g = distance(tx, ty, hero.x, hero.y);
    const std::int32_t id = pending.id;
    // Picks the item up in passing, before the hero has come to a stop; using an object waits for
    // the end of the walk.
    if (pending.kind == 3 && g <= 80.0) {
        hero.stop();
        pending = PendingRequest{};
        use_now(id);
        return;
    }
    if (!standing) return;
    const double limit = pending.kind == 3 ? 150.0 : 300.0;
    // Both the exact point and the middle of the cell must be out of reach before the walk is
    // renewed. A chest 320 units away at its exact point but 290 at its cell is used, as the limit
    // is 300.
    if (g > limit && distance(centre_of(o->cell_x), centre_of(o->cell_y), hero.x, hero.y) > limit) {
        if (!renew_walk()) pending = PendingRequest{};
        return;
    }
    pending = PendingRequest{};
    use_now(id);
}

// One frame's work in a fixed order: functions of entered areas, other owed functions, the pending
// request, then dialogs. What the earlier steps cause, such as a queued dialog, can so take effect
// in the same frame.
void Interaction::update(double dt) {
    if (!running()) return;
    if (session.hero_motion) {
        // The list is taken out and emptied before any function runs, so each entered cell is
        // handled once.
        std::vector<game::CellPos> cells = std::move(session.hero_motion->entered_cells);
        session.hero_motion->entered_cells.clear();
        // The areas' functions are owed calls: they run now when the frame has room, else later.
        for (const game::CellPos& c : cells) {
            const TriggerArea* area = triggers.area_at(c.x, c.y, c.level);
            if (area == nullptr) continue;
            const std::string& name = area->name.text();
            const auto b = triggers.bindings.find(area->name.key());
            // Functions bound by TriggerId replace the one found by name; "OMO-1" plus the name is
            // tried only when the trigger has no bindings. The list is copied, so a function that
            // changes the bindings does not disturb the loop.
            std::vector<std::int32_t> functions;
            if (b != triggers.bindings.end()) {
                functions = b->second;
            } else if (const int f = session.script_tree->tables.find_function("OMO-1" + name); f > 0) {
                functions.push_back(f);
            }
            for (const std::int32_t f : functions) {
                owe(script::OwedCall{script::OwedKind::area, f, 0, {}}, owed_wait_limit, "wartende Auslöserfunktionen");
            }
            // Served cell by cell, so that areas which one cell's functions add or remove are
            // already changed when the next cell is looked up, provided the frame had room for
            // them.
            serve_owed(script::owed_mask(script::OwedKind::area));
        }
    }
    serve_owed(script::owed_mask(script::OwedKind::area) | script::owed_mask(script::OwedKind::button) |
               script::owed_mask(script::OwedKind::chest));
    handle_pending();
    dialog_steps();
    // Passes on the difference and not the total: with 100 seen and a total of 150 the sink
    // receives 50. gold_seen must then follow, or the same gold would be given again next frame.
    if (session.script_host && session.script_host->gold_total != gold_seen) {
        item_sink->receive_gold(game::saturating_sub(session.script_host->gold_total, gold_seen));
        gold_seen = session.script_host->gold_total;
    }
    while (!messages.empty() && messages.front().expires < game_time()) messages.pop_front();
    // Going through all objects is left to twice a second instead of every frame.
    mark_timer -= dt;
    if (mark_timer <= 0.0) {
        mark_timer = 0.5;
        mark_opened_objects();
    }
}

// Follows the last quest in sorted order with an id from 1 to 99. If that one's state is not 0
// there is no target, and earlier quests are not tried instead. A cell goes before a named
// creature, and x and y stay as they were when the result is false.
bool Interaction::compass_target(double& x, double& y) {
    const QuestEntry* last = nullptr;
    for (const QuestEntry* e : quest_log.sorted_entries()) {
        if (e->id >= 1 && e->id <= 99) last = e;
    }
    if (last == nullptr || last->state != 0) return false;
    if (last->target_is_cell) {
        x = centre_of(last->target_x);
        y = centre_of(last->target_y);
        return true;
    }
    if (last->target_name.empty()) return false;
    const CreatureRecord* c = session.population.creature_by_name(last->target_name.key());
    if (c == nullptr || c->dead) return false;
    x = c->x;
    y = c->y;
    return true;
}

// --- Engine commands ---

bool Interaction::game_command(const script::ScriptRecord& record, const script::CallContext& ctx) {
    const std::uint16_t op = record.opcode;
    // False tells the caller that the record was not carried out, be it for an unknown opcode or
    // for missing arguments. Some commands still return true when a limit or the script memory
    // refuses them.
    if (op < 2 || op > 132) return false;
    // Set before any command runs, so that the triggers have the memory at hand that stored names
    // and cells are charged to.
    triggers.memory = script_memory();
    switch (op) {
        case 2: {  // SetObjState
            const std::string stored = first_text(record, 0x01);
            // The name becomes its key once (an object's trigger has its key already), and the
            // trigger is found once, whatever the number of flags after it.
            const script::NameKey stored_key(stored);
            WorldObject* o = session.population.object_by_name(stored_key);
            // An object that has a trigger passes the command on to it; otherwise the name in the
            // record is taken as the trigger's own.
            const bool own = o != nullptr && !o->trigger.empty();
            const std::string& name = own ? o->trigger.text() : stored;
            const script::NameKey& key = own ? o->trigger.key() : stored_key;
            Trigger* t = nullptr;
            for (const script::ScriptArgument& a : record.arguments) {
                if (script::out_of_time()) break;
                const bool lock = a.tag == 0x06 || a.tag == 0x07;
                const bool open = a.tag == 0x0F || a.tag == 0x10;
                if (!lock && !open) continue;
                // The trigger is fetched only at the first flag, so a record without flags leaves
                // the triggers alone.
                if (t == nullptr) t = &triggers.trigger(key, name);
                if (lock) triggers.set_locked(*t, a.tag == 0x06);
                if (open && triggers.set_open(*t, a.tag == 0x0F) && o != nullptr) {
                    o->motion = a.tag == 0x0F ? 170 : 171;
                    o->motion_start = game_time();
                }
            }
            return true;
        }
        case 4: {  // SetBaseTrigger
            const std::string name = first_text(record, 0x01);
            const script::ScriptArgument* c1 = nullptr;
            const script::ScriptArgument* c2 = record.find_last_argument(0x0D);
            for (const script::ScriptArgument& a : record.arguments) {
                if (script::out_of_time()) return false;
                // The last argument of either tag wins as the first corner. Running out of time
                // returns before anything is added.
                if (a.tag == 0x04 || a.tag == 0x0C) c1 = &a;
            }
            if (c1 == nullptr || c1->count < 2) return false;
            // Without a second corner the area is the single cell of the first.
            if (c2 == nullptr || c2->count < 2) c2 = c1;
            // Memory is asked for by the number of pieces that the two corners span, before
            // add_area makes them. A refusal still returns true, with nothing added.
            if (!name.empty() &&
                keep(area_kept_bytes(name.size(), area_piece_count(c1->ints[0], c1->ints[1], c2->ints[0], c2->ints[1])),
                     "SetBaseTrigger", name)) {
                // The name is copied and made its key once; its pieces share both.
                const std::size_t added =
                    triggers.add_area(AreaName(name), c1->ints[0], c1->ints[1], c2->ints[0], c2->ints[1], c1->ints[2]);
                script::charge_steps(added * script::area_piece_work);
            }
            return true;
        }
        case 5: {  // DelBaseTrigger
            const std::string name = first_text(record, 0x01);
            if (name.empty()) return false;
            const script::ScriptArgument* p = record.find_argument(0x0C);
            if (p == nullptr) p = record.find_argument(0x04);
            // With a point of two coordinates the removal gets that point as well as the name, tag
            // 0x0C going before 0x04. The work is charged by the entries looked at, not by those
            // removed.
            const std::size_t looked_at = triggers.remove_areas(script::NameKey(name), p != nullptr && p->count >= 2,
                                                                p ? p->ints[0] : 0, p ? p->ints[1] : 0);
            script::charge_entries(looked_at);
            return true;
        }
        case 39: {  // TriggerId
            const std::string name = first_text(record, 0x01);
            const script::ScriptArgument* f = first_value(record, 0x0B);
            if (record.find_argument(0x01) == nullptr || f == nullptr) return false;
            const script::NameKey key(name);
            // The order of the tests keeps refusals clean: a new name needs room and memory before
            // bindings[key] creates its list, while a known name skips both. A function already in
            // the list is not added or charged a second time.
            if (!name.empty() && f->ints[0] > 0 &&
                (triggers.bindings.count(key) != 0 ||
                 (has_room(triggers.bindings.size(), trigger_limit, "Namen mit Auslöserfunktionen") &&
                  keep(script::kept_bytes(key.bytes().size()), "TriggerId", name)))) {
                std::vector<std::int32_t>& list = triggers.bindings[key];
                if (std::find(list.begin(), list.end(), f->ints[0]) == list.end() &&
                    has_room(list.size(), binding_limit, "Funktionen eines Auslösers") &&
                    keep(sizeof(std::int32_t), "TriggerId", name)) {
                    list.push_back(f->ints[0]);
                }
            }
            return true;
        }
        case 48: {  // CreateTrigger
            const std::string name = first_text(record, 0x01);
            if (name.empty()) return true;
            Trigger& t = triggers.trigger(name);
            t.created = true;
            // The state starts from 0 and the flags apply in the order of the record. 0x2C locks
            // and closes, 0x26 opens without unlocking, so 0x26 then 0x2C ends locked and closed,
            // and the reverse ends locked and open.
            t.state = 0;
            for (const script::ScriptArgument& a : record.arguments) {
                if (script::out_of_time()) break;
                if (a.tag == 0x26) t.state |= trigger_open;
                if (a.tag == 0x27) t.state &= static_cast<std::uint16_t>(~trigger_open);
                if (a.tag == 0x28) t.kind = static_cast<std::uint8_t>(a.ints[0] & 0xFF);
                if (a.tag == 0x2C) t.state = static_cast<std::uint16_t>((t.state | trigger_locked) & ~trigger_open);
                if (a.tag == 0x2D) t.state &= static_cast<std::uint16_t>(~trigger_locked);
            }
            return true;
        }
        case 49: {  // SetTriggerState
            // Builds a whole new state that replaces the old one, so a flag not named in the
            // record is cleared. A 0x0B number overwrites what came before it. Unlike in
            // CreateTrigger, running out of time here changes nothing.
            std::uint16_t state = 0;
            for (const script::ScriptArgument& a : record.arguments) {
                if (script::out_of_time()) return false;
                if (a.tag == 0x06 || a.tag == 0x2C)
                    state = static_cast<std::uint16_t>((state | trigger_locked) & ~trigger_open);
                if (a.tag == 0x07 || a.tag == 0x2D) state &= static_cast<std::uint16_t>(~trigger_locked);
                if (a.tag == 0x0B) state = static_cast<std::uint16_t>(a.ints[0] & 0xFFFF);
                if (a.tag == 0x0F || a.tag == 0x26) state |= trigger_open;
                if (a.tag == 0x10 || a.tag == 0x27) state &= static_cast<std::uint16_t>(~trigger_open);
            }
            const script::ScriptArgument* p = record.find_argument(0x04);
            // A point without a name means a building: the state goes into the hero's floor masks
            // under the building's id, and no trigger is touched.
            if (p != nullptr && !p->named) {
                const game::BuildingRef b = session.cell_grid.building_at(p->ints[0], p->ints[1]);
                if (!b.found || !session.hero_motion) return false;
                session.hero_motion->floor_masks[b.id] = state;
                return true;
            }
            const std::string name = first_text(record, 0x01);
            if (!name.empty()) triggers.trigger(name).state = state;
            return true;
        }
        case 50: {  // TriggerPatch
            const std::string name = first_text(record, 0x01);
            if (name.empty()) return true;
            Trigger& t = triggers.trigger(name);
            for (const script::ScriptArgument& a : record.arguments) {
                if (script::out_of_time()) break;
                // An argument cut short would give coordinates that are not in the record, so it
                // is passed over. Levels below 0 count as 0.
                if (a.tag != 0x2A || a.truncated) continue;
                triggers.add_cell(t, a.ints[0], a.ints[1], std::max(a.ints[2], 0));
            }
            return true;
        }
        case 63: {  // QuestKompassPos
            std::int32_t v[3] = {0, 0, 0};
            int n = 0;
            for (const script::ScriptArgument& a : record.arguments) {
                // Takes the first three numbers; two are enough, and the third then stays 0. The
                // quest comes from the calling context, not from the record.
                if (a.tag == 0x0B && a.count > 0 && n < 3) v[n++] = a.ints[0];
            }
            if (n < 2) return false;
            quest_log.set_target_cell(ctx.quest, v[0], v[1], v[2]);
            return true;
        }
        case 64:  // QuestKompassObj
            if (record.find_argument(0x01) == nullptr) return false;
            // Twice the length, because the name is stored together with its key; kept_bytes
            // counts it the same way.
            if (const std::string target = first_text(record, 0x01);
                keep(2 * target.size(), "QuestKompassObj", target)) {
                quest_log.set_target_name(ctx.quest, target);
            }
            return true;
        case 71: {  // NPC_TalkTo
            // The speaker and the listener; further names are not read.
            std::vector<std::string> names;
            for (const script::ScriptArgument& a : record.arguments) {
                if (a.tag == 0x01) names.push_back(a.text);
                if (names.size() == 2) break;
            }
            const script::ScriptArgument* d = record.find_argument(0x09);
            if (names.empty() || d == nullptr) return false;
            CreatureRecord* c = session.population.creature_by_name(script::NameKey(names[0]));
            // The dialog must be in the table before the creature gets it, so a wrong name does
            // not replace a working dialog.
            if (c == nullptr || c->dead || dialog_table_entry(d->text) == nullptr) return false;
            c->has_dialog = true;
            c->dialog_function = d->text;
            // With the hero as listener the talk is owed and not started here, since this command
            // may itself be running inside a dialog's function.
            if (names.size() > 1 && game::lower_cased(names[1]) == "hero") {
                owe(script::OwedCall{script::OwedKind::talk, static_cast<std::int32_t>(c->id), 0, {}},
                    dialog_wait_limit, "wartende Gespräche");
            }
            return true;
        }
        case 78:  // FillChest
            // Outside of open_chest there is no chest for the fill to go into, so the record is
            // refused.
            if (!accept_fill) return false;
            if (has_room(chest_fill.size(), chest_fill_limit, "Füllungen einer Truhe")) {
                chest_fill.push_back(chest_fill_of(record));
            }
            return true;
        case 86: {  // SetIcon
            // A function that is composing a dialog may leave the name out and then sets the
            // picture of that dialog.
            std::string key = composing ? composing_dialog.name : std::string();
            if (const script::ScriptArgument* a = record.find_argument(0x01)) key = a->text;
            const script::ScriptArgument* v = first_value(record, 0x0B);
            if (v == nullptr || key.empty()) return false;
            // Only a new name is charged; changing the number of a known one costs nothing.
            if (icons.count(game::lower_cased(key)) == 0 && !keep(script::kept_bytes(key.size()), "SetIcon", key)) {
                return true;
            }
            if (!set_dialog_picture(key, v->ints[0])) has_room(icons.size(), name_table_limit, "Dialogbilder");
            return true;
        }
        case 93: {  // ActObj
            const script::NameKey stored_key(first_text(record, 0x01));
            WorldObject* o = session.population.object_by_name(stored_key);
            if (o == nullptr || record.find_argument(0x01) == nullptr) return false;
            // The object was found under the key of its own name.
            const bool own = !o->trigger.empty();
            Trigger& t =
                own ? triggers.trigger(o->trigger.key(), o->trigger.text()) : triggers.trigger(stored_key, o->name);
            // Switches the trigger to the opposite state. Unlike toggle_trigger_object, this
            // command does not test trigger_locked itself, and it moves only the named object.
            const bool open = (t.state & trigger_open) == 0;
            if (triggers.set_open(t, open)) {
                o->motion = open ? 170 : 171;
                o->motion_start = game_time();
            }
            return true;
        }
        case 106: {  // SetRgnDialog
            const script::ScriptArgument* type = first_value(record, 0x02);
            const script::ScriptArgument* d = record.find_argument(0x09);
            const script::ScriptArgument* v = first_value(record, 0x0B);
            // A 0x0B value other than 0 makes the command refuse; a missing one passes like 0.
            if (type == nullptr || d == nullptr || (v != nullptr && v->ints[0] != 0)) return false;
            if ((region_dialogs.count(type->ints[0]) != 0 ||
                 has_room(region_dialogs.size(), name_table_limit, "Gebietsdialoge")) &&
                keep(script::kept_bytes(2 * d->text.size()), "SetRgnDialog", d->text)) {
                region_dialogs[type->ints[0]] = d->text;
            }
            return true;
        }
        case 107: {  // BalanceSpawnItem
            std::size_t n = 0;
            for (const script::ScriptArgument& a : record.arguments) {
                // Fills the values from the front in the order of the record, so a short record
                // leaves the later ones as they were. roll_chest reads them by position as its
                // chances, which makes the order matter.
                if (a.tag == 0x0B && a.count > 0 && n < spawn_item_values.size()) spawn_item_values[n++] = a.ints[0];
            }
            return n > 0;
        }
        case 130: {  // Teleporter
            const script::ScriptArgument* v = first_value(record, 0x0B);
            if (v == nullptr) return false;
            if (teleporters.count(v->ints[0]) != 0 || has_room(teleporters.size(), name_table_limit, "Teleporter")) {
                teleporters.insert(v->ints[0]);
            }
            return true;
        }
        case 131: {  // GameActive
            const script::ScriptArgument* v = first_value(record, 0x0B);
            // Without a value the command counts as 1, so the simulation is held only by an
            // explicit 0.
            simulation_held = (v != nullptr ? v->ints[0] : 1) == 0;
            return true;
        }
        case 132: {  // InfoPlayer
            // Only the first text is shown.
            std::vector<std::string> texts;
            for (const script::ScriptArgument& a : record.arguments) {
                if ((a.tag == 0x01 || a.tag == 0x16 || a.tag == 0x1D || a.tag == 0x1E) && !a.text.empty()) {
                    texts.push_back(a.text);
                    break;
                }
            }
            const script::ScriptArgument* v = first_value(record, 0x0B);
            // A missing number becomes -1 and is refused by the range test below, so the kind has
            // to be given.
            const std::int32_t kind = v != nullptr ? v->ints[0] : -1;
            if (kind < 0 || kind > 3 || texts.empty()) return false;
            // Shown for 8 seconds, after which update drops it from the front. Every message has
            // the same lifetime, so the front one is the oldest, and it is also the first to go
            // when there are more than six.
            messages.push_back(PlayerMessage{texts[0], game_time() + 8.0});
            while (messages.size() > 6) messages.pop_front();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace orvane::interact
