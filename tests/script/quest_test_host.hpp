/*
 * Builds script trees from sample specs and stands in for the game while the interpreter runs
 * them. Each host call is turned into one line of text and appended to a log, so a test compares a
 * whole run, order included, with a list of strings. Questions from the script are logged as well
 * and then answered from public fields that a test sets before the run. The helpers at the end
 * write the few records and operands that test programs use most.
 */
#pragma once

// A recording script host and an in-memory script tree for the interpreter's tests.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sample_game/script_writer.hpp"
#include "script/quest_runtime.hpp"
#include "script/script_host.hpp"
#include "script/script_tree.hpp"

namespace orvane::test {

// The function table takes the long way round, written as file bytes and read back by
// read_vectoren, so tests run on tables the real reader produced. The start and quest sections are
// copied from the spec as they are.
inline script::ScriptTree tree_from_spec(const sample::ScriptFolderSpec& spec) {
    script::ScriptTree tree;
    tree.funk_code = sample::funk_code_file(spec);
    const sample::ScriptBytes vectoren = sample::vectoren_file(spec);
    tree.tables = script::read_vectoren(ByteView(vectoren.data(), vectoren.size()));
    tree.start_code = spec.start_code;
    tree.quest_code = spec.quest_code;
    return tree;
}

// Order is function, quest, owner, depth: {2,-1,9,1} is function 2, without a quest, for owner 9,
// at depth 1.
inline std::string text_of(const script::CallContext& c) {
    return "{" + std::to_string(c.function) + "," + std::to_string(c.quest) + "," + std::to_string(c.owner) + "," +
           std::to_string(c.depth) + "}";
}

// Marks appear only when they apply. A valid position with the text Ort that came from a defpos
// reads "ok:Ort:defpos(3,4,0,0)"; a plain one is just "ok(3,4,0,0)".
inline std::string text_of(const script::ScriptPosition& p) {
    std::string s = p.valid ? "ok" : "bad";
    if (!p.text.empty()) s += ":" + p.text;
    if (p.from_defpos) s += ":defpos";
    if (p.world_point) s += ":world";
    return s + "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.level) + "," +
           std::to_string(p.radius) + ")";
}

// The strings are the contract with the tests: changing a blank or a comma here breaks the
// expected lists there.
class RecordingHost : public script::ScriptHost {
public:
    std::vector<std::string> calls;
    // Canned answers, the same for every call until a test changes them. Only the flag starts as
    // false.
    bool group_dead = true;
    bool quest_bit = true;
    bool condition = true;
    bool flag = false;
    std::int32_t random = 0;
    std::function<void(const std::string&)> on_call;  // runs after each recorded call

    void create_creature(const script::CreatureRequest& r, const script::CallContext& ctx) override {
        std::string eq;
        // Each number brings its own comma, so 3 and 4 read "eq=,3,4" and no equipment reads
        // "eq=".
        for (std::int32_t e : r.equipment) eq += "," + std::to_string(e);
        record("create_creature " + r.name + " type=" + std::to_string(r.type) + " eq=" + eq + " pos=" +
               text_of(r.position) + " dir=" + std::to_string(r.direction) + " group=" + std::to_string(r.group) +
               " op=" + std::to_string(r.record != nullptr ? r.record->opcode : 0) + " " + text_of(ctx));
    }
    void create_object(const script::ObjectRequest& r, const script::CallContext& ctx) override {
        record("create_object " + r.name + " type=" + std::to_string(r.type) + " cell=" + text_of(r.cell_position) +
               " world=" + text_of(r.world_position) + " dir=" + std::to_string(r.direction) + " trigger=" + r.trigger +
               " contents=" + r.contents + " hero=" + (r.give_to_hero ? "1" : "0") + " " + text_of(ctx));
    }
    void delete_by_name(const std::string& name, const script::CallContext& ctx) override {
        record("delete_by_name " + name + " " + text_of(ctx));
    }
    void teleport(const std::string& name, const script::ScriptPosition& p, const script::CallContext& ctx) override {
        record("teleport " + name + " " + text_of(p) + " " + text_of(ctx));
    }
    void send_to_cell(const std::string& name, const script::ScriptPosition& p,
                      const script::CallContext& ctx) override {
        record("send_to_cell " + name + " " + text_of(p) + " " + text_of(ctx));
    }
    void add_experience(std::int32_t amount, const script::CallContext& ctx) override {
        record("add_experience " + std::to_string(amount) + " " + text_of(ctx));
    }
    // Logged without the context, which keeps the expected lists short. QuestMachine recognises
    // these lines by their leading "gold".
    void add_gold(std::int32_t amount, const script::CallContext&) override {
        record("gold " + std::to_string(amount));
    }
    void play_sound(const std::string& name, const script::CallContext& ctx) override {
        record("play_sound " + name + " " + text_of(ctx));
    }
    void set_start_position(std::int32_t x, std::int32_t y, std::int32_t level) override {
        record("set_start_position " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(level));
    }
    void quest_book(std::int32_t quest, std::int32_t kind, const std::string& text) override {
        record("quest_book " + std::to_string(quest) + "," + std::to_string(kind) + "," + text);
    }
    // The quest tests see state 0 on entering, 1 on exit, 2 on losing and 3 from opcode 77.
    void set_quest_state(std::int32_t quest, std::int32_t state) override {
        record("set_quest_state " + std::to_string(quest) + "," + std::to_string(state));
    }
    void show_text(const std::string& text, const script::CallContext& ctx) override {
        record("show_text " + text + " " + text_of(ctx));
    }
    void add_button(const std::string& caption, const std::string& function, const script::CallContext& ctx) override {
        record("add_button " + caption + "," + function + " " + text_of(ctx));
    }
    void open_dialog(const std::string& name, const script::CallContext& ctx) override {
        record("open_dialog " + name + " " + text_of(ctx));
    }
    void remove_dialog(const script::CallContext& ctx) override { record("remove_dialog " + text_of(ctx)); }
    bool group_is_dead(std::int32_t group) override {
        record("group_is_dead " + std::to_string(group));
        return group_dead;
    }
    bool has_quest_bit(std::int32_t selector, const script::CallContext&) override {
        record("has_quest_bit " + std::to_string(selector));
        return quest_bit;
    }
    bool test_condition(const script::ScriptArgument& a, const script::CallContext&) override {
        char tag[8];
        std::snprintf(tag, sizeof tag, "%02X", a.tag);
        // The tag is padded to two hex digits, so 0x06 reads "06". The text follows only if there
        // is one, so no blank is left at the end.
        record(std::string("test_condition ") + tag + (a.text.empty() ? "" : " " + a.text));
        return condition;
    }
    bool test_flag() override {
        record("test_flag");
        return flag;
    }
    // Every name resolves to the same spot, 7,8 on level 1. The other fields of p stay as the
    // caller set them.
    bool resolve_position(const std::string& text, script::ScriptPosition& p) override {
        record("resolve_position " + text);
        p.x = 7;
        p.y = 8;
        p.level = 1;
        return true;
    }
    // Hands out a fixed number, so a test can work out the result of a random range beforehand.
    std::int32_t next_random() override {
        record("next_random");
        return random;
    }
    // Logs how many arguments there are, not their values; a test that needs the values has to
    // look elsewhere.
    void run_game_record(const script::ScriptRecord& r, const script::CallContext& ctx) override {
        record("run_game_record " + std::to_string(r.opcode) + " args=" + std::to_string(r.arguments.size()) + " " +
               text_of(ctx));
    }

private:
    // The call is logged before the callback runs, so the callback finds it as the last entry. The
    // callback gets this function's own string rather than the one in the list, which could move
    // if the callback caused further calls. Without the check an empty callback would throw.
    void record(std::string call) {
        calls.push_back(call);
        if (on_call) on_call(call);
    }
};

// Shorthands for test programs.
inline sample::ScriptBytes gold(std::int32_t amount) {
    return sample::script_record(18, sample::operand_i32s(0x0B, {amount}));
}
// Calls a script function by its name, not by its index.
inline sample::ScriptBytes call(const std::string& name) {
    return sample::script_record(22, sample::operand_text(0x01, name));
}
// Returns a bare operand, not a record: it has to be wrapped in script_record with an opcode. In
// the bytes the number comes before the name.
inline sample::ScriptBytes var_equals(const std::string& name, std::int32_t value) {
    return sample::operand_number_text(0x48, value, name);
}

}  // namespace orvane::test
