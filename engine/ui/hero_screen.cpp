/*
 * Runs both hero pages of the menu one frame at a time: it tests the pointer against the lineup,
 * settles the selection, draws scene, texts and widgets, and acts on the buttons last. hero_screen
 * is the entry and hands over to hero_file_screen while hero_files_page is set. Both pages share
 * hovered_hero, selected_hero and difficulty_choice, but selected_hero is an index into the class
 * rows on one page and a file place 0..7 on the other. A start click leads to a StartGame command
 * and the loading screen. The free functions map a class number to its name key, description,
 * voice and colour.
 */
#include <algorithm>
#include <cmath>

#include "data/file_io.hpp"
#include "data/game_data.hpp"
#include "data/item_table.hpp"
#include "data/saturate_cast.hpp"
#include "data/text_table.hpp"
#include "render/glyph_font.hpp"
#include "render/virtual_screen.hpp"
#include "ui/front_end_menu.hpp"
#include "ui/menu_textures.hpp"

// The hero screen: the class page with the lineup of classes, and the hero-files page with the
// player's existing heroes.

namespace orvane {
namespace {

// Limits typing only; a default name or the name in a hero file is shown as it comes.
constexpr std::size_t max_hero_name = 63;
// Indexed by difficulty_choice, so 0 is bronze. The class page offers only the first two; the
// hero-files page offers as many as the file's flags allow.
constexpr std::array<const char*, 5> difficulty_keys{"UI_DIFFICULTY_BRONZE", "UI_DIFFICULTY_SILVER",
                                                     "UI_DIFFICULTY_GOLD", "UI_DIFFICULTY_PLATINUM",
                                                     "UI_DIFFICULTY_NIOB"};

FloatRect click_rect(const HeroChoice& row) { return {row.rect_x, row.rect_y, row.rect_w, row.rect_h}; }

// Pixel height for the rendered lineup: the 768 units of the virtual screen times its scale,
// capped at 1080. Scale 1.25 gives 960, while scale 2 would give 1536 and is cut to 1080;
// draw_scene stretches the result over the full virtual screen either way.
std::int32_t scene_height(const GuiPainter& painter) {
    return std::min<std::int32_t>(saturate_round<std::int32_t>(painter.screen.scale * 768.0f), 1080);
}

// The source rectangle is the whole texture, so a capped scene still fills 1024 by 768 units.
// Texture 0 means that no scene was rendered.
void draw_scene(GuiPainter& painter, TextureId texture, std::int32_t width, std::int32_t height) {
    if (texture == 0) return;
    const IntRect whole{0, 0, width, height};
    painter.draw_texture(texture, &whole, {0, 0, 1024, 768}, 0xFFFFFFFFu, anchor_centre, BlendMode::alpha);
}

// The highest set difficulty flag (1..5) of a hero file, 0 when none.
std::int32_t highest_difficulty(const HeroFileInfo& file) {
    // Going upwards and overwriting makes the last set flag win: with flags 1 and 3 set the result
    // is 3. flags[0] is not looked at.
    std::int32_t d = 0;
    for (std::int32_t i = 1; i <= 5; ++i) {
        if (file.flags[static_cast<std::size_t>(i)] != 0) d = i;
    }
    return d;
}

}  // namespace

// Classes 1 and 6 have fixed keys that need no table. The others use the item table's entry at the
// class number, so a stem "abc" gives "UI_DEFAULT_ABC". An empty result means no key: a class
// without one, no table, a class number past its end, or an empty stem.
std::string default_name_key(std::uint32_t hero_class, const ItemTable* item_types) {
    if (hero_class == 1) return "UI_DEFAULT_LUMINAR";
    if (hero_class == 6) return "UI_DEFAULT_NOKTARIN";
    const bool keyed = (hero_class >= 2 && hero_class <= 5) || hero_class == 8 || hero_class == 9;
    if (!keyed || !item_types || hero_class >= item_types->size()) return "";
    // The class's key word: its model name, upper-cased.
    const std::string word = item_types->at(hero_class).name_stem();
    if (word.empty()) return "";
    return "UI_DEFAULT_" + to_upper(word);
}

std::string FrontEndMenu::default_hero_name(std::uint32_t hero_class) const {
    const std::string key = default_name_key(hero_class, menu_data.item_types);
    if (hero_class == 1 || hero_class == 6) return text(key);
    const bool keyed = (hero_class >= 2 && hero_class <= 5) || hero_class == 8 || hero_class == 9;
    if (!keyed) return "";
    // The class's own default name when the table has one, else its class name: asking for the
    // first is no missing text.
    if (!key.empty() && menu_data.texts && !menu_data.texts->texts.text(text_key(key)).empty()) return text(key);
    // The class name is stored under the bare class number. A text equal to its own key counts as
    // missing, so class 4 without a text gets an empty name and not "4".
    const std::string name_key = std::to_string(hero_class);
    const std::string name = text(name_key);
    return name == name_key ? std::string() : name;
}

// hero_screen turns the number into a text key for the description shown while another class is
// pointed at. Class 7 and numbers outside 1..9 give 0.
std::uint32_t class_description_id(std::uint32_t hero_class) {
    switch (hero_class) {
        case 1:
            return 1061;
        case 2:
            return 1060;
        case 3:
            return 1064;
        case 4:
            return 1062;
        case 5:
            return 1063;
        case 6:
            return 1065;
        case 8:
            return 1067;
        case 9:
            return 1066;
        default:
            return 0;
    }
}

// Sound number that hero_screen queues after half a second of hovering; 0 where the class has no
// voice.
std::uint32_t class_voice(std::uint32_t hero_class) {
    switch (hero_class) {
        case 1:
            return 18120;
        case 2:
            return 17000;
        case 3:
            return 17750;
        case 4:
            return 16600;
        case 5:
            return 17370;
        case 6:
            return 18510;
        case 8:
            return 21545;
        case 9:
            return 21219;
        default:
            return 0;
    }
}

// Opaque ARGB colour for the name and level on a hero file's label. Classes 6 and 7 share one, and
// an unknown class falls back to black.
std::uint32_t hero_file_colour(std::int32_t hero_class) {
    switch (hero_class) {
        case 1:
            return 0xFF87CEFAu;
        case 2:
            return 0xFFE38217u;
        case 3:
            return 0xFF6C4CE5u;
        case 4:
            return 0xFFA020F0u;
        case 5:
            return 0xFF228B22u;
        case 6:
        case 7:
            return 0xFFB75555u;
        case 8:
            return 0xFF00FFFFu;
        case 9:
            return 0xFFFF6C00u;
        default:
            return 0xFF000000u;
    }
}

// Deleting comes before typing, so a frame that brings both the delete key and typed text leaves
// just the new text.
void FrontEndMenu::edit_hero_name(const GuiInput& input) {
    if (input.backspace) erase_last_character(hero_name);
    if (input.del) hero_name.clear();
    append_typed_text(hero_name, input.typed_text, {.max_characters = max_hero_name});
}

// The selection is settled before the scene is drawn, so a clicked hero lights up in the same
// frame. Changing the screen is left to the end, after the widgets of this page have been handled.
void FrontEndMenu::hero_screen(GuiPainter& painter) {
    if (hero_files_page) {
        hero_file_screen(painter);
        return;
    }
    const std::vector<HeroChoice>& rows = hero_choices();
    emit_pool_sounds(painter);

    // -1 means no hero. An open drop-down list suppresses hovering, so the pointer does not reach
    // the heroes behind it. The loop does not stop at a hit, so where rectangles overlap the later
    // row wins.
    std::int32_t hovered = -1;
    if (!painter.list_open) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (painter.is_hovered(click_rect(rows[i]), anchor_centre)) hovered = static_cast<std::int32_t>(i);
        }
    }
    // Each change of hover, also to no hero, restarts the waiting time and stops a running voice;
    // otherwise the next hero would inherit the time already waited.
    if (hovered != hovered_hero) {
        hovered_hero = hovered;
        hover_start = menu_clock;
        if (voice_playing) {
            MenuCommand stop;
            stop.kind = MenuCommandKind::StopVoice;
            push_command(stop);
            voice_playing = false;
        }
    }
    if (hovered >= 0) {
        const std::uint32_t hovered_class = rows[static_cast<std::size_t>(hovered)].hero_class;
        // voice_playing stays set until the hover changes, so the voice is queued once per visit.
        // A hover that starts at clock 10.0 speaks in the first frame at or after 10.5.
        if (!voice_playing && menu_clock - hover_start >= 0.5) {
            queue_sound(static_cast<std::int32_t>(class_voice(hovered_class)), 0.0f, "voice");
            voice_playing = true;
        }
        if (painter.input.left_pressed && !painter.list_open && !painter.claimed) {
            // The press is claimed even when the hero was already selected, so later code that
            // checks claimed sees it as used.
            painter.claimed = true;
            if (hovered != selected_hero) {
                selected_hero = hovered;
                difficulty_choice = 0;
                // Makes the name field below refill with the new class's default name; a name
                // typed for the previous hero is dropped.
                named_hero = -1;
            }
        }
    }

    if (painter.renderer && menu_textures) {
        hero_backdrop(painter);
        std::vector<bool> lit(rows.size(), false);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            lit[i] = static_cast<std::int32_t>(i) == hovered || static_cast<std::int32_t>(i) == selected_hero;
        }
        TextureId scene = 0;
        std::int32_t w = 0;
        std::int32_t h = 0;
        menu_textures->render_lineup(lineup_choice, menu_clock, lit, scene_height(painter), scene, w, h);
        draw_scene(painter, scene, w, h);
    }

    // The hovered hero takes the header ahead of the selected one, which returns as soon as the
    // pointer leaves.
    const std::int32_t header = hovered >= 0 ? hovered : selected_hero;
    if (header >= 0 && !original_display) hero_header(painter, header);
    hero_panel(painter);

    // Pointing at a different hero replaces the import button, name field and difficulty with that
    // class's description. Pointing at the selected hero keeps the controls usable.
    const bool describing = hovered >= 0 && hovered != selected_hero;
    const std::vector<SharedText> items{held_text(difficulty_keys[0]), held_text(difficulty_keys[1])};
    const bool multiplayer = net_request.mode != 0;
    const FloatRect difficulty_rect{448, 606, 128, 37};
    if (describing) {
        if (Renderer* renderer = painter.renderer) {
            const std::uint32_t id = class_description_id(rows[static_cast<std::size_t>(hovered)].hero_class);
            TextStyle style = text_style_normal();
            style.colour = 0xFFC6CABBu;
            const float s = painter.screen.scale;
            // The text and the wrap width are passed only here; the lines call below gets neither,
            // so this call has to come first.
            description_lines.count(painter.layout, held_text(std::to_string(id)), style, s, 390.0f * s);
            const FloatRect at = painter.screen.to_window({316, 580, 0, 0}, anchor_centre);
            // Only the lines down to the frame's bottom can show.
            const float top = std::floor(at.y + 0.5f);
            // Lines are 20 units apart, and 8 spare ones are added. With top 580, window height
            // 768 and scale 1 the quotient is 9.4, which makes about 17 lines. The saturating cast
            // matters when top lies below the window: converting a negative double directly to an
            // unsigned type is undefined.
            const std::size_t shown =
                saturate_cast<std::size_t>((static_cast<double>(renderer->height()) - top) / (20.0 * s)) + 8;
            const std::vector<TextLine>& lines = description_lines.lines(painter.layout, style, s, 0, shown);
            painter.layout.draw_lines(renderer, lines, style, s, at.x, top, 20.0f * s, 390.0f * s, true, 1.0f);
        }
    } else {
        gui_button(painter, 202, {448, 646, 128, 37}, held_text("UI_IMPORT"), false, -4.0f);
        if (selected_hero >= 0) {
            const std::uint32_t selected_class = rows[static_cast<std::size_t>(selected_hero)].hero_class;
            // Blinks in a cycle of 0.6, visible in the first half: clock 1.3 leaves 0.1 and shows
            // the caret, clock 1.6 leaves 0.4 and hides it.
            bool caret = std::fmod(menu_clock, 0.6) < 0.3;
            if (multiplayer) {
                // In multiplayer the name is only displayed; edit_hero_name is not called on this
                // branch.
                gui_text_field(painter, {380, 575, 264, 24}, net_player_name(selected_class), caret, true);
                TextStyle style = text_style_normal();
                style.colour = 0xFFE8E0C8u;
                style.raw = true;  // the session name is the player's own text
                const std::string line = net_request.mode == 1 ? "Mehrspieler: Sitzung " + net_request.session_name
                                                               : std::string("Mehrspieler: beitreten");
                painter.draw_text(line, style, 512, 634, 1, 1.0f, anchor_centre);
            } else {
                caret = caret && painter.open_list == 0;
                // named_hero records whose default name was filled in, so this happens once per
                // selection. Refilling each frame would undo the player's typing and make the
                // field impossible to clear.
                if (named_hero != selected_hero) {
                    hero_name = default_hero_name(selected_class);
                    named_hero = selected_hero;
                }
                // While a list is open the name takes no typing, matching the hidden caret.
                if (painter.open_list == 0) edit_hero_name(painter.input);
                gui_text_field(painter, {380, 575, 264, 24}, hero_name, caret, true);
                gui_drop_down(painter, 203, difficulty_rect, items, difficulty_choice);
            }
        }
    }

    const std::int32_t back = gui_button(painter, 200, {368, 698, 96, 37}, held_text("UI_NET_BACK"), true, -4.0f);
    const std::int32_t start =
        gui_button(painter, 201, {560, 698, 96, 37}, held_text("1029"), selected_hero >= 0, -4.0f);
    // The opened list comes after the buttons so that it is drawn over them. It must get the same
    // id, rectangle and items as the gui_drop_down call above, since the two form one control.
    if (!describing && selected_hero >= 0 && !multiplayer) {
        gui_drop_down_list(painter, 203, difficulty_rect, items, difficulty_choice);
    }
    if ((start & gui_clicked) != 0 && selected_hero >= 0) {
        start_from_hero_screen();
    } else if ((back & gui_clicked) != 0 || painter.input.escape) {
        show_screen(multiplayer ? MenuScreen::multiplayer : MenuScreen::main);
    }
}

// Used for both the field and the start command, so the name shown is the name sent.
std::string FrontEndMenu::net_player_name(std::uint32_t hero_class) const {
    return net_request.player_name.empty() ? default_hero_name(hero_class) : net_request.player_name;
}

// Needs a selected hero: the index is used unchecked, and hero_screen calls this only with
// selected_hero at 0 or above.
void FrontEndMenu::start_from_hero_screen() {
    const std::uint32_t hero_class = hero_choices()[static_cast<std::size_t>(selected_hero)].hero_class;
    MenuCommand start;
    start.kind = MenuCommandKind::StartGame;
    start.hero_class = hero_class;
    start.difficulty = difficulty_choice;
    start.addon_world = !base_world;
    // A cleared name field falls back to the class's default name.
    start.text = hero_name.empty() ? default_hero_name(hero_class) : hero_name;
    if (net_request.mode != 0) {
        // The name the field shows: the name typed in the game search, else the class's default
        // name; never the name last typed on the single-player page, which this page hides.
        start.net = net_request;
        start.net.player_name = net_player_name(hero_class);
        start.text = start.net.player_name;
        // The multiplayer page shows no difficulty list, so in mode 1 the value comes from
        // host_difficulty.
        if (net_request.mode == 1) start.difficulty = host_difficulty;
    }
    push_command(start);
    loading_progress = 0.0f;
    show_screen(MenuScreen::loading);
}

// place must lie in 0..7, as it indexes the eight rows unchecked. A place with a file gets a box
// with name, level and difficulty icon; one without gets the text for an empty slot.
void FrontEndMenu::hero_file_label(GuiPainter& painter, std::int32_t place) {
    if (!painter.renderer) return;  // drawing only; measuring needs the fonts
    const HeroChoice& row = eight_hero_lineup_rows[static_cast<std::size_t>(place)];
    const float centre_x = row.rect_x + row.rect_w / 2.0f;
    const HeroFileInfo* file = hero_file_at(place);
    if (file) {
        // The box begins 38 units above the bottom of the click rectangle and is 43 high, so it
        // reaches 5 units below it.
        const float box_y = row.rect_y + row.rect_h - 38.0f;
        painter.fill_rect({row.rect_x, box_y, row.rect_w, 43.0f}, place == selected_hero ? 0x7F000068u : 0x9F000000u,
                          anchor_centre, BlendMode::alpha);
        TextStyle style;
        style.face = 1;
        style.size = static_cast<float>(font_pixel_size(2));
        style.colour = hero_file_colour(file->hero_class);
        style.second_colour = 0;
        style.outline = 0;
        style.outline_width = 1.5f;
        style.spacing = 1.0f;
        style.raw = true;
        painter.draw_text(file->name, style, centre_x, box_y + 15.0f, 1, 1.0f, anchor_centre);
        // The level's name and number, joined once while they stay the same.
        const SharedText& level =
            shown_texts.at("hero file level " + std::to_string(place))
                .join(
                    {held_text("1070"), std::make_shared<const std::string>(": " + std::to_string(file->level) + " ")});
        const std::int32_t d = highest_difficulty(*file);
        const float w = painter.text_width(level, style);
        // Centres the level text and the 16-unit icon as one group. With a text width of 60 and an
        // icon, the group is 76 wide and starts 38 left of the centre. At difficulty 5 there is no
        // icon and the text is centred alone.
        const float x = std::floor(centre_x - ((d < 5 ? 16.0f : 0.0f) + w) / 2.0f);
        painter.draw_text(level, style, x, box_y + 34.0f, 0, 1.0f, anchor_centre);
        if (d < 5 && menu_textures) {
            // The icons lie 17 texels apart: difficulty 0 is at x 137 and difficulty 4 at 205.
            const IntRect icon{137 + 17 * d, 18, 16, 16};
            painter.draw_texture(menu_textures->texture("GUI_MAIN_ICONS.TGA"), &icon, {x + w, box_y + 23.0f, 16, 16},
                                 0xFFFFFFFFu, anchor_centre, BlendMode::alpha);
        }
    } else {
        TextStyle style = text_style_large();
        style.raw = true;
        style.colour = place == hovered_hero ? 0xFFFFFF80u : 0xFFFFFFFFu;
        painter.draw_text(held_text("UI_SAVE_EMPTY"), style, centre_x,
                          std::floor(row.rect_y + row.rect_h / 2.0f) + 23.0f, 1, 1.0f, anchor_centre);
    }
}

void FrontEndMenu::hero_file_screen(GuiPainter& painter) {
    emit_pool_sounds(painter);
    std::int32_t hovered = -1;
    if (!painter.list_open) {
        for (std::int32_t i = 0; i < 8; ++i) {
            if (painter.is_hovered(click_rect(eight_hero_lineup_rows[static_cast<std::size_t>(i)]), anchor_centre)) {
                hovered = i;
            }
        }
    }
    // Set without touching hover_start, since this page plays no voice and needs no waiting time.
    hovered_hero = hovered;
    const HeroFileInfo* hovered_file = hovered >= 0 ? hero_file_at(hovered) : nullptr;
    // Only a file of level 25 or more can be selected. A click on a lower one leaves the selection
    // alone, and the red notice further down shows while it is hovered.
    if (hovered_file && hovered_file->level >= 25 && painter.input.left_pressed && !painter.list_open &&
        !painter.claimed) {
        painter.claimed = true;
        if (hovered != selected_hero) {
            selected_hero = hovered;
            difficulty_choice = 0;
        }
    }

    if (painter.renderer && menu_textures) {
        hero_backdrop(painter);
        std::vector<HeroChoice> rows;
        std::vector<bool> lit;
        for (const HeroFileInfo& file : menu_data.hero_files) {
            // choice_from_hero_file needs a place in 0..7, so other files are skipped. rows and
            // lit are filled together and stay parallel.
            if (file.slot < 0 || file.slot > 7) continue;
            rows.push_back(
                choice_from_hero_file(eight_hero_lineup_rows, file, menu_data.weapons, menu_data.item_types));
            lit.push_back(file.slot == hovered || file.slot == selected_hero);
        }
        if (!rows.empty()) {
            TextureId scene = 0;
            std::int32_t w = 0;
            std::int32_t h = 0;
            menu_textures->render_choices(rows, menu_clock, lit, scene_height(painter), scene, w, h);
            draw_scene(painter, scene, w, h);
        }
    }
    for (std::int32_t i = 0; i < 8; ++i) hero_file_label(painter, i);
    if (hovered_file && hovered_file->level < 25) {
        TextStyle style = text_style_large();
        style.colour = 0xFFFF0000u;
        painter.draw_text(held_text("UI_ADDON_MINREQ"), style, 512, 107, 1, 1.0f, anchor_centre);
    }
    hero_panel(painter);

    // The selected place may hold no file; chosen is then null, which empties the name field,
    // hides the difficulty list and disables the start button.
    const HeroFileInfo* chosen = selected_hero >= 0 ? hero_file_at(selected_hero) : nullptr;
    gui_text_field(painter, {380, 575, 264, 24}, chosen ? chosen->name : std::string(), false, false);
    std::vector<SharedText> items;
    const FloatRect difficulty_rect{448, 606, 128, 37};
    if (chosen) {
        // The clamp keeps the loop inside the five entries of difficulty_keys, whatever count
        // comes back.
        const std::int32_t count = std::clamp(selectable_difficulties(chosen->flags), 0, 5);
        for (std::int32_t i = 0; i < count; ++i) {
            items.push_back(held_text(difficulty_keys[static_cast<std::size_t>(i)]));
        }
        if (menu_textures) {
            const IntRect icon{165, 172, 16, 16};
            painter.draw_texture(menu_textures->texture("GUI_MAIN_01.TGA"), &icon, {680, 578, 16, 16}, 0xFFFFFFFFu,
                                 anchor_centre, BlendMode::alpha);
        }
        gui_drop_down(painter, 222, difficulty_rect, items, difficulty_choice);
    }
    const std::int32_t back = gui_button(painter, 220, {368, 698, 96, 37}, held_text("UI_NET_BACK"), true, -4.0f);
    const std::int32_t start =
        gui_button(painter, 221, {560, 698, 96, 37}, held_text("1029"), chosen != nullptr, -4.0f);
    if (chosen) gui_drop_down_list(painter, 222, difficulty_rect, items, difficulty_choice);

    if ((start & gui_clicked) != 0 && chosen) {
        start_from_hero_file();
    } else if ((back & gui_clicked) != 0 || painter.input.escape) {
        show_screen(MenuScreen::main);
    }
}

void FrontEndMenu::start_from_hero_file() {
    const HeroFileInfo* file = hero_file_at(selected_hero);
    // With no file at the selected place nothing is sent and the page stays as it is.
    if (!file) return;
    MenuCommand start;
    start.kind = MenuCommandKind::StartGame;
    start.hero_class = static_cast<std::uint32_t>(file->hero_class);
    start.difficulty = difficulty_choice;
    // Set unconditionally here, while the class page derives it from base_world.
    start.addon_world = true;
    start.text = file->name;
    start.hero_file = file->path;
    push_command(start);
    loading_progress = 0.0f;
    show_screen(MenuScreen::loading);
}

}  // namespace orvane
