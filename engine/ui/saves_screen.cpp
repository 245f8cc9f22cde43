// The save and load screen and the small menu over the running game. Both only queue commands
// and prompts; the Session and the save manager do the work.
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "render/virtual_screen.hpp"
#include "ui/front_end_menu.hpp"
#include "ui/menu_textures.hpp"

namespace orvane {
namespace {

constexpr std::size_t save_name_bytes = 40;

// Row 0 is the quick entry, rows 1 to 3 are savegames. These rectangles take the clicks and the
// selection corners; row_tops gives where a row's picture and first line begin.
const FloatRect row_rects[4] = {{48, 48, 672, 128}, {48, 304, 672, 112}, {48, 439, 672, 112}, {48, 575, 672, 112}};
constexpr float row_tops[4] = {64, 312, 447, 583};

// The list split in list order: the quick entry (the last with slot 0 or the slot-0 fallback flag)
// and the savegames.
struct SaveSplit {
    // Both members hold indexes into the list, not slot numbers, so a split is valid only for the
    // list it was made from; -1 means no quick entry.
    std::int32_t quick = -1;
    std::vector<std::int32_t> games;
};

// Needs two passes because a later match replaces an earlier one as the quick entry, and the
// earlier one then counts as a savegame. Slots 3, 0, 5 give quick 1 and games 0 and 2.
SaveSplit split_saves(const std::vector<SaveSlotEntry>& list) {
    SaveSplit split;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].slot == 0 || list[i].slot0_fallback) split.quick = static_cast<std::int32_t>(i);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (static_cast<std::int32_t>(i) != split.quick) split.games.push_back(static_cast<std::int32_t>(i));
    }
    return split;
}

}  // namespace

void edit_text_field(const GuiInput& input, std::string& text, std::uint32_t max_bytes, const char* allowed) {
    if (input.backspace) erase_last_character(text);
    append_typed_text(text, input.typed_text, {.max_bytes = max_bytes, .allowed = allowed});
}

// The textures are keyed by slot number, and a slot in the new list may hold another picture, so
// the old ones are released and saves_screen makes them again when it draws the rows.
void FrontEndMenu::set_save_list(std::vector<SaveSlotEntry> rows) {
    save_list = std::move(rows);
    if (Renderer* renderer = screen_painter.renderer) {
        for (const auto& [slot, id] : thumbnail_textures) {
            if (id != 0) renderer->release_texture(id);
        }
    }
    thumbnail_textures.clear();
}

// Gives the stored name behind a savegame row at the current scroll, which Enter compares with the
// typed one. A row past the last savegame yields the fallback, as does row 0 while the scroll is
// 0.
std::string FrontEndMenu::slot_label(std::int32_t row, const std::string& fallback) const {
    const SaveSplit split = split_saves(save_list);
    const std::int32_t index = saves_scroll + row - 1;
    if (index < 0 || index >= static_cast<std::int32_t>(split.games.size())) return fallback;
    return save_list[static_cast<std::size_t>(split.games[static_cast<std::size_t>(index)])].name;
}

// Runs one frame in a fixed order: clamp the scroll, take row clicks, refill and edit names, draw
// the rows, then handle arrows and buttons. Later steps depend on the values settled by earlier
// ones.
void FrontEndMenu::saves_screen(GuiPainter& painter) {
    if (painter.renderer && menu_textures) {
        draw_frame_backdrop(painter, 6);
        const IntRect whole{0, 0, 1024, 768};
        painter.draw_texture(menu_textures->background(6).texture, &whole, {0, 0, 1024, 768}, 0xFFFFFFFFu,
                             anchor_centre, BlendMode::alpha);
    }
    const SaveSplit split = split_saves(save_list);
    const auto games = static_cast<std::int32_t>(split.games.size());
    const bool save_mode = saves_mode == 1;
    // Save mode scrolls one further, so that the last position leaves an empty row for a new save.
    // With 5 savegames the limit is 3, showing indexes 3 and 4 and one empty row; load mode stops
    // at 2, showing 2 to 4.
    const std::int32_t max_scroll = std::max(0, games - (save_mode ? 2 : 3));
    saves_scroll = std::clamp(saves_scroll, 0, max_scroll);
    const std::string placeholder = text("UI_SAVE_EMPTY");

    painter.fill_rect({44, 44, 680, 136}, 0x9F000000u, anchor_centre, BlendMode::alpha);
    gui_frame(painter, {64, 64, 640, 96});
    gui_title_bar(painter, 64, 32, 137, text("UI_SAVE_QUICKSAVE"));
    painter.fill_rect({44, 300, 680, 392}, 0x9F000000u, anchor_centre, BlendMode::alpha);
    gui_frame(painter, {64, 320, 640, 352});
    gui_bar(painter, 44, 419, 680);
    gui_bar(painter, 44, 555, 680);
    gui_title_bar(painter, 64, 288, 137, text("UI_SAVE_SAVEGAMES"));
    if (split.quick < 0) {
        painter.draw_piece(1511, 48, 48, 0, 0, 0xFFFFFFFFu, BlendMode::alpha);
        painter.draw_piece(1512, 304, 48, 0, 0, 0xFFFFFFFFu, BlendMode::alpha);
        painter.draw_piece(1513, 560, 48, 0, 0, 0xFFFFFFFFu, BlendMode::alpha);
    }

    // Row clicks.
    for (std::int32_t r = split.quick >= 0 ? 0 : 1; r < 4; ++r) {
        if (painter.is_hovered(row_rects[r], anchor_centre) && painter.input.left_pressed && !painter.list_open) {
            // A press already claimed elsewhere does not select a row, and claiming it here keeps
            // it from widgets that check the claim later. A click also refills the names, so text
            // typed but not saved is dropped.
            if (painter.claimed) continue;
            painter.claimed = true;
            saves_row = r;
            slot_names_stale = true;
        }
    }

    // The entry of a row: the quick entry, a savegame, or none (-1).
    const auto entry_of = [&](std::int32_t row) -> std::int32_t {
        if (row == 0) return split.quick;
        const std::int32_t index = saves_scroll + row - 1;
        return index < games ? split.games[static_cast<std::size_t>(index)] : -1;
    };
    if (saves_row == 0 && split.quick < 0) saves_row = 1;
    saves_row = std::clamp(saves_row, 0, 3);
    const std::int32_t selected = entry_of(saves_row);
    const bool editing = save_mode && saves_row >= 1;

    if (save_mode) {
        for (std::int32_t r = 1; r < 4; ++r) {
            // The selected row keeps its typed text from frame to frame; it is refilled from the
            // list only when slot_names_stale is set, as after a click or a scroll.
            if (r != saves_row || slot_names_stale) {
                const std::int32_t e = entry_of(r);
                slot_names[static_cast<std::size_t>(r)] =
                    e >= 0 ? save_list[static_cast<std::size_t>(e)].name : placeholder;
            }
        }
        if (editing) slot_names_stale = false;
    }
    if (editing)
        edit_text_field(painter.input, slot_names[static_cast<std::size_t>(saves_row)], save_name_bytes, nullptr);

    // Rows.
    for (std::int32_t r = split.quick >= 0 ? 0 : 1; r < 4; ++r) {
        const std::int32_t e = entry_of(r);
        const SaveSlotEntry* entry = e >= 0 ? &save_list[static_cast<std::size_t>(e)] : nullptr;
        const float top = row_tops[r];
        const FloatRect thumb{72, top, 128, 96};
        if (entry != nullptr && !entry->thumbnail.empty() && painter.renderer) {
            // The first access makes an entry with id 0, which means no texture yet. A texture
            // made once is reused until set_save_list clears the map.
            TextureId& id = thumbnail_textures[entry->slot];
            if (id == 0) {
                try {
                    id = painter.renderer->create_texture(entry->thumbnail, 0);
                } catch (const std::exception&) {
                    id = 0;  // tried again when the row is drawn next
                }
            }
            if (id != 0) {
                const IntRect source{0, 0, entry->thumbnail.width, entry->thumbnail.height};
                painter.draw_texture(id, &source, thumb, 0xFFFFFFFFu, anchor_centre, BlendMode::alpha);
            }
        } else {
            painter.fill_rect(thumb, 0x55555555u, anchor_centre, BlendMode::alpha);
        }
        const bool editable = save_mode && r >= 1;
        std::string lines[3];
        if (entry != nullptr) {
            lines[0] = editable ? slot_names[static_cast<std::size_t>(r)] : entry->name;
            lines[1] = entry->file_name;
            lines[2] = entry->date_text;
        } else {
            lines[0] = editable ? slot_names[static_cast<std::size_t>(r)] : placeholder;
            lines[1] = placeholder;
            lines[2] = placeholder;
        }
        // The cursor goes into the drawn copy, not into slot_names, so it cannot end up in a saved
        // name. It shows for the first half of each 0.6 on the menu clock: at 1.3 the remainder is
        // 0.1 and it is visible, at 1.0 it is 0.4 and hidden.
        if (editable && r == saves_row && std::fmod(menu_clock, 0.6) < 0.3) lines[0] += "_";
        TextStyle style = text_style_normal();
        style.raw = true;  // save names come from files
        style.colour = r == saves_row ? 0xFFFFFF80u : 0xFFFFFFFFu;
        for (int l = 0; l < 3; ++l) {
            const float y = top + 34.0f * static_cast<float>(l);
            painter.draw_piece(l == 0 && editable ? 331 : 332, 233, y, 31, 0, 0xFFFFFFFFu, BlendMode::alpha);
            painter.draw_piece(333, 264, y, 384, 26, 0xFFFFFFFFu, BlendMode::alpha);
            painter.draw_piece(334, 648, y, 31, 0, 0xFFFFFFFFu, BlendMode::alpha);
            painter.draw_text(lines[l], style, 269, y + 19, 0, 1.0f, anchor_centre);
        }
        if (r == saves_row) {
            const FloatRect& rect = row_rects[r];
            painter.draw_piece(278, rect.x, rect.y, 32, 32, 0xFFFFFFFFu, BlendMode::alpha);
            painter.draw_piece(276, rect.x + rect.w - 32, rect.y, 32, 32, 0xFFFFFFFFu, BlendMode::alpha);
            painter.draw_piece(279, rect.x, rect.y + rect.h - 32, 32, 32, 0xFFFFFFFFu, BlendMode::alpha);
            painter.draw_piece(277, rect.x + rect.w - 32, rect.y + rect.h - 32, 32, 32, 0xFFFFFFFFu, BlendMode::alpha);
        }
    }

    // Scroll bar; the thumb's share is a ratio, so it is computed in floating point.
    const std::int32_t n = games - (save_mode ? 0 : 1);
    // With 5 savegames in load mode n is 4, so scroll 2 gives a share of 0.5 and puts the thumb at
    // y = 357 + 124 = 481. Below 2 the divisor stays 1, which avoids dividing by zero.
    const double d = n >= 2 ? static_cast<double>(n) : 1.0;
    const double share = std::min(static_cast<double>(saves_scroll) / d, 1.0);
    painter.draw_piece(288, 720, 368, 28, 267, 0xFFFFFFFFu, BlendMode::alpha);
    painter.draw_piece(287, 720, 336, 0, 0, 0xFFFFFFFFu, BlendMode::alpha);
    painter.draw_piece(289, 720, 635, 0, 0, 0xFFFFFFFFu, BlendMode::alpha);
    painter.draw_piece(286, 720, static_cast<float>(357.0 + 248.0 * share), 0, 0, 0xFFFFFFFFu, BlendMode::alpha);
    const std::int32_t up = gui_widget_state(painter, 704, {720, 336, 28, 32}, true);
    const std::int32_t down = gui_widget_state(painter, 705, {720, 635, 28, 36}, true);
    // The names are stored per row, not per savegame, so a scroll has to mark them stale or the
    // rows would show the wrong entries' names.
    if ((up & gui_clicked) != 0 && saves_scroll > 0) {
        --saves_scroll;
        slot_names_stale = true;
    }
    if ((down & gui_clicked) != 0 && saves_scroll < max_scroll) {
        ++saves_scroll;
        slot_names_stale = true;
    }

    const bool has_entry = selected >= 0;
    // has_entry is tested first because selected may be -1, which must not index the list. Entries
    // with native_save can be loaded but not erased here.
    const bool erasable = has_entry && !save_list[static_cast<std::size_t>(selected)].native_save;
    const std::int32_t load = gui_button(painter, 700, {820, 288, 92, 32}, text("UI_SAVE_LOAD"), has_entry, -4.0f);
    const std::int32_t save = gui_button(painter, 701, {820, 352, 92, 32}, text("UI_SAVE_SAVE"), editing, -4.0f);
    const std::int32_t erase = gui_button(painter, 702, {820, 416, 92, 32}, text("UI_SAVE_ERASE"), erasable, -4.0f);
    const std::int32_t back = gui_button(painter, 703, {820, 672, 92, 32}, text("UI_NET_BACK"), true, -4.0f);

    const auto slot_of = [&]() { return save_list[static_cast<std::size_t>(selected)].slot; };
    if ((load & gui_clicked) != 0 && has_entry) {
        open_prompt(3, "UI_BUSY_LOAD_SURE", slot_of());
    } else if ((save & gui_clicked) != 0 && editing) {
        save_to_selected();
    } else if ((erase & gui_clicked) != 0 && erasable) {
        open_prompt(4, "UI_BUSY_SAVE_ERASE", slot_of());
    } else if (painter.input.enter && !prompt_open) {
        // Enter does what fits the row: a changed name saves, an unchanged one asks to load. An
        // empty row left as the placeholder does neither, because slot_label returns the same
        // placeholder.
        if (editing && slot_names[static_cast<std::size_t>(saves_row)] != slot_label(saves_row, placeholder)) {
            save_to_selected();
        } else if (has_entry) {
            open_prompt(3, "UI_BUSY_LOAD_SURE", slot_of());
        }
    }
    // Saving may already have switched to the main screen, hence the check of screen; Escape
    // leaves only when no prompt is open.
    if (screen == MenuScreen::saves && ((back & gui_clicked) != 0 || (painter.input.escape && !prompt_open))) {
        show_screen(MenuScreen::main);
    }
}

// Queues a save under the typed name at once for an empty row or a native_save entry, and opens
// the overwrite prompt otherwise. The selection is worked out again from the row and scroll, as in
// saves_screen.
void FrontEndMenu::save_to_selected() {
    const SaveSplit split = split_saves(save_list);
    std::int32_t selected = -1;
    if (saves_row == 0) {
        selected = split.quick;
    } else {
        const std::int32_t index = saves_scroll + saves_row - 1;
        if (index >= 0 && index < static_cast<std::int32_t>(split.games.size())) {
            selected = split.games[static_cast<std::size_t>(index)];
        }
    }
    std::string name = slot_names[static_cast<std::size_t>(std::clamp(saves_row, 0, 3))];
    // Only a row without a savegame started as the placeholder; a real name keeps its first word.
    const std::string placeholder = text("UI_SAVE_EMPTY");
    // rfind with position 0 is a test for a prefix. If the placeholder were "Empty", typing on it
    // would give "EmptyCastle", saved as "Castle"; an untouched row gives an empty name.
    if (selected < 0 && !placeholder.empty() && name.rfind(placeholder, 0) == 0) name.erase(0, placeholder.size());
    pending_save_name = name;
    if (selected < 0 || save_list[static_cast<std::size_t>(selected)].native_save) {
        MenuCommand save;
        save.kind = MenuCommandKind::SaveSlot;
        save.number = -1;
        save.text = name;
        push_command(save);
        show_screen(MenuScreen::main);
    } else {
        open_prompt(2, "UI_BUSY_SAVE_OVERWRITE", save_list[static_cast<std::size_t>(selected)].slot);
    }
}

// Draws and handles the small menu by itself, including the start of the frame, and reports
// choices as queued commands. A prompt opened by it is drawn in the same frame, through its own
// painter.
void FrontEndMenu::in_game_menu(Renderer* renderer, std::int32_t width, std::int32_t height, const GuiInput& input,
                                bool can_save) {
    menu_clock += input.dt;
    const VirtualScreen fit = layout(width, height);
    // While a prompt is open, the menu below gets blanked input, so a click meant for the prompt
    // does not also press an entry.
    const GuiInput menu_input = prompt_open ? blanked(input) : input;
    GuiPainter& painter = screen_painter;
    painter.begin_frame(renderer, fit, menu_input);
    if (renderer) renderer->set_filtering(true);

    painter.fill_rect({380, 284, 264, 200}, 0x6E000000u, anchor_centre, BlendMode::alpha);
    gui_frame(painter, {400, 304, 224, 160});
    static constexpr const char* labels[] = {"1050", "1051", "1049", "1052", "1053"};
    TextStyle style = text_style_title();
    style.second_colour = 0;
    style.outline = 0;
    std::int32_t chosen = -1;
    for (std::int32_t i = 0; i < 5; ++i) {
        const float top = 292.0f + 36.0f * static_cast<float>(i);
        // Hit areas are 32 high and 36 apart, with tops from 292 to 436. Entry 2 is passed as not
        // enabled and has no branch below, so it serves as a plain line of text.
        const std::int32_t state = gui_widget_state(painter, 720 + i, {380, top, 264, 32}, i != 2);
        if ((state & gui_clicked) != 0) chosen = i;
        const std::int32_t low = state & 0xFF;
        if (i == 1 && !can_save) {
            style.colour = 0xFFFF3333u;
        } else if ((low == 1 || low == 2) && i != 2) {
            style.colour = 0xFFF9F9F9u;
        } else {
            style.colour = 0xFFE6D7ADu;
        }
        if (painter.renderer == nullptr) continue;  // measuring needs the fonts of a drawn frame
        const float h = painter.line_height(style);
        const float y = std::floor(h / 2.0f + (top + 16.0f) + 0.5f) - 2.0f;
        const std::string label = text(labels[i]);
        TextStyle shadow = style;
        shadow.colour = 0xC0000000u;
        painter.draw_text(label, shadow, 514, y + 2, 1, 1.0f, anchor_centre);
        painter.draw_text(label, style, 512, y, 1, 1.0f, anchor_centre);
    }

    if (!prompt_open) {
        MenuCommand command;
        if (chosen == 0) {
            command.kind = MenuCommandKind::InGameOptions;
            push_command(command);
        } else if (chosen == 1) {
            if (can_save) {
                command.kind = MenuCommandKind::InGameSave;
                push_command(command);
            }
        } else if (chosen == 3) {
            open_prompt(1, "UI_BUSY_2MAINMENU", 0);
        } else if (chosen == 4 || (chosen < 0 && menu_input.escape)) {
            command.kind = MenuCommandKind::Resume;
            push_command(command);
        }
    }
    if (prompt_open) {
        // Uses the raw input, since menu_input is blanked while a prompt is open. While
        // prompt_fresh is set the prompt gets blanked input as well, so the click that opened it
        // cannot also answer it.
        const GuiInput prompt_input = prompt_fresh ? blanked(input) : input;
        prompt_fresh = false;
        prompt_painter.begin_frame(renderer, fit, prompt_input);
        confirm_prompt(prompt_painter);
    }
}

}  // namespace orvane
