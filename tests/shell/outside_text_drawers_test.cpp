// Every drawer of a text that comes from a mod, a save or a peer, drawn by the software renderer at
// 1024 x 768 with a text of n and of 4n characters, n already far wider or taller than its space: a
// frame at 4n costs about what it costs at n, and no texture made while drawing is larger than the
// frame (the fonts' glyph pages, made whatever the text, aside).

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/game_data.hpp"
#include "data/game_files.hpp"
#include "data/text_table.hpp"
#include "data/texture_archive.hpp"
#include "interact/interact_fixture.hpp"
#include "net/net_overlay.hpp"
#include "render/archive_set.hpp"
#include "render/glyph_font.hpp"
#include "render/gui_painter.hpp"
#include "render/model_archive.hpp"
#include "render/soft_renderer.hpp"
#include "savefile/hero_file.hpp"
#include "shell/screen_hits.hpp"
#include "shell/ui_input.hpp"
#include "support/timing.hpp"
#include "ui/front_end_menu.hpp"
#include "ui/hud.hpp"
#include "ui/menu_textures.hpp"

namespace orvane::outside_text_test {
namespace {

constexpr std::int32_t frame_width = 1024;
constexpr std::int32_t frame_height = 768;

// Draws through the software renderer and notes the largest texture made since the last reset.
class NotingRenderer : public Renderer {
public:
    NotingRenderer()
        : inner_(create_soft_renderer(ScreenMode{DisplayMode::window, frame_width, frame_height, false})) {}

    std::int32_t widest = 0;
    std::int32_t tallest = 0;
    void reset() { widest = tallest = 0; }

    const char* name() const override { return inner_->name(); }
    std::int32_t width() const override { return inner_->width(); }
    std::int32_t height() const override { return inner_->height(); }
    const ScreenMode& screen_mode() const override { return inner_->screen_mode(); }
    bool set_screen_mode(const ScreenMode& mode) override { return inner_->set_screen_mode(mode); }
    TextureId create_texture(const Image& picture, std::uint8_t format) override {
        // A glyph page has its fixed size whatever text fills it.
        if (picture.width != GlyphPage::size || picture.height != GlyphPage::size) {
            widest = std::max(widest, picture.width);
            tallest = std::max(tallest, picture.height);
        }
        return inner_->create_texture(picture, format);
    }
    bool update_texture(TextureId id, const Image& picture) override { return inner_->update_texture(id, picture); }
    void release_texture(TextureId id) override { inner_->release_texture(id); }
    bool texture_size(TextureId id, std::int32_t* w, std::int32_t* h) const override {
        return inner_->texture_size(id, w, h);
    }
    bool begin_frame(std::uint32_t rgb) override { return inner_->begin_frame(rgb); }
    void end_frame(Image* screenshot) override { inner_->end_frame(screenshot); }
    void set_clip_rect(const IntRect* rect) override { inner_->set_clip_rect(rect); }
    void set_filtering(bool bilinear) override { inner_->set_filtering(bilinear); }
    void draw_sprite(TextureId id, const IntRect* source, const FloatRect* dest, std::uint32_t argb,
                     BlendMode blend) override {
        inner_->draw_sprite(id, source, dest, argb, blend);
    }
    void draw_triangles(TextureId id, const RenderVertex* v, std::int32_t count, BlendMode blend,
                        DepthMode depth) override {
        inner_->draw_triangles(id, v, count, blend, depth);
    }
    void set_alpha_test(bool on, std::uint8_t reference) override { inner_->set_alpha_test(on, reference); }
    void set_texture_wrap(bool repeat) override { inner_->set_texture_wrap(repeat); }
    bool update_texture_rect(TextureId id, std::int32_t x, std::int32_t y, const Image& picture) override {
        return inner_->update_texture_rect(id, x, y, picture);
    }
    void draw_masked_triangles(TextureId id, TextureId mask, const MaskedRenderVertex* v, std::int32_t count,
                               BlendMode blend, DepthMode depth) override {
        inner_->draw_masked_triangles(id, mask, v, count, blend, depth);
    }
    std::int32_t max_texture_size() const override { return inner_->max_texture_size(); }
    void draw_image_fitted(const Image& picture) override { inner_->draw_image_fitted(picture); }

private:
    std::unique_ptr<Renderer> inner_;
};

// Plain words, as a mod's text or a peer's line has them, cut to `bytes`.
std::string words_of(std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += "Feldzug ";
    out.resize(bytes);
    return out;
}

struct HeroSink : interact::ItemSink {
    bool receive_item(const interact::LootItem&) override { return true; }
    void receive_gold(std::int64_t) override {}
};

// The menus and the running game of the sample game, drawn into one noting renderer.
struct DrawerFixture : testing::Test {
    interact::RunningGame game;
    HeroSink sink;
    interact::Interaction& in = game.interaction;
    FontFiles font_files;
    FontSet fonts;
    NotingRenderer renderer;
    GuiPainter painter{&fonts, nullptr};
    ScreenHits hits[2];
    WorldCamera camera;
    GameFiles files = test::shared_sample_game().files();
    std::unique_ptr<GameData> menu_texts[2];
    std::unique_ptr<TextureArchive> archive;
    std::unique_ptr<ModelArchive> models;
    ArchiveSet model_textures;
    std::unique_ptr<MenuTextures> menu_textures;
    std::deque<net::NetLogLine> chat_log[2];

    void SetUp() override {
        for (std::uint8_t face : {std::uint8_t{0}, std::uint8_t{1}}) {
            ASSERT_TRUE(font_files.add(test::shared_sample_game().dir.str(std::string("game/") + font_file(face))));
        }
        in.item_sink = &sink;
        camera.zoom = 1.0;
        camera.width = frame_width;
        camera.height = frame_height;
        ASSERT_EQ(game.session.phase, 6);
        menu_texts[0] = create_game_data(files, load_hero_file);
        menu_texts[1] = std::make_unique<GameData>(*menu_texts[0]);
        archive = std::make_unique<TextureArchive>(files.require("PAK/texture.pak"));
        models = std::make_unique<ModelArchive>(files.require("PAK/models.pak"));
        model_textures.add(archive.get());
        menu_textures = std::make_unique<MenuTextures>(&files, &renderer, archive.get());
        menu_textures->bind(models.get(), &model_textures, &menu_texts[0]->items);
    }
    void TearDown() override {
        fonts.release_all(&renderer);
        menu_textures.reset();
        fonts.fonts.clear();
        font_files.remove_all();
    }

    void set_text(GameData& data, const std::string& key, const std::string& value) {
        data.texts.set_texts({{text_key(key), value}});
    }

    // One frame of a menu screen that `prepare` opened on a fresh menu, which the work keeps; each
    // size of text has its own texts.
    std::function<void()> menu_frame(int slot, const std::function<void(FrontEndMenu&)>& prepare) {
        MenuData data;
        data.texts = menu_texts[slot].get();
        data.hero_templates = &menu_texts[slot]->hero_templates;
        data.item_types = &menu_texts[slot]->items;
        data.weapons = &menu_texts[slot]->weapons;
        auto menu = std::make_shared<FrontEndMenu>(false, &fonts, data);
        menu->set_menu_textures(menu_textures.get());
        prepare(*menu);
        return [this, menu] {
            GuiInput input;
            input.mouse_x = -100;
            input.mouse_y = -100;
            menu->screen_entered = menu->menu_clock - 1.0;
            renderer.begin_frame(0);
            menu->frame(&renderer, frame_width, frame_height, input);
            renderer.end_frame(nullptr);
        };
    }

    // One frame of the hero screen with the second hero chosen, and whether its texts still wait to
    // be measured.
    std::pair<std::function<void()>, std::function<bool()>> hero_screen_frame(int slot) {
        FrontEndMenu* shown = nullptr;
        std::function<void()> frame = menu_frame(slot, [&shown](FrontEndMenu& m) {
            m.open_hero_screen(0, true);
            m.select_hero(1);
            shown = &m;
        });
        return std::pair(frame, std::function<bool()>([shown] { return shown->screen_painter.layout.waiting(); }));
    }

    // One frame of the in-game overlays over the world's hits, after `prepare` set the layer's
    // state for this size of text (the overlays of each size keep their own records).
    std::function<void()> overlay_frame(int slot, std::function<void()> prepare, std::vector<scene::ActorHit> actors,
                                        ActorPick hover = {}) {
        return [this, slot, prepare, actors, hover] {
            prepare();
            renderer.begin_frame(0);
            painter.begin_frame(&renderer, VirtualScreen(), UiInput{});
            hits[slot].draw_overlays(painter, &in, &game.session, camera, actors, hover, UiInput{});
            renderer.end_frame(nullptr);
        };
    }

    // Messages of the text: three in the screen's centre column, or one over its speaker in view.
    std::function<void()> messages(const std::string& text, int slot, bool spoken) {
        const std::string key = "Probe_Nachricht_" + std::to_string(slot);
        set_text(*game.session.game_data, key, text);
        const std::uint32_t speaker = spoken ? some_creature().id : 0;
        std::vector<scene::ActorHit> actors;
        if (spoken) actors.push_back(creature_hit());
        return overlay_frame(
            slot,
            [this, key, speaker] {
                in.shown_dialog = interact::DialogState{};
                in.messages.assign(speaker != 0 ? 1 : 3, interact::PlayerMessage{key, 1e9, speaker});
            },
            actors);
    }

    game::CreatureRecord& some_creature() { return game.session.population.creatures.front(); }
    scene::ActorHit creature_hit() {
        scene::ActorHit hit;
        hit.kind = 1;
        hit.id = some_creature().id;
        hit.min_x = 480;
        hit.max_x = 540;
        hit.min_y = 300;
        hit.max_y = 400;
        return hit;
    }
    // The pick of the mouse resting on the creature `hit` shows.
    static ActorPick hover_over(const scene::ActorHit& hit) {
        ActorPick hover;
        hover.kind = 1;
        hover.id = hit.id;
        hover.x0 = hit.min_x;
        hover.y0 = hit.min_y;
        hover.x1 = hit.max_x;
        hover.y1 = hit.max_y;
        return hover;
    }
};

struct Drawer {
    const char* what;
    // The work that draws one frame of the text; slot 0 and 1 keep apart what the two sizes keep.
    std::function<std::function<void()>(const std::string&, int)> make;
};

TEST_F(DrawerFixture, EveryDrawerOfOutsideTextCostsWhatTheScreenShows) {
    ASSERT_FALSE(game.session.population.creatures.empty());
    const std::vector<Drawer> drawers = {
        {"main menu label, focused",
         [&](const std::string& t, int slot) {
             set_text(*menu_texts[slot], "UI_MAINMENU_CAMPAIGN_ORVANE", t);
             return menu_frame(slot, [](FrontEndMenu& m) {
                 m.show_screen(MenuScreen::main);
                 m.focus = 0;
                 m.keyboard_focus = true;
             });
         }},
        {"main menu label",
         [&](const std::string& t, int slot) {
             set_text(*menu_texts[slot], "UI_MAINMENU_CAMPAIGN_ORVANE", t);
             return menu_frame(slot, [](FrontEndMenu& m) { m.show_screen(MenuScreen::main); });
         }},
        {"quit prompt",
         [&](const std::string& t, int slot) {
             set_text(*menu_texts[slot], "UI_BUSY_REALLY_QUIT3", t);
             return menu_frame(slot, [](FrontEndMenu& m) {
                 m.open_prompt(0, "", 0);
                 m.prompt_variant = 3;
             });
         }},
        {"credits",
         [&](const std::string& t, int slot) {
             return menu_frame(slot, [t](FrontEndMenu& m) {
                 m.show_screen(MenuScreen::credits);
                 m.credits_lines.assign(40, CreditsLine{std::make_shared<const std::string>(t), true});
                 // The list has scrolled up to fill the screen.
                 m.credits_started = m.menu_clock - 15.0;
             });
         }},
        {"session list",
         [&](const std::string& t, int slot) {
             return menu_frame(slot, [t](FrontEndMenu& m) {
                 m.show_screen(MenuScreen::multiplayer);
                 net::LobbyRow row;
                 row.name = t;
                 row.compatible = true;
                 m.set_session_list(std::vector<net::LobbyRow>(8, row));
             });
         }},
        {"save names",
         [&](const std::string& t, int slot) {
             return menu_frame(slot, [t](FrontEndMenu& m) {
                 m.open_saves(0);
                 std::vector<SaveSlotEntry> rows;
                 for (std::int32_t i = 1; i <= 6; ++i) {
                     SaveSlotEntry row;
                     row.slot = i;
                     row.name = t;
                     row.file_name = t;
                     rows.push_back(row);
                 }
                 m.set_save_list(rows);
             });
         }},
        {"dialog",
         [&](const std::string& t, int slot) {
             const std::string key = "Probe_Dialog_" + std::to_string(slot);
             set_text(*game.session.game_data, key, t);
             return overlay_frame(slot,
                                  [this, key] {
                                      in.messages.clear();
                                      in.shown_dialog = interact::DialogState{};
                                      in.shown_dialog.shown = true;
                                      in.shown_dialog.lines = {key};
                                      in.shown_dialog.buttons = {{key, "Fehlende_Funktion"}};
                                  },
                                  {});
         }},
        {"message", [&](const std::string& t, int slot) { return messages(t, slot, false); }},
        {"speech bubble", [&](const std::string& t, int slot) { return messages(t, slot, true); }},
        {"hover name",
         [&](const std::string& t, int slot) {
             const scene::ActorHit hit = creature_hit();
             const ActorPick hover = hover_over(hit);
             return overlay_frame(
                 slot,
                 [this, t] {
                     in.shown_dialog = interact::DialogState{};
                     in.messages.clear();
                     some_creature().name = t;
                 },
                 {hit}, hover);
         }},
        {"tooltip",
         [&](const std::string& t, int /*slot*/) {
             auto hud = std::make_shared<hud::Hud>();
             hud->tooltip_text = std::make_shared<const std::string>(t);
             hud->tooltip_x = 512;
             hud->tooltip_y = 384;
             return std::function<void()>([this, hud] {
                 renderer.begin_frame(0);
                 painter.begin_frame(&renderer, VirtualScreen(), UiInput{});
                 hud->draw_tooltip(painter, *game.session.hero);
                 renderer.end_frame(nullptr);
             });
         }},
        {"text field",
         [&](const std::string& t, int /*slot*/) {
             return std::function<void()>([this, t] {
                 renderer.begin_frame(0);
                 painter.begin_frame(&renderer, VirtualScreen(), UiInput{});
                 gui_text_field(painter, {380, 575, 264, 24}, t, true, true);
                 renderer.end_frame(nullptr);
             });
         }},
        {"chat and names of peers",
         [&](const std::string& t, int slot) {
             chat_log[slot].assign(7, net::NetLogLine{t, t, 0.0, 1});
             return std::function<void()>([this, t, slot] {
                 net::OverlayFrame frame;
                 frame.heroes.push_back(net::OverlayHero{1, t, 512, 300});
                 frame.status = t;
                 frame.log = &chat_log[slot];
                 frame.chat_open = true;
                 frame.chat_text = t;
                 renderer.begin_frame(0);
                 net::draw_net_overlay(renderer, painter.layout, VirtualScreen(), frame);
                 renderer.end_frame(nullptr);
             });
         }},
    };

    // 24,000 characters of plain words run some 200,000 pixels wide and fill 80 dialog lines.
    constexpr std::size_t n = 24000;
    std::string table;
    for (const Drawer& d : drawers) {
        std::vector<std::function<void()>> works;
        std::vector<std::int32_t> widest;
        std::vector<std::int32_t> tallest;
        for (const std::size_t size : {n, 4 * n}) {
            const int slot = size == n ? 0 : 1;
            std::function<void()> frame = d.make(words_of(size), slot);
            renderer.reset();
            frame();
            frame();
            widest.push_back(renderer.widest);
            tallest.push_back(renderer.tallest);
            works.push_back(frame);
        }
        const test::GrowthCheck check = test::growth_check(
            works, [](const std::vector<double>& s) { return s[1] <= 1.5 * s[0]; }, 5);
        const std::string line = std::string(d.what) + ": " + check.text({"n", "4n"}) + ", textures up to " +
                                 std::to_string(widest[1]) + " x " + std::to_string(tallest[1]);
        table += line + "\n";
        EXPECT_TRUE(check.held) << line;
        for (std::size_t i = 0; i < widest.size(); ++i) {
            EXPECT_LE(widest[i], frame_width) << line;
            EXPECT_LE(tallest[i], frame_height) << line;
        }
    }
    std::cout << table;
}

// Many long texts at once, each of its own: the rows, messages and labels a mod can fill a screen
// with, 1 MB each. After the frame that first shows them, a frame costs about what the same screen
// full of texts of normal length costs: a text that stays is neither read, compared nor laid out
// again.
TEST_F(DrawerFixture, ManyLongTextsOnOneScreenCostAboutWhatNormalTextsCost) {
    const auto long_text = [](int i) {
        std::string t = words_of(std::size_t{1} << 20);
        t.replace(0, 8, "Zeile" + std::to_string(100 + i));
        return t;
    };
    // The control: texts as wide as the screen and short enough to be walked whole each frame, so
    // that both screens draw as many glyphs.
    const auto normal_text = [](int i) {
        std::string t = words_of(900);
        t.replace(0, 8, "Zeile" + std::to_string(100 + i));
        return t;
    };
    const std::vector<std::string> main_keys = {
        "UI_MAINMENU_CAMPAIGN_ORVANE", "UI_MAINMENU_CAMPAIGN_ADDON", "1042", "1043", "1045", "1044", "1046"};
    // How much more a frame with the long texts may cost: the screens that draw many long texts at
    // once within twice, the ones whose texts are read each frame within a third more, as a text
    // that stays costs nothing of its length.
    struct Screen {
        const char* what;
        double allowed;
        std::function<std::function<void()>(const std::function<std::string(int)>&, int)> make;
    };
    const std::vector<Screen> screens = {
        {"40 credits rows", 2.0,
         [&](const std::function<std::string(int)>& text, int slot) {
             std::vector<CreditsLine> rows;
             for (int i = 0; i < 40; ++i)
                 rows.push_back(CreditsLine{std::make_shared<const std::string>(text(i)), true});
             return menu_frame(slot, [rows](FrontEndMenu& m) {
                 m.show_screen(MenuScreen::credits);
                 m.credits_lines = rows;
                 m.credits_started = m.menu_clock - 15.0;
             });
         }},
        {"seven main menu labels, one focused", 1.3,
         [&](const std::function<std::string(int)>& text, int slot) {
             for (int i = 0; i < 7; ++i) {
                 const std::string& key = main_keys[static_cast<std::size_t>(i)];
                 const std::uint32_t id =
                     key[0] == '1' ? number_text_key(static_cast<std::uint32_t>(std::stoul(key))) : text_key(key);
                 menu_texts[slot]->texts.set_texts({{id, text(i)}});
             }
             return menu_frame(slot, [](FrontEndMenu& m) {
                 m.show_screen(MenuScreen::main);
                 m.focus = 0;
                 m.keyboard_focus = true;
             });
         }},
        {"quit prompt", 1.3,
         [&](const std::function<std::string(int)>& text, int slot) {
             set_text(*menu_texts[slot], "UI_BUSY_REALLY_QUIT3", text(0));
             return menu_frame(slot, [](FrontEndMenu& m) {
                 m.open_prompt(0, "", 0);
                 m.prompt_variant = 3;
             });
         }},
        {"six messages", 2.0,
         [&](const std::function<std::string(int)>& text, int slot) {
             std::vector<interact::PlayerMessage> shown;
             for (int i = 0; i < 6; ++i) {
                 const std::string key = "Probe_Meldung_" + std::to_string(slot) + "_" + std::to_string(i);
                 set_text(*game.session.game_data, key, text(i));
                 shown.push_back(interact::PlayerMessage{key, 1e9, 0});
             }
             return overlay_frame(slot,
                                  [this, shown] {
                                      in.shown_dialog = interact::DialogState{};
                                      in.messages.assign(shown.begin(), shown.end());
                                  },
                                  {});
         }},
    };
    std::string table;
    for (const Screen& screen : screens) {
        const std::function<void()> normal = screen.make(normal_text, 0);
        const std::function<void()> long_ones = screen.make(long_text, 1);
        normal();
        long_ones();
        long_ones();
        const test::GrowthCheck check = test::growth_check(
            {normal, long_ones}, [&](const std::vector<double>& s) { return s[1] <= screen.allowed * s[0]; }, 5);
        const std::string line = std::string(screen.what) + ": " + check.text({"normal texts", "1 MB texts"});
        table += line + "\n";
        EXPECT_TRUE(check.held) << line;
    }
    std::cout << table;
}

}  // namespace
}  // namespace orvane::outside_text_test

namespace orvane::outside_text_test {
namespace {

// The frame that first shows long texts, here six new messages of 1 MB, costs about what a frame
// that first shows six new messages of normal length costs: a new long text is read once and
// measured over the next frames, a few megabytes a frame, and shown once it is; no frame walks a
// long text whole.
TEST_F(DrawerFixture, TheFrameThatFirstShowsLongTextsCostsAboutANormalOne) {
    int made = 0;
    // Six messages of texts the table has never given out, each frame with its own.
    const auto first_frame = [&](std::size_t bytes) {
        std::vector<interact::PlayerMessage> shown;
        for (int i = 0; i < 6; ++i) {
            const std::string key = "Neue_Meldung_" + std::to_string(made++);
            std::string text = words_of(bytes);
            text.replace(0, 8, "Zeile" + std::to_string(made));
            set_text(*game.session.game_data, key, text);
            shown.push_back(interact::PlayerMessage{key, 1e9, 0});
        }
        const std::function<void()> frame =
            overlay_frame(1, [this, shown] { in.messages.assign(shown.begin(), shown.end()); }, {});
        return test::thread_ms_of(frame);
    };
    double normal = 1e30;
    double long_ones = 1e30;
    const auto held = [&] { return long_ones <= 2.5 * normal; };
    // At least three frames of each, up to eight while the rule does not hold.
    for (int round = 0; round < 8 && (round < 3 || !held()); ++round) {
        normal = std::min(normal, first_frame(900));
        long_ones = std::min(long_ones, first_frame(std::size_t{1} << 20));
    }
    std::cout << "first frame of six new 1 MB messages " << long_ones << " ms, of six normal ones " << normal
              << " ms\n";
    EXPECT_TRUE(held()) << "first frame of six new 1 MB messages " << long_ones << " ms, of six normal ones " << normal
                        << " ms";
    // They are shown once measured.
    for (int i = 0; i < 20 && painter.layout.waiting(); ++i) overlay_frame(1, [] {}, {})();
    EXPECT_FALSE(painter.layout.waiting());
}

}  // namespace
}  // namespace orvane::outside_text_test

namespace orvane::outside_text_test {
namespace {

// A long text of plain words that starts with its own word, so that texts of one screen differ.
std::string long_words(std::size_t bytes, int i) {
    std::string t = words_of(bytes);
    t.replace(0, 8, "Zeile" + std::to_string(100 + i));
    return t;
}

// The id the menus look a key up by: digits as a number, any other key hashed.
std::uint32_t menu_key_id(const std::string& key) {
    return key.find_first_not_of("0123456789") == std::string::npos
               ? number_text_key(static_cast<std::uint32_t>(std::stoul(key)))
               : text_key(key);
}

// Items of one type lying on the ground, one ActorHit each across the screen.
std::vector<scene::ActorHit> lay_items(interact::Interaction& in, std::uint32_t type,
                                       const std::vector<std::int64_t>& amounts) {
    std::vector<scene::ActorHit> hits;
    const double x = 3236.5 * 53.66563;
    const double y = 3240.5 * 53.66563;
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        interact::LootItem item;
        item.type_id = type;
        item.amount = amounts[i];
        in.place_ground_item(item, x + 40.0 * static_cast<double>(i), y, 0, {0, 0, 0});
        scene::ActorHit hit;
        hit.kind = 2;
        hit.id = in.ground_items.back().object_id;
        hit.anchor_x = -400.0 + 90.0 * static_cast<double>(i);
        hit.min_y = 80.0f + 60.0f * static_cast<float>(i);
        hits.push_back(hit);
    }
    return hits;
}

// Long texts handed to the drawers that make their strings each frame: ground labels joined from
// an amount and a name, the name under the cursor, an item's tooltip, the hero screen's class
// name, its line of six attribute names and its captions. Once they show, a frame costs about what
// the same screen with texts of normal length costs: each text is converted, joined and walked
// once, whoever made the string, beyond the size the layout keeps of a copy and beyond what it
// keeps of many copies together.
TEST_F(DrawerFixture, TextsTheDrawersJoinOrCopyAreMadeOnceWhileTheyShow) {
    GameData& data = *game.session.game_data;
    game::Hero& hero = *game.session.hero;
    ASSERT_EQ(hero.game_data, &data);
    ASSERT_FALSE(game.session.population.creatures.empty());
    constexpr std::size_t mb = std::size_t{1} << 20;
    struct Screen {
        const char* what;
        std::size_t long_bytes;
        // One frame of the screen with texts of `bytes`; whether a long text still waits to show.
        std::function<std::pair<std::function<void()>, std::function<bool()>>(std::size_t bytes, int slot)> make;
    };
    const auto overlays_waiting = [this] { return painter.layout.waiting(); };
    const std::vector<Screen> screens = {
        {"ten ground labels of one name and ten amounts, 2 MB each", 2 * mb,
         [&](std::size_t bytes, int slot) {
             const std::uint32_t type = 7000 + static_cast<std::uint32_t>(slot);
             data.texts.set_texts({{text_key(std::to_string(type)), long_words(bytes, slot)}});
             const std::vector<scene::ActorHit> actors = lay_items(in, type, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
             return std::pair(overlay_frame(
                                  slot,
                                  [this] {
                                      in.shown_dialog = interact::DialogState{};
                                      in.messages.clear();
                                  },
                                  actors),
                              overlays_waiting);
         }},
        {"the name under the cursor, 5 MB", 5 * mb,
         [&](std::size_t bytes, int slot) {
             const std::string key = "Probe_Name_" + std::to_string(slot);
             set_text(data, key, long_words(bytes, slot));
             const scene::ActorHit hit = creature_hit();
             const ActorPick hover = hover_over(hit);
             return std::pair(overlay_frame(
                                  slot,
                                  [this, key] {
                                      in.shown_dialog = interact::DialogState{};
                                      in.messages.clear();
                                      some_creature().name = "res:" + key;
                                  },
                                  {hit}, hover),
                              overlays_waiting);
         }},
        {"an item's tooltip, its name 5 MB", 5 * mb,
         [&](std::size_t bytes, int slot) {
             const std::uint32_t name = text_key("Probe_Gegenstand_" + std::to_string(slot)) & 0x7FFFFFFFu;
             data.texts.set_texts({{name, long_words(bytes, slot)}});
             game::InventoryItem item = game::make_inventory_item(data, 700);
             item.name_text = name;
             auto hud = std::make_shared<hud::Hud>();
             hud->tooltip_item = hero.inventory.add_to_backpack(item);
             hud->tooltip_x = 512;
             hud->tooltip_y = 200;
             EXPECT_NE(hud->tooltip_item, 0u);
             return std::pair(std::function<void()>([this, hud, &hero] {
                                  renderer.begin_frame(0);
                                  painter.begin_frame(&renderer, VirtualScreen(), UiInput{});
                                  hud->draw_tooltip(painter, hero);
                                  renderer.end_frame(nullptr);
                              }),
                              overlays_waiting);
         }},
        {"the hero screen: class name and captions 5 MB, six attribute names 1 MB", 5 * mb,
         [&](std::size_t bytes, int slot) {
             GameData& texts = *menu_texts[slot];
             const std::string hero_class = std::to_string(six_hero_lineup()[1].hero_class);
             for (const std::string& key : {hero_class, std::string("UI_NET_BACK"), std::string("1029")}) {
                 texts.texts.set_texts({{menu_key_id(key), long_words(bytes, slot)}});
             }
             for (int i = 0; i < 6; ++i) {
                 texts.texts.set_texts({{number_text_key(1090 + static_cast<std::uint32_t>(i)),
                                         long_words(std::max<std::size_t>(bytes / 5, 100), i)}});
             }
             // The frame keeps the menu; the waiting flag is read from it.
             return hero_screen_frame(slot);
         }},
        {"the quit prompt, one word of 5 MB", 5 * mb,
         [&](std::size_t bytes, int slot) {
             std::string word = "Zeile" + std::to_string(100 + slot);
             word.resize(bytes, 'w');
             menu_texts[slot]->texts.set_texts({{text_key("UI_BUSY_REALLY_QUIT3"), word}});
             FrontEndMenu* shown = nullptr;
             std::function<void()> frame = menu_frame(slot, [&shown](FrontEndMenu& m) {
                 m.open_prompt(0, "", 0);
                 m.prompt_variant = 3;
                 shown = &m;
             });
             return std::pair(frame, std::function<bool()>([shown] {
                                  return !shown->prompt_lines.counted() || shown->prompt_painter.layout.waiting();
                              }));
         }},
        {"the hero screen's difficulty drop-down, its items 5 MB", 5 * mb,
         [&](std::size_t bytes, int slot) {
             for (const char* key : {"UI_DIFFICULTY_BRONZE", "UI_DIFFICULTY_SILVER"}) {
                 menu_texts[slot]->texts.set_texts({{text_key(key), long_words(bytes, slot)}});
             }
             return hero_screen_frame(slot);
         }},
        {"the hero-file screen: three level lines and the drop-down's items of 5 MB", 5 * mb,
         [&](std::size_t bytes, int slot) {
             for (const char* key : {"1070", "UI_DIFFICULTY_BRONZE", "UI_DIFFICULTY_SILVER"}) {
                 menu_texts[slot]->texts.set_texts({{menu_key_id(key), long_words(bytes, slot)}});
             }
             std::vector<HeroFileInfo> heroes(3);
             for (int i = 0; i < 3; ++i) {
                 HeroFileInfo& file = heroes[static_cast<std::size_t>(i)];
                 file.slot = i;
                 file.level = 30 + i;
                 file.hero_class = 7;
                 file.name = "Held" + std::to_string(i);
                 file.flags = {0, 1, 1, 0, 0, 0};
             }
             FrontEndMenu* shown = nullptr;
             std::function<void()> frame = menu_frame(slot, [&shown, heroes](FrontEndMenu& m) {
                 m.menu_data.hero_files = heroes;
                 m.open_hero_files();
                 m.selected_hero = 0;
                 shown = &m;
             });
             return std::pair(frame, std::function<bool()>([shown] { return shown->screen_painter.layout.waiting(); }));
         }},
    };
    std::string table;
    for (const Screen& screen : screens) {
        const auto [normal, normal_waiting] = screen.make(900, 0);
        const auto [long_ones, long_waiting] = screen.make(screen.long_bytes, 1);
        // The long texts are measured a few megabytes a frame before they show, within 40 frames.
        for (const auto& [frame, waiting] : {std::pair(normal, normal_waiting), std::pair(long_ones, long_waiting)}) {
            frame();
            for (int i = 0; i < 40 && waiting(); ++i) frame();
            EXPECT_FALSE(waiting()) << screen.what << ": not shown after 40 frames";
        }
        const test::GrowthCheck check = test::growth_check(
            {normal, long_ones}, [](const std::vector<double>& s) { return s[1] <= 2.0 * s[0]; }, 5);
        const std::string line = std::string(screen.what) + ": " + check.text({"normal texts", "long texts"});
        table += line + "\n";
        EXPECT_TRUE(check.held) << line;
    }
    std::cout << table;
}

// Texts of 10 MB, 70 MB together, past the 64 MB the text table keeps converted, on the screens
// that show them every frame: each screen holds its texts while it shows them, so that none is
// converted again (the table's count of what it would convert stays 0) whatever the table's bound.
TEST_F(DrawerFixture, TextsPastTheTablesBoundAreHeldByTheScreenThatShowsThem) {
    constexpr std::size_t bytes = std::size_t{10} << 20;
    const std::vector<std::string> main_keys = {
        "UI_MAINMENU_CAMPAIGN_ORVANE", "UI_MAINMENU_CAMPAIGN_ADDON", "1042", "1043", "1045", "1044", "1046"};
    struct Screen {
        const char* what;
        const TextTable* table;
        std::vector<std::uint32_t> ids;
        std::function<void()> frame;
    };
    std::vector<Screen> screens;
    {
        std::vector<std::pair<std::uint32_t, std::string>> texts;
        for (std::size_t i = 0; i < main_keys.size(); ++i) {
            texts.emplace_back(menu_key_id(main_keys[i]), long_words(bytes, static_cast<int>(i)));
        }
        menu_texts[0]->texts.set_texts(texts);
        Screen s{"seven main menu labels", &menu_texts[0]->texts, {}, {}};
        for (const auto& t : texts) s.ids.push_back(t.first);
        s.frame = menu_frame(0, [](FrontEndMenu& m) { m.show_screen(MenuScreen::main); });
        screens.push_back(std::move(s));
    }
    {
        std::vector<std::pair<std::uint32_t, std::string>> texts;
        std::string credits;
        for (int i = 0; i < 7; ++i) {
            const std::string key = "Probe_Abspann_" + std::to_string(i);
            texts.emplace_back(text_key(key), long_words(bytes, i));
            credits += "TYPE = " + key + "\n";
        }
        menu_texts[1]->texts.set_texts(texts);
        MenuData md;
        md.texts = menu_texts[1].get();
        md.hero_templates = &menu_texts[1]->hero_templates;
        md.credits_text = credits;
        auto menu = std::make_shared<FrontEndMenu>(false, &fonts, md);
        menu->set_menu_textures(menu_textures.get());
        menu->show_screen(MenuScreen::credits);
        // The seven rows have scrolled up into the screen.
        menu->credits_started = menu->menu_clock - 8.0;
        Screen s{"seven credits rows", &menu_texts[1]->texts, {}, {}};
        for (const auto& t : texts) s.ids.push_back(t.first);
        s.frame = [this, menu] {
            renderer.begin_frame(0);
            menu->frame(&renderer, frame_width, frame_height, GuiInput{});
            renderer.end_frame(nullptr);
        };
        screens.push_back(std::move(s));
    }
    {
        GameData& data = *game.session.game_data;
        std::vector<scene::ActorHit> actors;
        Screen s{"seven ground labels", &data.texts, {}, {}};
        for (std::uint32_t i = 0; i < 7; ++i) {
            const std::uint32_t type = 7100 + i;
            s.ids.push_back(text_key(std::to_string(type)));
            data.texts.set_texts({{s.ids.back(), long_words(bytes, static_cast<int>(i))}});
        }
        for (std::uint32_t i = 0; i < 7; ++i) {
            const std::vector<scene::ActorHit> one = lay_items(in, 7100 + i, {0});
            actors.push_back(one.front());
            actors.back().anchor_x = -400.0 + 120.0 * i;
            actors.back().min_y = 100.0f + 80.0f * static_cast<float>(i);
        }
        s.frame = overlay_frame(
            0, [this] { in.messages.clear(); }, actors);
        screens.push_back(std::move(s));
    }
    for (const Screen& screen : screens) {
        for (int frame = 0; frame < 3; ++frame) {
            screen.frame();
            std::size_t unconverted = 0;
            for (const std::uint32_t id : screen.ids) unconverted += screen.table->unconverted_bytes(id);
            EXPECT_EQ(unconverted, 0u) << screen.what << ", frame " << frame;
        }
    }
}

}  // namespace
}  // namespace orvane::outside_text_test
