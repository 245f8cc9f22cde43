// Every reader, scanner and drawer of text that comes from outside (a mod's texts, markup, tables
// and scripts, the game's tables, a save, a flow script or route, an ini file) fed the worst
// pattern of its class at n, 16n and 256n, beside a linear control at the same multiples: linear
// work grows as its control does, work with a quadratic part of a twentieth of its cost at n over
// ten times as much at 256n. Each reader has a row for every length of its input that can grow:
// the count of its items, the length of one item (a value, field, key, name, line, word or comment
// as long as the input), and the nesting where it has one, so that a copy of an item per character
// or a comparison of each item with those before it fails as surely as a search restarted at every
// position. The table it prints lists every path with its figures.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_bank.hpp"
#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "data/mod_tables.hpp"
#include "data/mod_text_files.hpp"
#include "data/pak_archive.hpp"
#include "data/settings.hpp"
#include "data/text_table.hpp"
#include "data/world_tables.hpp"
#include "drive/flow_script.hpp"
#include "drive/route_file.hpp"
#include "interact/interaction.hpp"
#include "launcher/mod_list.hpp"
#include "render/glyph_font.hpp"
#include "render/gui_painter.hpp"
#include "render/recording_renderer.hpp"
#include "render/text_layout.hpp"
#include "render/virtual_screen.hpp"
#include "sample_game/pak_writer.hpp"
#include "sample_game/sample_fonts.hpp"
#include "sample_game/world_table_writer.hpp"
#include "save/original_save.hpp"
#include "save/save_game.hpp"
#include "script/net_script_assembler.hpp"
#include "shell/screen_hits.hpp"
#include "support/heap_memory.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"
#include "support/timing.hpp"
#include "world/game_session.hpp"
#include "world/hero.hpp"

namespace orvane {
namespace {

// Each row is measured at n, 16n and 256n beside a linear control measured at the same multiples
// of its own size in the same rounds, and judged by its growth over the control's (ratio to
// ratio). Linear work grows about as its control does; where its larger input leaves the caches,
// or it keeps a sorted index, up to a few times more at 256n. A quadratic part whose share of the
// cost at n is p grows 1 + 15p times as much at 16n and 1 + 255p times at 256n: a share of 5 %
// grows 1.75 and 13.75 times. Each row's n is small, so that at 256n its input takes a few
// megabytes at most, where a linear reader's cost per item holds.
constexpr int mid_factor = 16;
constexpr int far_factor = 256;
// A row of one long item (n of 8000 bytes and more) goes to 64n, half a megabyte in one item: a
// copy of the item per byte shows at 16n already, and past half a megabyte wine's heap maps every
// larger block of one item afresh, which grows a linear reader's cost there more than its control's.
constexpr int long_item_n = 8000;
constexpr int long_item_far_factor = 64;
constexpr double growth_limit = 5.0;
// A row over this at 16n has a quadratic part of a fifth of its cost at n or more: its 256n
// would take minutes, so it is measured again at n and 16n, and fails if it stays there.
constexpr double hopeless_at_16n = 4.0;

std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Keys spread over their whole range at every size (an odd factor keeps them distinct), so that no
// reader meets them nearly in order.
std::uint32_t scattered(int i) { return static_cast<std::uint32_t>(i) * 2654435761u & 0x7FFFFFFFu; }

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    write_file(path.string(), std::vector<std::uint8_t>(text.begin(), text.end()));
}

// One path fed one pattern: `make(count)` prepares the input of that size (not timed) and returns
// the work that reads it; `control(count)`, where given, is the row's own linear control, measured
// at the row's sizes.
struct GrowthRow {
    std::string path;
    std::string pattern;
    int n = 0;
    std::function<std::function<void()>(int)> make;
    std::function<std::function<void()>(int)> control = nullptr;
    // The reader keeps its items in a sorted index (a sorted map, or a sort), whose work per item
    // grows by the logarithm of their count.
    bool sorted = false;
};

GrowthRow sorted_index(GrowthRow row) {
    row.sorted = true;
    return row;
}

// Linear work shaped like the readers': a text of count words split into strings and joined again.
// Each word is longer than a string holds in place, so that, as each item a reader keeps, it takes a
// block of the heap, and the control meets the heap and the caches as the readers' items do.
std::function<void()> control_work(int count) {
    return [text = repeated("Wort_1234567890123456789 ", count)] {
        std::vector<std::string> words;
        std::size_t start = 0;
        for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', start = at + 1)) {
            words.push_back(text.substr(start, at - start));
        }
        std::string joined;
        for (const std::string& w : words) joined += w + ";";
        ASSERT_EQ(words.size() * 25, joined.size());
    };
}

// A round lasts many steps of this run's thread clock: under wine's 10 ms steps a round of 0.1 s
// could read a tenth off, and a growth is a ratio of ratios of four readings.
double round_seconds() { return std::max(test::least_round_seconds, 25.0 * test::thread_clock_step()); }

// The control's size at n: small enough that its text at 256n, about a megabyte, leaves a core's caches no sooner
// than the rows' inputs, so that no cache effect of its own forgives a row's growth.
constexpr int control_n = 150;

struct GrowthFigure {
    std::vector<double> ms;   // the row at n and 16n, the control at n and 16n, the row and the control at 256n
    double growth_16n = 0.0;  // the row's growth over the control's
    double growth_far = 0.0;
    bool held = false;
};

// Every size interleaved through the timing helper's rounds, the row beside its control, each work
// keeping its least single run over the measurements: a busy core or a cache shared with other work
// adds to some runs, and a round's mean, which carried them, read rows of many items x5-7 at 256n on
// a machine at load 20-27. A row over the limit is measured again, its pair and the pairs at n, up to
// three times, so that a moment of load on one work does not fail it.
GrowthFigure measure(const GrowthRow& row) {
    GrowthFigure f;
    const auto control = [&row](int factor) {
        return row.control ? row.control(factor * row.n) : control_work(factor * control_n);
    };
    const std::vector<std::function<void()>> near = {row.make(row.n), row.make(mid_factor * row.n), control(1),
                                                     control(mid_factor)};
    std::vector<std::function<void()>> far;
    std::vector<double> best(6, 1e30);
    for (int attempt = 0; attempt < 3 && !f.held; ++attempt) {
        std::vector<double> now = test::interleaved_least_runs(near, 1, round_seconds());
        for (std::size_t i = 0; i < near.size(); ++i) best[i] = std::min(best[i], now[i]);
        f.growth_16n = best[1] / best[0] / (best[3] / best[2]);
        // Twice that is a quadratic part of nearly half the cost at n, which a busy machine does not
        // make of linear work read by its least runs: measured again, such a row's 16n would take
        // minutes more in a checked build.
        if (f.growth_16n > 2 * hopeless_at_16n) break;
        if (f.growth_16n > hopeless_at_16n) continue;
        const int far_times = row.n >= long_item_n ? long_item_far_factor : far_factor;
        if (far.empty()) far = {row.make(far_times * row.n), control(far_times)};
        now = test::interleaved_least_runs(far, 1, round_seconds());
        best[4] = std::min(best[4], now[0]);
        best[5] = std::min(best[5], now[1]);
        f.growth_far = best[4] / best[0] / (best[5] / best[2]);
        // A sorted index is allowed its logarithm's growth over the linear control: at 256n about
        // twice, so a quadratic part of 4 % of the cost at n still fails. Without it such a reader
        // read x4-5.7 beside two busy loops, its index's scattered nodes leaving the shared caches.
        const double allowed =
            row.sorted ? growth_limit * std::log2(double(far_times) * row.n) / std::log2(double(row.n)) : growth_limit;
        f.held = f.growth_far <= allowed;
    }
    for (double seconds : best) f.ms.push_back(seconds * 1e3);
    return f;
}

// The sample game started as far as its data and hero (the dialog's and messages' texts need its
// text table, a save's sections its hero), then taken for running.
struct TextGame {
    TextGame() : files(test::shared_sample_game().files()), session(files, {}), interaction(session) {
        while (session.phase < 2) session.advance_start();
        session.phase = 6;
    }
    std::string key_for(const std::string& text) {
        const std::string key = "GROWTH_" + std::to_string(next++);
        session.game_data->texts.set_texts({{text_key(key), text}});
        return key;
    }
    GameFiles files;
    game::GameSession session;
    interact::Interaction interaction;
    int next = 0;
};

struct Fonts {
    Fonts() {
        sample::write_sample_fonts(dir.path());
        files.add(dir.str(font_file(0)));
        files.add(dir.str(font_file(1)));
    }
    ~Fonts() {
        set.fonts.clear();
        files.remove_all();
    }
    test::TempDir dir;
    FontFiles files;
    FontSet set;
};

std::vector<GrowthRow> dialog_rows(TextGame& game) {
    interact::Interaction& in = game.interaction;
    const auto runs_of = [&](const std::string& piece, const std::string& tail) {
        return [&game, &in, piece, tail](int count) -> std::function<void()> {
            const std::string key = game.key_for(repeated(piece, count) + tail);
            return [&in, key] { ASSERT_FALSE(in.text_runs(key).empty()); };
        };
    };
    std::vector<GrowthRow> rows;
    rows.push_back({"dialog text runs", "all '<'", 500, runs_of("<", "")});
    rows.push_back({"dialog text runs", "all colour tags", 500, runs_of("<color=ff00ff00>", "Worte")});
    rows.push_back({"dialog text runs", "one long word", 8000, runs_of("a", "")});
    // One colour tag whose attribute is as long as the text: its first digits give the colour, and
    // the rest is passed over once, never copied as it is read.
    rows.push_back(
        {"dialog text runs", "one long colour attribute", 8000, [&game, &in](int count) -> std::function<void()> {
             const std::string key =
                 game.key_for("<color=" + std::string(static_cast<std::size_t>(count), 'f') + ">Worte");
             return [&in, key] {
                 const std::vector<interact::TextRun> runs = in.text_runs(key);
                 ASSERT_EQ(runs.back().text, "Worte");
                 ASSERT_EQ(runs.back().colour, 0xFFFFFFFFu);
             };
         }});
    rows.push_back({"message text", "all '<'", 500, [&game, &in](int count) -> std::function<void()> {
                        const std::string key = game.key_for(repeated("<", count));
                        return [&in, key] { ASSERT_FALSE(in.plain_text(key).empty()); };
                    }});
    rows.push_back({"message text", "one long word", 8000, [&game, &in](int count) -> std::function<void()> {
                        const std::string key = game.key_for(std::string(static_cast<std::size_t>(count), 'a'));
                        return [&in, key] { ASSERT_FALSE(in.plain_text(key).empty()); };
                    }});
    // The dialog's lines joined: runs that stay empty or open with line breaks lead the text.
    rows.push_back({"dialog runs", "leading colour tags", 125, [](int count) -> std::function<void()> {
                        std::vector<interact::TextRun> line(static_cast<std::size_t>(count), {"", 0xFF00FF00u});
                        line.push_back({"Worte", 0});
                        return [lines = std::vector<std::vector<interact::TextRun>>{line}] {
                            ASSERT_EQ(dialog_blocks(lines).size(), 1u);
                        };
                    }});
    rows.push_back({"dialog runs", "leading line breaks", 1250, [](int count) -> std::function<void()> {
                        const std::vector<std::vector<interact::TextRun>> lines = {
                            {{std::string(static_cast<std::size_t>(count), '\n') + "Worte", 0}}};
                        return [lines] { ASSERT_EQ(dialog_blocks(lines).front().text, "Worte"); };
                    }});
    rows.push_back({"dialog runs", "one long run", 8000, [](int count) -> std::function<void()> {
                        const std::vector<std::vector<interact::TextRun>> lines = {
                            {{std::string(static_cast<std::size_t>(count), 'a'), 0}}};
                        return [lines] { ASSERT_EQ(dialog_blocks(lines).size(), 1u); };
                    }});
    rows.push_back({"dialog runs", "many lines", 125, [](int count) -> std::function<void()> {
                        const std::vector<std::vector<interact::TextRun>> lines(static_cast<std::size_t>(count),
                                                                                {{"Worte ", 0}, {"rot", 0xFFFF0000u}});
                        return [lines] { ASSERT_FALSE(dialog_blocks(lines).empty()); };
                    }});
    return rows;
}

std::vector<GrowthRow> layout_rows(Fonts& fonts) {
    const auto wrapped = [&fonts](const std::string& piece) {
        return [&fonts, piece](int count) -> std::function<void()> {
            return [&fonts, text = repeated(piece, count)] {
                const TextLayout layout(&fonts.set);
                layout.wrap(text, TextStyle{}, 1.0f, 400.0f);
                layout.line_width(text, TextStyle{}, 1.0f);
            };
        };
    };
    // Drawn, into a renderer that records the glyphs.
    const auto drawn = [&fonts](const std::string& piece) {
        return [&fonts, piece](int count) -> std::function<void()> {
            auto r = std::make_shared<test::RecordingRenderer>();
            return [&fonts, r, text = repeated(piece, count)] {
                r->clear();
                TextLayout(&fonts.set).draw_line(r.get(), text, TextStyle{}, 1.0f, 0.0f, 100.0f, 0, 1.0f);
                ASSERT_FALSE(r->sprites.empty());
            };
        };
    };
    // A text field shows the end of its text, as much as fits.
    const auto field = [&fonts](int count) -> std::function<void()> {
        auto r = std::make_shared<test::RecordingRenderer>();
        return [&fonts, r, text = std::string(static_cast<std::size_t>(count), 'a')] {
            r->clear();
            GuiPainter p(&fonts.set, nullptr);
            p.begin_frame(r.get(), VirtualScreen(1024, 768, 1024, 768, false, 0), GuiInput{});
            gui_text_field(p, FloatRect{100, 100, 200, 24}, text, true, true);
            ASSERT_FALSE(r->sprites.empty());
            ASSERT_LT(r->sprites.size(), 100u);
        };
    };
    return {
        {"text drawing", "all colour tags", 200, drawn("<color=ff00ff00>a")},
        {"text drawing", "one long word", 125, drawn("a")},
        {"text field", "a long text", 100, field},
        {"text layout", "all '<'", 500, wrapped("<")},
        {"text layout", "all colour tags", 125, wrapped("<color=ff00ff00>a")},
        {"text layout", "all blanks", 500, wrapped(" ")},
        {"text layout", "all line breaks", 500, wrapped("\n")},
        {"text layout", "one long word", 500, wrapped("a")},
    };
}

std::vector<GrowthRow> table_rows() {
    const auto key_text = [](const std::string& piece, const std::string& head, const std::string& tail = "") {
        return [piece, head, tail](int count) -> std::function<void()> {
            return [text = head + repeated(piece, count) + tail] { parse_key_text(text); };
        };
    };
    const auto csv = [](const std::string& piece, const std::string& head, const std::string& tail) {
        return [piece, head, tail](int count) -> std::function<void()> {
            return [text = head + repeated(piece, count) + tail] { ASSERT_FALSE(parse_csv(text).empty()); };
        };
    };
    // A text file's lines, "Text_<key>=Wort", with scattered keys.
    const auto keyed_lines = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "Text_" + std::to_string(scattered(i)) + "=Wort\n";
        return text;
    };
    std::vector<GrowthRow> rows = {
        {"mod text file", "scattered keys", 250,
         [keyed_lines](int count) -> std::function<void()> {
             return [text = keyed_lines(count), count] { ASSERT_EQ(parse_key_text(text).size(), std::size_t(count)); };
         }},
        {"mod text file", "all line breaks", 250, key_text("\n", "")},
        {"mod text file", "escapes in one line", 500, key_text("\\n", "Schluessel=")},
        // One item as long as the input: a value, a key, a comment.
        {"mod text file", "one long value", 8000, key_text("a", "Schluessel=")},
        {"mod text file", "one long key", 8000, key_text("k", "", "=Wort\n")},
        {"mod text file", "one long comment", 8000, key_text("a", "# ", "\nSchluessel=Wort\n")},
        {"mod CSV table", "all separators", 500, csv(",", "id", "")},
        {"mod CSV table", "all quotes", 500, csv("\"\"", "id,\"", "\"")},
        {"mod CSV table", "quoted line breaks", 500, csv("\n", "id,\"", "\"")},
        {"mod CSV table", "one long field", 8000, csv("a", "id;text\n17;", "\n")},
        {"mod CSV table", "one long quoted field", 8000, csv("a", "id;text\n17;\"", "\"\n")},
        {"mod CSV table", "one long comment", 8000, csv("a", "# ", "\nid;text\n")},
        {"mod CSV table", "many empty fields", 50, csv(",,,,,,,,,\n", "id,a,b,c,d,e,f,g,h,i\n", "")},
        {"mod CSV table", "many short rows", 125, csv("17;1\n", "id;flags\n", "")},
        // Rows of a long text column, as a table of descriptions has: a copy of the text's rest, cheap
        // per byte, is a large share of such a reader's cost.
        {"mod CSV table", "rows of long texts", 100, csv("17;" + repeated("Wort ", 40) + "\n", "id;text\n", "")},
    };
    rows.push_back({"text table", "scattered keys", 125, [](int count) -> std::function<void()> {
                        std::vector<std::pair<std::uint32_t, std::string>> texts;
                        for (int i = 0; i < count; ++i) texts.emplace_back(scattered(i), "x");
                        return [texts] {
                            TextTable table;
                            table.set_texts(texts);
                        };
                    }});
    rows.push_back({"text table", "one long text", 8000, [](int count) -> std::function<void()> {
                        const std::vector<std::pair<std::uint32_t, std::string>> texts = {
                            {7, std::string(static_cast<std::size_t>(count), 'a')}};
                        return [texts] {
                            TextTable table;
                            table.set_texts(texts);
                        };
                    }});
    return rows;
}

// A mod with a text file of scattered keys and a creature table of as many rows, loaded whole.
std::vector<GrowthRow> mod_rows(test::TempDir& dir) {
    std::vector<GrowthRow> rows;
    rows.push_back({"mod folder scan", "scattered keys and rows", 100, [&dir](int count) -> std::function<void()> {
                        const std::string mods = dir.str("scan" + std::to_string(count));
                        std::string texts;
                        std::string table = "id;flags\n";
                        for (int i = 0; i < count; ++i) {
                            texts += "Text_" + std::to_string(scattered(i)) + "=Wort\n";
                            table += std::to_string(i * 7919 % count) + ";1\n";
                        }
                        write_text(std::filesystem::path(mods) / "m" / "text" / "us.txt", texts);
                        write_text(std::filesystem::path(mods) / "m" / "tables" / "creature.csv", table);
                        return [mods] { ASSERT_EQ(load_mods("", mods, {"m"}, "")->entries.size(), 1u); };
                    }});
    rows.push_back({"mod folder scan", "one long text and cell", 8000, [&dir](int count) -> std::function<void()> {
                        const std::string mods = dir.str("long" + std::to_string(count));
                        const std::string text(static_cast<std::size_t>(count), 'a');
                        write_text(std::filesystem::path(mods) / "m" / "text" / "us.txt", "Text_1=" + text + "\n");
                        write_text(std::filesystem::path(mods) / "m" / "tables" / "creature.csv",
                                   "id;flags;note\n1;1;" + text + "\n");
                        return [mods] { ASSERT_EQ(load_mods("", mods, {"m"}, "")->entries.size(), 1u); };
                    }});
    // The game's creature records, each row of the mod's table naming one of them.
    rows.push_back(
        sorted_index({"mod table rows", "a row for every record", 200, [](int count) -> std::function<void()> {
                          auto set = ModSet::create();
                          auto& ids = set->tables["creature"];
                          for (int i = 0; i < count; ++i) {
                              ids[static_cast<std::uint32_t>(i)]["flags"] = ModCell{"flags", "1", 0};
                          }
                          std::vector<std::uint8_t> records(PakArchive::header_size + 86 * std::size_t(count));
                          records[4] = static_cast<std::uint8_t>(count);
                          records[5] = static_cast<std::uint8_t>(count >> 8);
                          records[6] = static_cast<std::uint8_t>(count >> 16);
                          for (int i = 0; i < count; ++i) {
                              const std::size_t at = PakArchive::header_size + 86 * std::size_t(i);
                              for (int b = 0; b < 4; ++b) records[at + b] = static_cast<std::uint8_t>(i >> (8 * b));
                          }
                          return [set, records]() mutable {
                              install_mods(set);
                              const std::size_t changed = apply_creature_mods(records);
                              install_mods(nullptr);
                              ASSERT_EQ(changed, set->tables["creature"].size());
                          };
                      }}));
    return rows;
}

std::vector<GrowthRow> script_rows() {
    const auto assembled = [](const std::string& head, const std::string& piece, const std::string& tail) {
        return [head, piece, tail](int count) -> std::function<void()> {
            return [text = head + repeated(piece, count) + tail] { script::assemble_net_script(text); };
        };
    };
    return {
        {"NetScript assembler", "all quotes", 500, assembled("funktion \"F\"\n  Text 01:\"", "\\\"", "\"\nende\n")},
        {"NetScript assembler", "all separators", 125, assembled("funktion \"F\"\n  AddGold 02:(", "1,", "1)\nende\n")},
        {"NetScript assembler", "a record a line", 200, assembled("funktion \"F\"\n", "  AddGold 02:50\n", "ende\n")},
        {"NetScript assembler", "a long line of tokens", 125, assembled("funktion \"F\"", " x", "\nende\n")},
        {"NetScript assembler", "one long string", 8000, assembled("funktion \"F\"\n  Text 01:\"", "a", "\"\nende\n")},
        {"NetScript assembler", "one long name", 8000, assembled("funktion \"", "F", "\"\n  AddGold 02:50\nende\n")},
        {"NetScript assembler", "one long comment", 8000, assembled("funktion \"F\"\n  // ", "a", "\nende\n")},
    };
}

std::vector<GrowthRow> drive_rows() {
    const auto flow = [](const std::string& head, const std::string& piece) {
        return [head, piece](int count) -> std::function<void()> {
            return [text = head + repeated(piece, count)] { parse_flow_script(text); };
        };
    };
    const auto flow_file = [](const std::string& piece) {
        return [piece](int count) -> std::function<void()> {
            return [text = repeated(piece, count)] { parse_flow_script(flow_script_file_text(text)); };
        };
    };
    const auto route = [](const std::string& head, const std::string& piece) {
        return [head, piece](int count) -> std::function<void()> {
            return [text = head + repeated(piece, count)] { parse_route("Route", text); };
        };
    };
    // Real steps at rising times, as a long scripted run has them.
    const auto steps = [](const std::string& separator) {
        return [separator](int count) {
            std::string text;
            for (int i = 0; i < count; ++i) {
                const std::string t = std::to_string(10 * i);
                text += (i % 3 == 0   ? "t=" + t + ": key esc"
                         : i % 3 == 1 ? "+10: click " + t + " 20"
                                      : "await game") +
                        separator;
            }
            return text;
        };
    };
    return {
        {"flow script", "all separators", 250, flow("", ";")},
        {"flow script", "one long step", 500, flow("say", " Wort")},
        {"flow script", "one long word", 8000, flow("say ", "a")},
        {"flow script", "many real steps", 500,
         [steps](int count) -> std::function<void()> {
             return
                 [text = steps("; ")(count), count] { ASSERT_EQ(parse_flow_script(text).size(), std::size_t(count)); };
         }},
        {"flow script file", "all line breaks", 500, flow_file("\n")},
        {"flow script file", "one long comment", 8000,
         [](int count) -> std::function<void()> {
             return [text = "t=0: key esc # " + std::string(static_cast<std::size_t>(count), 'a') + "\n"] {
                 ASSERT_EQ(parse_flow_script(flow_script_file_text(text)).size(), 1u);
             };
         }},
        {"flow script file", "many real lines", 500,
         [steps](int count) -> std::function<void()> {
             return [text = steps(" # Kommentar\n")(count), count] {
                 ASSERT_EQ(parse_flow_script(flow_script_file_text(text)).size(), std::size_t(count));
             };
         }},
        {"route file", "all line breaks", 250, route("", "\n")},
        {"route file", "one long line", 500, route("step", " 1")},
        {"route file", "one long word", 8000, route("type ", "a")},
        {"route file", "many real lines", 250, route("", "key esc # Kommentar\n")},
    };
}

std::vector<GrowthRow> ini_rows(test::TempDir& dir) {
    const auto ini = [](const std::string& head, const std::string& piece, bool numbered) {
        return [head, piece, numbered](int count) -> std::function<void()> {
            std::string text = head;
            for (int i = 0; i < count; ++i)
                text += numbered ? "key_" + std::to_string(i * 7919 % count) + piece : piece;
            return [text] { parse_ini_text(text); };
        };
    };
    const auto settings = [](const std::string& head, const std::string& piece) {
        return [head, piece](int count) -> std::function<void()> {
            return [text = head + repeated(piece, count)] { parse_settings(text, Settings{}); };
        };
    };
    std::vector<GrowthRow> rows = {
        sorted_index({"ini / mod.ini", "scattered keys", 200, ini("", " = Wert\n", true)}),
        {"ini / mod.ini", "all line breaks", 250, ini("", "\n", false)},
        {"settings file", "all line breaks", 250, settings("", "\n")},
        {"settings file", "one long value", 1250, settings("resolution = ", "1")},
        {"settings file", "many real lines", 250, settings("", "sfx_volume = 100 ; laut\n")},
        {"ini / mod.ini", "one long value", 8000, ini("name = ", "a", false)},
        {"ini / mod.ini", "one long key", 8000,
         [](int count) -> std::function<void()> {
             return [text = std::string(static_cast<std::size_t>(count), 'k') + " = Wert\n"] { parse_ini_text(text); };
         }},
    };
    // Mod folders, each listed in the load order: the engine's set and the launcher's list.
    const auto folders = [&dir](int count) {
        const std::string mods = dir.str("folders" + std::to_string(count));
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) {
            lines.push_back("Mod_" + std::to_string(i));
            std::filesystem::create_directories(std::filesystem::path(mods) / lines.back());
        }
        return std::make_pair(mods, lines);
    };
    rows.push_back({"load order (engine)", "many mod folders", 20, [folders](int count) -> std::function<void()> {
                        const auto [mods, lines] = folders(count);
                        return [mods, lines, count] {
                            ASSERT_EQ(load_mods("", mods, lines, "")->entries.size(), std::size_t(count));
                        };
                    }});
    rows.push_back({"load order (launcher)", "many mod folders", 20, [folders](int count) -> std::function<void()> {
                        const auto [mods, lines] = folders(count);
                        return [mods, count] { ASSERT_EQ(load_mod_list(mods).size(), std::size_t(count)); };
                    }});
    rows.push_back({"load order (launcher)", "lines naming no folder", 30, [&dir](int count) -> std::function<void()> {
                        const std::string mods = dir.str("lines" + std::to_string(count));
                        std::string text;
                        for (int i = 0; i < count; ++i) text += "Fehlt_" + std::to_string(i) + "\n";
                        write_text(std::filesystem::path(mods) / "load_order.txt", text);
                        return [mods, count] { ASSERT_EQ(load_mod_list(mods).size(), std::size_t(count)); };
                    }});
    rows.push_back({"load order (launcher)", "one long line", 8000, [&dir](int count) -> std::function<void()> {
                        const std::string mods = dir.str("long_line" + std::to_string(count));
                        write_text(std::filesystem::path(mods) / "load_order.txt",
                                   "# " + std::string(static_cast<std::size_t>(count), 'a') + "\n");
                        return [mods] { ASSERT_TRUE(load_mod_list(mods).empty()); };
                    }});
    return rows;
}

std::vector<GrowthRow> save_rows(TextGame& game) {
    std::vector<GrowthRow> rows;
    // The script host's quest texts with one quest id repeated: its lines join the first one's.
    rows.push_back({"save: script host", "one quest id repeated", 125, [&game](int count) -> std::function<void()> {
                        std::vector<std::uint8_t> body;
                        append_u32(body, 1);
                        append_u8(body, 0);
                        append_i32(body, 0);
                        append_i32(body, 0);
                        append_bool(body, false);
                        for (int i = 0; i < 3; ++i) append_i32(body, 0);
                        append_u64(body, 0);
                        append_u64(body, 0);
                        append_u32(body, static_cast<std::uint32_t>(count));
                        for (int i = 0; i < count; ++i) {
                            append_i32(body, 7);
                            append_u32(body, 1);
                            append_i32(body, 0);
                            append_string(body, "Zeile");
                        }
                        for (int i = 0; i < 3; ++i) append_u32(body, 0);
                        return [body, count, &game] {
                            LoadedGameParts parts;
                            GameSectionReader reader(*game.session.hero, parts);
                            SaveReader r(body.data(), body.size());
                            reader.read_section(save_tag("HOST"), r);
                            ASSERT_EQ(r.remaining(), 0u);
                            ASSERT_EQ(parts.host.quest_texts.at(7).size(), std::size_t(count));
                        };
                    }});
    rows.push_back({"save: script host", "one long quest text", 8000, [&game](int count) -> std::function<void()> {
                        std::vector<std::uint8_t> body;
                        append_u32(body, 1);
                        append_u8(body, 0);
                        append_i32(body, 0);
                        append_i32(body, 0);
                        append_bool(body, false);
                        for (int i = 0; i < 3; ++i) append_i32(body, 0);
                        append_u64(body, 0);
                        append_u64(body, 0);
                        append_u32(body, 1);
                        append_i32(body, 7);
                        append_u32(body, 1);
                        append_i32(body, 0);
                        append_string(body, std::string(static_cast<std::size_t>(count), 'a'));
                        for (int i = 0; i < 3; ++i) append_u32(body, 0);
                        return [body, count, &game] {
                            LoadedGameParts parts;
                            GameSectionReader reader(*game.session.hero, parts);
                            SaveReader r(body.data(), body.size());
                            reader.read_section(save_tag("HOST"), r);
                            ASSERT_EQ(r.remaining(), 0u);
                            ASSERT_EQ(parts.host.quest_texts.at(7).front().second.size(), std::size_t(count));
                        };
                    }});
    // A creature whose name is as long as its record: the name is read into the record once.
    rows.push_back({"save: population", "one long creature name", 8000, [&game](int count) -> std::function<void()> {
                        game::Population population;
                        game::CreatureRecord creature;
                        creature.name = std::string(static_cast<std::size_t>(count), 'a');
                        EXPECT_NE(population.add_creature(creature), nullptr);
                        std::vector<std::uint8_t> body;
                        write_population_section(body, population);
                        return [body, count, &game] {
                            LoadedGameParts parts;
                            GameSectionReader reader(*game.session.hero, parts);
                            SaveReader r(body.data(), body.size());
                            reader.read_section(save_tag("POPU"), r);
                            ASSERT_EQ(r.remaining(), 0u);
                            ASSERT_EQ(parts.population.creatures.at(0).name.size(), std::size_t(count));
                        };
                    }});
    // A payload of many sections this build does not know: read through to its end, where the
    // sections every save needs are found missing.
    rows.push_back({"save: payload", "many unknown sections", 125, [](int count) -> std::function<void()> {
                        std::vector<std::uint8_t> bytes;
                        append_save_header(bytes, make_save_header(1, 0, false, 0, 0, 1, 0.0, "Held"));
                        for (int i = 0; i < count; ++i) append_save_section(bytes, save_tag("XTRA"), {1, 2, 3, 4});
                        append_save_checksum(bytes);
                        return [bytes] {
                            LoadedSave save;
                            std::vector<SaveSection> kept;
                            std::string error;
                            try {
                                read_save_payload(bytes.data(), bytes.size(), save, &kept);
                            } catch (const std::exception& e) {
                                error = e.what();
                            }
                            ASSERT_EQ(error, "Pflichtabschnitt fehlt im Spielstand");
                        };
                    }});
    rows.push_back({"save: payload", "one long unknown section", 8000, [](int count) -> std::function<void()> {
                        std::vector<std::uint8_t> bytes;
                        append_save_header(bytes, make_save_header(1, 0, false, 0, 0, 1, 0.0, "Held"));
                        append_save_section(bytes, save_tag("XTRA"),
                                            std::vector<std::uint8_t>(static_cast<std::size_t>(count), 7));
                        append_save_checksum(bytes);
                        return [bytes] {
                            LoadedSave save;
                            std::vector<SaveSection> kept;
                            std::string error;
                            try {
                                read_save_payload(bytes.data(), bytes.size(), save, &kept);
                            } catch (const std::exception& e) {
                                error = e.what();
                            }
                            ASSERT_EQ(error, "Pflichtabschnitt fehlt im Spielstand");
                        };
                    }});
    // The native save's quest section: every word a mark, each one tried as the quest block.
    rows.push_back({"native import: quest", "all marks", 1250, [](int count) -> std::function<void()> {
                        std::vector<std::uint8_t> bytes;
                        for (std::uint32_t w :
                             {0xFEEDF00Du, 0x12341234u, 0u, 0u, 0u, 0x12341234u, 0u, 0x12341234u, 0u, 0x12341234u})
                            append_u32(bytes, w);
                        for (int i = 0; i < count; ++i) append_u32(bytes, 0x12341234u);
                        return [bytes] {
                            OriginalQuestState quest;
                            import_original_quest_state(bytes.data(), bytes.size(), quest);
                            ASSERT_FALSE(quest.valid);
                        };
                    }});
    rows.push_back({"native import: sectors", "every sector started", 200, [&game](int count) -> std::function<void()> {
                        auto session = std::make_shared<game::GameSession>(game.files, game::GameSessionOptions{});
                        auto& entries = session->sector_store.index.entries;
                        entries.clear();
                        for (int i = 0; i < count; ++i) {
                            SectorIndexEntry e;
                            e.record = i + 1;
                            e.x = i % 100;
                            e.y = i / 100 % 100;
                            entries.push_back(e);
                        }
                        auto world = std::make_shared<OriginalWorld>();
                        world->valid = true;
                        for (int i = 0; i < count; ++i) {
                            world->startedSectors.push_back(static_cast<std::uint32_t>(count - i));
                            world->storedSectors.push_back(static_cast<std::uint32_t>(count - i));
                        }
                        return [session, world] {
                            std::vector<std::string> warnings;
                            merge_imported_creatures(*session, *world, OriginalQuestState{}, warnings);
                            ASSERT_EQ(warnings.size(), 1u);
                        };
                    }});
    return rows;
}

std::vector<GrowthRow> archive_rows(test::TempDir& dir) {
    std::vector<GrowthRow> rows;
    rows.push_back({"mixed.pak", "one frame a sprite", 125, [&dir](int count) -> std::function<void()> {
                        std::vector<std::vector<unsigned char>> sprites(1);
                        sample::MixSpriteSpec sprite;
                        sprite.frames.resize(1);
                        for (int i = 0; i < count; ++i) sprites.push_back(sample::mix_sprite_bytes(sprite));
                        const std::string path = dir.str("mixed" + std::to_string(count) + ".pak");
                        const std::vector<unsigned char> file = sample::mixed_pak_file(sprites);
                        write_file(path, std::vector<std::uint8_t>(file.begin(), file.end()));
                        return [path, count] { ASSERT_EQ(MixArchive(path).frames.size(), std::size_t(count)); };
                    }});
    rows.push_back({"mixed.pak", "one sprite of many frames", 125, [&dir](int count) -> std::function<void()> {
                        sample::MixSpriteSpec sprite;
                        sprite.frames.resize(static_cast<std::size_t>(count));
                        const std::vector<std::vector<unsigned char>> sprites = {{}, sample::mix_sprite_bytes(sprite)};
                        const std::string path = dir.str("frames" + std::to_string(count) + ".pak");
                        const std::vector<unsigned char> file = sample::mixed_pak_file(sprites);
                        write_file(path, std::vector<std::uint8_t>(file.begin(), file.end()));
                        return [path, count] { ASSERT_EQ(MixArchive(path).frames.size(), std::size_t(count)); };
                    }});
    // The mod's sounds take numbers below every sound of the game's archive. Per sound the reader
    // looks the mod's file up and keeps it in a sorted map of replacements, so the row's control is
    // such a map of as many numbers: its nodes come from the same heap (wine's costs ten times the
    // native one, and dearer per node as it grows) and meet the caches as the row's do. At n the
    // sounds outweigh the archive's opening, which under wine's file calls is most of a small run.
    rows.push_back({"sound.pak with mod sounds", "numbers below the game's", 1000,
                    [&dir](int count) -> std::function<void()> {
                        std::vector<sample::PakSlot> slots(static_cast<std::size_t>(2 * count));
                        for (int i = count; i < 2 * count; ++i) slots[std::size_t(i)] = {0x20, {1, 2, 3, 4}};
                        const std::string path = dir.str("sound" + std::to_string(count) + ".pak");
                        const std::vector<unsigned char> file = sample::pak_archive_file("SND", 0, slots);
                        write_file(path, std::vector<std::uint8_t>(file.begin(), file.end()));
                        auto set = ModSet::create();
                        for (int i = 0; i < count; ++i) {
                            set->sounds[static_cast<std::uint32_t>(i)] = ModSound{"ton.wav", 0, false};
                        }
                        return [path, set, count] {
                            install_mods(set);
                            const SndArchive archive(path);
                            install_mods(nullptr);
                            ASSERT_EQ(archive.numbers().size(), std::size_t(2 * count));
                        };
                    },
                    [](int count) -> std::function<void()> {
                        return [count] {
                            std::map<std::uint32_t, SoundReplacement> replacements;
                            for (int i = 0; i < count; ++i) {
                                replacements[static_cast<std::uint32_t>(i)] = SoundReplacement{"ton.wav", false};
                            }
                            ASSERT_EQ(replacements.size(), std::size_t(count));
                        };
                    }});
    return rows;
}

TEST(TextGrowth, EveryReaderOfOutsideTextIsLinear) {
    test::keep_heap_memory();
    test::TempDir dir;
    TextGame game;
    Fonts fonts;
    std::vector<GrowthRow> rows;
    for (auto&& part : {dialog_rows(game), layout_rows(fonts), table_rows(), mod_rows(dir), script_rows(), drive_rows(),
                        ini_rows(dir), save_rows(game), archive_rows(dir)}) {
        rows.insert(rows.end(), part.begin(), part.end());
    }

    std::string table =
        "path | pattern | n | ms at n | at 16n | at 256n (64n for one long item) | control: ms at n | at 16n | "
        "at the row's far n | growth over the control's at 16n | at the far n | s the row took\n";
    for (const GrowthRow& row : rows) {
        SCOPED_TRACE(row.path + ", " + row.pattern);
        const auto started = std::chrono::steady_clock::now();
        const GrowthFigure f = measure(row);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // At 256n: "-" where the row was not run there.
        char far[3][32] = {"-", "-", "-"};
        if (f.growth_far > 0.0) {
            std::snprintf(far[0], sizeof far[0], "%.2f", f.ms[4]);
            std::snprintf(far[1], sizeof far[1], "%.2f", f.ms[5]);
            std::snprintf(far[2], sizeof far[2], "%.2f", f.growth_far);
        }
        char line[400];
        std::snprintf(line, sizeof line, "%s | %s | %d | %.3f | %.2f | %s | %.3f | %.2f | %s | %.2f | %s | %.1f%s\n",
                      row.path.c_str(), row.pattern.c_str(), row.n, f.ms[0], f.ms[1], far[0], f.ms[2], f.ms[3], far[1],
                      f.growth_16n, far[2], took, f.held ? "" : "  <- grows faster than linear");
        table += line;
        EXPECT_TRUE(f.held) << line;
    }
    install_mods(nullptr);
    std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace orvane
