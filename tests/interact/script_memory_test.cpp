// What looping scripts of mods make the game keep: names and texts of creatures and objects,
// variables, dialog entries, quest-book lines and area names stay within the game's script
// memory budget and the count bounds, whatever the body.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "interact/interact_fixture.hpp"
#include "sample_game/script_writer.hpp"
#include "script/net_script_assembler.hpp"
#include "script/quest_runtime.hpp"
#include "support/log_capture.hpp"

namespace orvane::interact {
namespace {

// The game's script memory budget and the count bounds of variables and dialog entries.
constexpr std::uint64_t budget = 16ull * 1024ull * 1024ull;
constexpr std::size_t variable_bound = 65536;
constexpr std::size_t dialog_entry_bound = 65536;

// What the game keeps of the scripts' names and texts, counted from what it holds: each thing
// with its texts (names and triggers twice, being keys as well) and 32 bytes for its record.
std::uint64_t kept(std::uint64_t text) { return text + 32; }

std::uint64_t bytes_kept(const RunningGame& g) {
    std::uint64_t bytes = 0;
    for (const game::CreatureRecord& c : g.session.population.creatures) {
        bytes += kept(2 * c.name.size() + 2 * c.dialog_function.size());
    }
    for (const game::WorldObject& o : g.session.population.objects) {
        bytes += kept(2 * o.name.size() + 2 * o.trigger.size() + o.contents.size());
    }
    const script::QuestRuntime& rt = *g.session.quest_runtime;
    for (const auto& [name, value] : rt.variables()) bytes += kept(2 * name.size());
    for (const auto& entry : rt.dialog_entries()) bytes += kept(entry.size());
    for (const auto& [quest, texts] : g.session.script_host->quest_texts) {
        for (const auto& [kind, text] : texts) bytes += kept(text.size());
    }
    for (const QuestEntry& e : g.interaction.quest_log.entries) {
        bytes += kept(e.title.size() + 2 * e.target_name.size());
        for (const std::string& line : e.lines) bytes += kept(line.size());
    }
    for (const Trigger& t : g.interaction.triggers.records) bytes += kept(2 * t.name.size());
    std::set<const void*> names;
    for (const auto& [sector, list] : g.interaction.triggers.areas) {
        for (const TriggerArea& a : list) {
            bytes += kept(0);
            if (names.insert(a.name.identity()).second) bytes += kept(2 * a.name.text().size());
        }
    }
    return bytes;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct MemoryGame : RunningGame {
    MemoryGame() { index = session.script_tree->tables.find_function("Wolfsjagd_Ablehnen"); }

    // The body's NetScript text, or its code as it is when it is not text.
    void install(const std::string& body, const std::vector<std::uint8_t>& raw = {}) {
        std::vector<std::uint8_t> code = raw;
        if (code.empty()) {
            const script::AssemblyResult r = script::assemble_net_script("funktion \"Messung\"\n" + body + "ende\n");
            ASSERT_EQ(r.functions.size(), 1u);
            ASSERT_TRUE(r.functions[0].ok) << body.substr(0, 200);
            code = r.functions[0].code;
        }
        script::ScriptTree& tree = *session.script_tree;
        script::ScriptFunction& f = tree.tables.functions[static_cast<std::size_t>(index)];
        f.offset = static_cast<std::int32_t>(tree.funk_code.size());
        f.length = static_cast<std::int32_t>(code.size());
        f.quest = -1;
        tree.funk_code.insert(tree.funk_code.end(), code.begin(), code.end());
    }

    // One top-level call in a frame of its own.
    void call() {
        session.quest_runtime->begin_frame();
        session.quest_runtime->call_function(index, script::CallContext{-1, -1, 0, 0});
    }

    int index = 0;
};

TEST(ScriptMemory, LoopingBodiesStayWithinTheBudgetAndTheCountBounds) {
    const std::string long_text(50000, 'x');
    const std::string long_name(10000, 'n');
    struct Body {
        const char* name;
        std::string code;
        std::vector<std::uint8_t> raw = {};
    };
    std::vector<std::uint8_t> raw_entries = sample::script_record(40);  // a DialogEintrag without body
    const std::vector<std::uint8_t> to_begin = sample::script_record(111);
    raw_entries.insert(raw_entries.end(), to_begin.begin(), to_begin.end());
    const Body bodies[] = {
        {"empty dialog entries", "", raw_entries},
        {"composed variable names", "SetVar 01:\"v+Var(i)\" 0B:1\nIncVar 01:\"i\" 0B:1\nToBegin\n"},
        {"creatures with long names", "CreateNPC 01:\"" + long_text + "\" 02:5 04:(3236,3231,0)\nToBegin\n"},
        {"objects with long names", "CreateObj 01:\"" + long_text + "\" 02:7 04:(3236,3231,0)\nToBegin\n"},
        {"quest-book lines of many quests",
         "IncVar 01:\"q\" 0B:1\nQuestBook 0B:$\"q\" 0B:1 01:\"" + long_text + "\"\nToBegin\n"},
        {"areas over the world with a long name",
         "SetBaseTrigger 01:\"" + long_name + "\" 04:(0,0,0) 0D:(6399,6399,0)\nToBegin\n"},
    };
    // Each body runs frame by frame until it meets a bound, then two frames more.
    constexpr int max_calls = 30;
    for (const Body& body : bodies) {
        test::TempDir dir;
        test::LogCapture log(dir);
        MemoryGame g;
        ASSERT_GT(g.index, 0);
        g.install(body.code, body.raw);
        int met = -1;
        for (int i = 0; i < max_calls && (met < 0 || i < met + 3); ++i) {
            const std::size_t mark = log.text().size();
            g.call();
            const std::string said = log.text().substr(mark);
            // A record past a bound fails with one line a call, however often it is tried.
            const std::size_t refusals = count_of(said, "verworfen, ");
            if (met >= 0 && count_of(log.text().substr(0, mark), "verworfen, ") > 0) {
                EXPECT_EQ(refusals, 1u) << body.name << ", frame " << i << "\n" << said.substr(0, 2000);
            } else {
                EXPECT_LE(refusals, 1u) << body.name << ", frame " << i << "\n" << said.substr(0, 2000);
            }
            if (met < 0 && said.find("verworfen") != std::string::npos) met = i;
        }
        EXPECT_GE(met, 0) << body.name << ": no bound met in " << max_calls << " frames";
        EXPECT_LE(bytes_kept(g), budget) << body.name;
        EXPECT_LE(g.session.quest_runtime->variables().size(), variable_bound) << body.name;
        EXPECT_LE(g.session.quest_runtime->dialog_entries().size(), dialog_entry_bound) << body.name;
    }
}

// What the game no longer keeps is given back: once the creatures of a name are gone, others
// fit again.
TEST(ScriptMemory, RemovedCreaturesGiveTheirBytesBack) {
    const std::string long_name(50000, 'a');
    const std::string other_name(50000, 'b');
    test::TempDir dir;
    test::LogCapture log(dir);
    MemoryGame g;
    ASSERT_GT(g.index, 0);
    // Frame after frame until the budget refuses a creation.
    const auto fill = [&] {
        const std::size_t mark = log.text().size();
        for (int i = 0; i < 30 && log.text().find("verworfen, ", mark) == std::string::npos; ++i) g.call();
    };
    g.install("CreateNPC 01:\"" + long_name + "\" 02:5 04:(3236,3231,0)\nToBegin\n");
    fill();
    ASSERT_LE(bytes_kept(g), budget);
    const auto living = [&](const std::string& name) {
        std::size_t n = 0;
        for (const game::CreatureRecord& c : g.session.population.creatures) n += !c.dead && c.name == name ? 1 : 0;
        return n;
    };
    const std::size_t made = living(long_name);
    ASSERT_GT(made, 100u);
    g.install("CreateNPC 01:\"" + other_name + "\" 02:5 04:(3236,3231,0)\n");
    g.call();
    EXPECT_EQ(living(other_name), 0u);  // the budget is spent

    g.install("DelNPC 01:\"" + long_name + "\"\n");
    g.call();
    g.session.population.compact();
    g.install("CreateNPC 01:\"" + other_name + "\" 02:5 04:(3236,3231,0)\nToBegin\n");
    fill();
    EXPECT_EQ(living(long_name), 0u);
    EXPECT_EQ(living(other_name), made);
}

}  // namespace
}  // namespace orvane::interact
