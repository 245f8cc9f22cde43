// Every reader, scanner and drawer of text that comes from outside (a mod's texts, markup, tables
// and scripts, the game's tables, a save, a flow script or route, an ini file) fed the worst
// pattern of its class at n and at 4n: linear work costs about four times as much, work that
// searches again from every position or shifts a container's front at every step sixteen. The
// table it prints lists every path with its figures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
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
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"
#include "support/timing.hpp"
#include "world/game_session.hpp"
#include "world/hero.hpp"

namespace orvane {
namespace {

// Linear work at 4n costs about 4 times its cost at n (a little more where the larger input leaves
// the caches or meets a sorted index's logarithm, or a reading meets a moment of load); work that
// searches again from every position or shifts a container's front at every step costs 16 times.
constexpr double growth_limit = 5.5;

std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    write_file(path.string(), std::vector<std::uint8_t>(text.begin(), text.end()));
}

// One path fed one pattern: `make(count)` prepares the input of that size (not timed) and returns
// the work that reads it.
struct GrowthRow {
    std::string path;
    std::string pattern;
    int n = 0;
    std::function<std::function<void()>(int)> make;
};

struct GrowthFigure {
    double at_n = 0.0;
    double at_4n = 0.0;
    double control = 0.0;  // the control's growth, where it was measured
    double at_16n = 0.0;   // where 4n could not decide it
    bool held = false;
};

// Linear work shaped like the readers': a text of count words split into strings and joined again.
std::function<void()> control_work(int count) {
    return [text = repeated("Wort_12345678 ", count)] {
        std::vector<std::string> words;
        std::size_t start = 0;
        for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', start = at + 1)) {
            words.push_back(text.substr(start, at - start));
        }
        std::string joined;
        for (const std::string& w : words) joined += w + ";";
        ASSERT_EQ(words.size() * 14, joined.size());
    };
}

// Both sizes interleaved, through the timing helper's rounds. A row over the limit is measured
// again (each size keeping its least cost) beside a linear control of its sizes: a machine whose
// other work crowds the caches stretches the larger input's cost, the control's with it, and the
// limit grows with the control's growth past 4. A row still over it is judged at 16n.
GrowthFigure measure(const GrowthRow& row) {
    const std::vector<std::function<void()>> works = {row.make(row.n), row.make(4 * row.n)};
    GrowthFigure f;
    std::vector<double> best = test::interleaved_seconds(works, 1);
    f.held = best[1] <= growth_limit * best[0];
    if (!f.held) {
        const std::vector<std::function<void()>> beside = {works[0], works[1], control_work(row.n),
                                                           control_work(4 * row.n)};
        best.resize(4, 1e30);
        for (int attempt = 0; attempt < 3 && !f.held; ++attempt) {
            const std::vector<double> now = test::interleaved_seconds(beside, 1);
            for (std::size_t i = 0; i < 4; ++i) best[i] = std::min(best[i], now[i]);
            f.control = best[3] / best[2];
            f.held = best[1] <= growth_limit * std::max(1.0, f.control / 4.0) * best[0];
        }
    }
    if (!f.held) {
        // A busy machine (or wine's 10 ms thread clock) can stretch a larger input's cost by half
        // again or more, but not by a factor that grows with it: at 16n a linear path costs about
        // 16 times, one that searches again from every position 256 times; the limit lies between.
        const std::vector<double> far = test::interleaved_seconds({works[0], row.make(16 * row.n)}, 1);
        best[0] = std::min(best[0], far[0]);
        f.at_16n = far[1] * 1e3;
        f.held = far[1] <= 64.0 * best[0];
    }
    f.at_n = best[0] * 1e3;
    f.at_4n = best[1] * 1e3;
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
    rows.push_back({"dialog text runs", "all '<'", 20000, runs_of("<", "")});
    rows.push_back({"dialog text runs", "all colour tags", 20000, runs_of("<color=ff00ff00>", "Worte")});
    rows.push_back({"message text", "all '<'", 20000, [&game, &in](int count) -> std::function<void()> {
                        const std::string key = game.key_for(repeated("<", count));
                        return [&in, key] { ASSERT_FALSE(in.plain_text(key).empty()); };
                    }});
    // The dialog's lines joined: runs that stay empty or open with line breaks lead the text.
    rows.push_back({"dialog runs", "leading colour tags", 5000, [](int count) -> std::function<void()> {
                        std::vector<interact::TextRun> line(static_cast<std::size_t>(count), {"", 0xFF00FF00u});
                        line.push_back({"Worte", 0});
                        return [lines = std::vector<std::vector<interact::TextRun>>{line}] {
                            ASSERT_EQ(dialog_runs(lines).size(), 1u);
                        };
                    }});
    rows.push_back({"dialog runs", "leading line breaks", 50000, [](int count) -> std::function<void()> {
                        const std::vector<std::vector<interact::TextRun>> lines = {
                            {{std::string(static_cast<std::size_t>(count), '\n') + "Worte", 0}}};
                        return [lines] { ASSERT_EQ(dialog_runs(lines).front().text, "Worte"); };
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
        {"text drawing", "all colour tags", 2000, drawn("<color=ff00ff00>a")},
        {"text drawing", "one long word", 5000, drawn("a")},
        {"text field", "a long text", 1000, field},
        {"text layout", "all '<'", 20000, wrapped("<")},
        {"text layout", "all colour tags", 5000, wrapped("<color=ff00ff00>a")},
        {"text layout", "all blanks", 20000, wrapped(" ")},
        {"text layout", "all line breaks", 20000, wrapped("\n")},
        {"text layout", "one long word", 20000, wrapped("a")},
    };
}

std::vector<GrowthRow> table_rows() {
    const auto key_text = [](const std::string& piece, const std::string& head) {
        return [piece, head](int count) -> std::function<void()> {
            return [text = head + repeated(piece, count)] { parse_key_text(text); };
        };
    };
    const auto csv = [](const std::string& piece, const std::string& head, const std::string& tail) {
        return [piece, head, tail](int count) -> std::function<void()> {
            return [text = head + repeated(piece, count) + tail] { ASSERT_FALSE(parse_csv(text).empty()); };
        };
    };
    std::vector<GrowthRow> rows = {
        {"mod text file", "all line breaks", 50000, key_text("\n", "")},
        {"mod text file", "escapes in one line", 20000, key_text("\\n", "Schluessel=")},
        {"mod CSV table", "all separators", 20000, csv(",", "id", "")},
        {"mod CSV table", "all quotes", 20000, csv("\"\"", "id,\"", "\"")},
        {"mod CSV table", "quoted line breaks", 20000, csv("\n", "id,\"", "\"")},
        {"mod CSV table", "many empty fields", 2000, csv(",,,,,,,,,\n", "id,a,b,c,d,e,f,g,h,i\n", "")},
    };
    rows.push_back({"text table", "scattered keys", 5000, [](int count) -> std::function<void()> {
                        std::vector<std::pair<std::uint32_t, std::string>> texts;
                        for (int i = 0; i < count; ++i) texts.emplace_back(text_key("Text_" + std::to_string(i)), "x");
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
    rows.push_back({"mod folder scan", "scattered keys and rows", 1000, [&dir](int count) -> std::function<void()> {
                        const std::string mods = dir.str("scan" + std::to_string(count));
                        std::string texts;
                        std::string table = "id;flags\n";
                        for (int i = 0; i < count; ++i) {
                            texts += "Text_" + std::to_string(i * 7919 % count) + "=Wort\n";
                            table += std::to_string(i * 7919 % count) + ";1\n";
                        }
                        write_text(std::filesystem::path(mods) / "m" / "text" / "us.txt", texts);
                        write_text(std::filesystem::path(mods) / "m" / "tables" / "creature.csv", table);
                        return [mods] { ASSERT_EQ(load_mods("", mods, {"m"}, "")->entries.size(), 1u); };
                    }});
    // The game's creature records, each row of the mod's table naming one of them.
    rows.push_back({"mod table rows", "a row for every record", 2000, [](int count) -> std::function<void()> {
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
                    }});
    return rows;
}

std::vector<GrowthRow> script_rows() {
    const auto assembled = [](const std::string& head, const std::string& piece, const std::string& tail) {
        return [head, piece, tail](int count) -> std::function<void()> {
            return [text = head + repeated(piece, count) + tail] { script::assemble_net_script(text); };
        };
    };
    return {
        {"NetScript assembler", "all quotes", 20000, assembled("funktion \"F\"\n  Text 01:\"", "\\\"", "\"\nende\n")},
        {"NetScript assembler", "all separators", 5000,
         assembled("funktion \"F\"\n  AddGold 02:(", "1,", "1)\nende\n")},
        {"NetScript assembler", "a record a line", 2000, assembled("funktion \"F\"\n", "  AddGold 02:50\n", "ende\n")},
        {"NetScript assembler", "a long line of tokens", 5000, assembled("funktion \"F\"", " x", "\nende\n")},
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
    return {
        {"flow script", "all separators", 50000, flow("", ";")},
        {"flow script", "one long step", 20000, flow("say", " Wort")},
        {"flow script file", "all line breaks", 20000, flow_file("\n")},
        {"route file", "all line breaks", 50000, route("", "\n")},
        {"route file", "one long line", 20000, route("step", " 1")},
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
        {"ini / mod.ini", "scattered keys", 2000, ini("", " = Wert\n", true)},
        {"ini / mod.ini", "all line breaks", 50000, ini("", "\n", false)},
        {"settings file", "all line breaks", 50000, settings("", "\n")},
        {"settings file", "one long value", 50000, settings("resolution = ", "1")},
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
    rows.push_back({"load order (engine)", "many mod folders", 200, [folders](int count) -> std::function<void()> {
                        const auto [mods, lines] = folders(count);
                        return [mods, lines, count] {
                            ASSERT_EQ(load_mods("", mods, lines, "")->entries.size(), std::size_t(count));
                        };
                    }});
    rows.push_back({"load order (launcher)", "many mod folders", 200, [folders](int count) -> std::function<void()> {
                        const auto [mods, lines] = folders(count);
                        return [mods, count] { ASSERT_EQ(load_mod_list(mods).size(), std::size_t(count)); };
                    }});
    rows.push_back({"load order (launcher)", "lines naming no folder", 300, [&dir](int count) -> std::function<void()> {
                        const std::string mods = dir.str("lines" + std::to_string(count));
                        std::string text;
                        for (int i = 0; i < count; ++i) text += "Fehlt_" + std::to_string(i) + "\n";
                        write_text(std::filesystem::path(mods) / "load_order.txt", text);
                        return [mods, count] { ASSERT_EQ(load_mod_list(mods).size(), std::size_t(count)); };
                    }});
    return rows;
}

std::vector<GrowthRow> save_rows(TextGame& game) {
    std::vector<GrowthRow> rows;
    // The script host's quest texts with one quest id repeated: its lines join the first one's.
    rows.push_back({"save: script host", "one quest id repeated", 5000, [&game](int count) -> std::function<void()> {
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
    // A payload of many sections this build does not know: read through to its end, where the
    // sections every save needs are found missing.
    rows.push_back({"save: payload", "many unknown sections", 5000, [](int count) -> std::function<void()> {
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
    // The native save's quest section: every word a mark, each one tried as the quest block.
    rows.push_back({"native import: quest", "all marks", 50000, [](int count) -> std::function<void()> {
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
    rows.push_back(
        {"native import: sectors", "every sector started", 2000, [&game](int count) -> std::function<void()> {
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
    rows.push_back({"mixed.pak", "one frame a sprite", 5000, [&dir](int count) -> std::function<void()> {
                        std::vector<std::vector<unsigned char>> sprites(1);
                        sample::MixSpriteSpec sprite;
                        sprite.frames.resize(1);
                        for (int i = 0; i < count; ++i) sprites.push_back(sample::mix_sprite_bytes(sprite));
                        const std::string path = dir.str("mixed" + std::to_string(count) + ".pak");
                        const std::vector<unsigned char> file = sample::mixed_pak_file(sprites);
                        write_file(path, std::vector<std::uint8_t>(file.begin(), file.end()));
                        return [path, count] { ASSERT_EQ(MixArchive(path).frames.size(), std::size_t(count)); };
                    }});
    // The mod's sounds take numbers below every sound of the game's archive.
    rows.push_back(
        {"sound.pak with mod sounds", "numbers below the game's", 5000, [&dir](int count) -> std::function<void()> {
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
         }});
    return rows;
}

TEST(TextGrowth, EveryReaderOfOutsideTextIsLinear) {
    test::TempDir dir;
    TextGame game;
    Fonts fonts;
    std::vector<GrowthRow> rows;
    for (auto&& part : {dialog_rows(game), layout_rows(fonts), table_rows(), mod_rows(dir), script_rows(), drive_rows(),
                        ini_rows(dir), save_rows(game), archive_rows(dir)}) {
        rows.insert(rows.end(), part.begin(), part.end());
    }

    std::string table = "path | pattern | n | ms at n | ms at 4n | ratio | control's ratio\n";
    for (const GrowthRow& row : rows) {
        SCOPED_TRACE(row.path + ", " + row.pattern);
        const GrowthFigure f = measure(row);
        char line[256];
        char control[32] = "-";
        if (f.control > 0.0) std::snprintf(control, sizeof control, "%.2f", f.control);
        char far[64] = "";
        if (f.at_16n > 0.0) std::snprintf(far, sizeof far, " | at 16n %.2f (x%.1f)", f.at_16n, f.at_16n / f.at_n);
        std::snprintf(line, sizeof line, "%s | %s | %d | %.2f | %.2f | %.2f | %s%s%s\n", row.path.c_str(),
                      row.pattern.c_str(), row.n, f.at_n, f.at_4n, f.at_4n / f.at_n, control, far,
                      f.held ? "" : "  <- grows faster than linear");
        table += line;
        EXPECT_TRUE(f.held) << line;
    }
    install_mods(nullptr);
    std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace orvane
