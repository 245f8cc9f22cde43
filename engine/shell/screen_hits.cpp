#include "shell/screen_hits.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/log.hpp"
#include "data/saturate_cast.hpp"
#include "render/gui_painter.hpp"
#include "render/text_layout.hpp"
#include "render/virtual_screen.hpp"
#include "shell/ui_input.hpp"
#include "shell/world_scale.hpp"
#include "ui/hud_textures.hpp"
#include "world/game_session.hpp"

namespace orvane {

namespace {

constexpr std::uint8_t centre = 4;
constexpr std::uint32_t white = 0xFFFFFFFFu;
constexpr std::uint32_t black = 0xFF000000u;
constexpr float dialog_width = 640.0f;
constexpr float dialog_left = 192.0f;
// Buttons stand in one row only with at least this much room between them and the window's edges,
// which keeps their hover margins apart and inside the window.
constexpr float dialog_button_least_gap = 12.0f;
constexpr float dialog_button_row = 29.0f;
// The most lines a stacked caption shows, and the text lines stacked captions leave on the screen.
constexpr std::int32_t dialog_caption_most_lines = 6;
constexpr std::int32_t dialog_text_lines_kept = 3;
constexpr float dialog_text_width = 624.0f;
// The bytes of new long messages a frame reads from the text table.
constexpr std::size_t message_read_bytes = std::size_t{8} << 20;
// Of a dialog's wrapped lines, the start of every this many is kept.
constexpr std::size_t dialog_index_step = 32;
// The bytes of a dialog's text a frame counts the lines of.
constexpr std::size_t dialog_index_bytes = std::size_t{2} << 20;
// What counting one block's lines costs at least, in bytes of that allowance.
constexpr std::size_t dialog_block_bytes = 64;
constexpr float dialog_line_step = 25.0f;
// The frame's corners reach 11 above the window and 10 below it, and the window sits 2 below the
// screen's middle: a window this much shorter than the screen is wholly on it.
constexpr float dialog_frame_room = 26.0f;
// The most of a button's caption drawn: far wider than any screen at the dialog's text size.
constexpr std::size_t dialog_caption_drawn_bytes = 4096;
// Lines a notch of the mouse wheel (120 of its units) scrolls a long dialog by.
constexpr std::int32_t dialog_wheel_lines = 3;

bool holds(float x0, float y0, float x1, float y1, float x, float y) {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

FloatRect to_frame(const VirtualScreen& screen, const FloatRect& rect) { return screen.to_window(rect, centre); }

VirtualPoint to_virtual(const VirtualScreen& screen, float x, float y) { return screen.to_virtual(x, y); }

TextStyle coloured(TextStyle style, std::uint32_t colour) {
    style.colour = colour;
    style.second_colour = 0;
    return style;
}

// Six-digit colour tags leave the alpha byte 0; such a colour is meant opaque.
std::uint32_t run_colour(std::uint32_t colour) {
    if (colour == 0) return white;
    return (colour & 0xFF000000u) == 0 ? colour | 0xFF000000u : colour;
}

std::int32_t cell_of(double units) { return saturate_cast<std::int32_t>(std::floor(units / cell_units)); }

bool qualifies(interact::Interaction& interaction, const scene::ActorHit& hit) {
    if (hit.kind == 1) {
        const game::CreatureRecord* c = interaction.find_creature(hit.id);
        return c != nullptr && !c->dead && !interaction.dialog_name_of(*c).empty();
    }
    if (hit.kind == 2) {
        const game::WorldObject* o = interaction.find_object(hit.id);
        return o != nullptr && interaction.can_use(*o);
    }
    return false;
}

bool stands_on(interact::Interaction& interaction, const scene::ActorHit& hit, const game::CellPos& cell) {
    if (hit.kind == 1) {
        const game::CreatureRecord* c = interaction.find_creature(hit.id);
        return c != nullptr && cell_of(c->x) == cell.x && cell_of(c->y) == cell.y;
    }
    const game::WorldObject* o = interaction.find_object(hit.id);
    if (o == nullptr) return false;
    if (o->exact) return cell_of(o->exact_x) == cell.x && cell_of(o->exact_y) == cell.y;
    return o->cell_x == cell.x && o->cell_y == cell.y;
}

ActorPick pick_of(const scene::ActorHit& hit) {
    return ActorPick{static_cast<std::uint8_t>(hit.kind), hit.id, hit.min_x, hit.min_y, hit.max_x, hit.max_y};
}

}  // namespace

void DialogBlockMaker::next_line() { add("\n"); }

void DialogBlockMaker::run(std::string text, std::uint32_t colour) {
    if (colour != 0) in_force_ = colour;
    add(std::move(text));
}

void DialogBlockMaker::add(std::string text) {
    // Until the first character that is not a line feed, runs are dropped and line feeds cut off
    // as they come.
    if (leading_) {
        const std::size_t start = text.find_first_not_of('\n');
        if (start == std::string::npos) return;
        leading_ = false;
        text.erase(0, start);
    }
    // Whether a run is the last one is known once the next comes or the text ends.
    if (pending_) take(std::move(*pending_), false);
    pending_ = interact::TextRun{std::move(text), in_force_};
}

void DialogBlockMaker::end() {
    if (pending_) take(std::move(*pending_), true);
    pending_.reset();
}

void DialogBlockMaker::take(interact::TextRun run, bool last) {
    std::string& text = run.text;
    if (text.empty()) return;
    const bool ends = text.back() == '\n';
    if (text.front() == '\n' && !ended_with_newline_) text.erase(0, 1);
    if (!text.empty() && text.back() == '\n' && !last) text.pop_back();
    if (text.empty()) {
        ended_with_newline_ = true;
        return;
    }
    ended_with_newline_ = ends;
    blocks.push_back(std::move(run));
}

std::vector<interact::TextRun> dialog_blocks(const std::vector<std::vector<interact::TextRun>>& lines) {
    DialogBlockMaker maker;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) maker.next_line();
        for (const interact::TextRun& r : lines[i]) maker.run(r.text, r.colour);
    }
    maker.end();
    return std::move(maker.blocks);
}

DialogGeometry dialog_geometry(std::int32_t lines, bool has_name, const std::vector<float>& widths, float screen_height,
                               const std::vector<std::int32_t>& caption_lines) {
    DialogGeometry g;
    const std::size_t n = std::min(widths.size(), dialog_buttons_shown);
    float sum = 0.0f;
    float row_sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        sum += widths[i];
        row_sum += widths[i] + 32.0f;
    }
    g.name_height = has_name ? 50.0f : 0.0f;
    g.text_height = static_cast<float>(lines) * dialog_line_step + 28.0f;
    g.lines_shown = lines;
    const float room = screen_height - dialog_frame_room;
    if (n > 0 && (dialog_width - sum) / static_cast<float>(n + 1) >= dialog_button_least_gap) {
        g.gap = (dialog_width - sum) / static_cast<float>(n + 1);
        g.button_rows = 1 + saturate_cast<std::int32_t>(row_sum / dialog_width);
        g.buttons_height = static_cast<float>(g.button_rows) * dialog_button_row;
        float bx = dialog_left + g.gap;
        for (std::size_t i = 0; i < n; ++i) {
            g.button_x.push_back(bx);
            g.button_y.push_back(0.0f);
            g.button_w.push_back(widths[i]);
            g.button_lines.push_back(1);
            bx += widths[i] + g.gap;
        }
    } else if (n > 0) {
        g.stacked = true;
        std::vector<std::int32_t> wraps(n);
        for (std::size_t i = 0; i < n; ++i) {
            wraps[i] = i < caption_lines.size()
                           ? caption_lines[i]
                           : saturate_cast<std::int32_t>(std::ceil(widths[i] / dialog_caption_width));
            wraps[i] = std::max(wraps[i], 1);
        }
        const auto height_with = [&](std::int32_t most) {
            float h = static_cast<float>(n - 1) * dialog_caption_spacing;
            for (std::int32_t w : wraps) {
                h += dialog_button_row + static_cast<float>(std::min(w, most) - 1) * dialog_caption_line_step;
            }
            return h;
        };
        // Long captions give up their last lines before the text is left fewer than a few lines.
        std::int32_t most = dialog_caption_most_lines;
        if (screen_height > 0.0f) {
            const float kept = g.name_height + 30.0f + 28.0f +
                               static_cast<float>(std::clamp(lines, 1, dialog_text_lines_kept)) * dialog_line_step;
            while (most > 1 && kept + height_with(most) > room) --most;
        }
        float by = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t shown = std::min(wraps[i], most);
            g.button_x.push_back(dialog_left + dialog_caption_indent);
            g.button_y.push_back(by);
            g.button_w.push_back(dialog_caption_width);
            g.button_lines.push_back(shown);
            by += dialog_button_row + static_cast<float>(shown - 1) * dialog_caption_line_step;
            if (i + 1 < n) by += dialog_caption_spacing;
            g.button_rows += shown;
        }
        g.buttons_height = by;
    }
    const float fixed = g.name_height + 25.0f + g.buttons_height + 5.0f;
    if (screen_height > 0.0f && fixed + g.text_height > room) {
        g.lines_shown = std::min(
            lines, std::max(1, saturate_cast<std::int32_t>(std::floor((room - fixed - 28.0f) / dialog_line_step))));
        g.text_height = static_cast<float>(g.lines_shown) * dialog_line_step + 28.0f;
    }
    const float height = fixed + g.text_height;
    g.window = FloatRect{dialog_left, 384.0f - height / 2.0f + 2.0f, dialog_width, height};
    return g;
}

bool ScreenHits::draw_overlays(GuiPainter& painter, interact::Interaction* interaction, game::GameSession* game,
                               const WorldCamera& camera, const std::vector<scene::ActorHit>& hits,
                               const ActorPick& hover, const UiInput& input) {
    labels.clear();
    rows.clear();
    list_rect = HitRect{};
    clock += input.dt;
    if (interaction == nullptr) return false;
    const VirtualScreen& screen = painter.screen;
    const float scale = screen.scale;
    Renderer* renderer = painter.renderer;

    // Labels of the items lying on the ground, held while they show: items of one type and amount
    // share one.
    ground_labels.next_frame();
    for (const scene::ActorHit& hit : hits) {
        if (hit.kind != 2) continue;
        const interact::GroundItem* item = interaction->find_binding(hit.id);
        if (item == nullptr) continue;
        const std::string key = std::to_string(item->item.type_id) + ' ' + std::to_string(item->item.amount);
        const SharedText& text = interaction->ground_item_label(item->item, ground_labels.at(key));
        TextStyle style = text_style_small();
        style.size = 14.0f;
        style.colour = item->item.amount > 0 ? 0xFFFFD040u : white;
        const float fx = static_cast<float>((hit.anchor_x - camera.x) * camera.zoom + camera.width / 2.0);
        const VirtualPoint at = to_virtual(screen, fx, hit.min_y);
        const float w = painter.text_width(text, style) + 10.0f;
        const FloatRect back{at.x - w / 2.0f, at.y - 20.0f, w, 18.0f};
        const bool hovered = hover.kind == 2 && hover.id == hit.id;
        painter.fill_rect(back, hovered ? 0xD0303030u : 0xA0000000u, centre, BlendMode::alpha);
        painter.draw_text(text, style, at.x, at.y - 6.0f, 1, 1.0f, centre);
        const FloatRect r = to_frame(screen, back);
        labels.push_back(LabelRect{hit.id, r.x, r.y, r.x + r.w, r.y + r.h});
    }

    // Dialog markers over the creatures that have something to say.
    if (hud_textures != nullptr && renderer != nullptr) {
        const float s = static_cast<float>(camera.zoom * 1.92);
        for (const scene::ActorHit& hit : hits) {
            if (hit.kind != 1) continue;
            const game::CreatureRecord* c = interaction->find_creature(hit.id);
            if (c == nullptr) continue;
            const hud::DialogBackground marker = hud::dialog_background(interaction->dialog_picture(*c));
            if (marker.texture == nullptr) continue;
            const TextureId texture = hud_textures->find(marker.texture);
            if (texture == 0) continue;
            const IntRect source{0, 0, 32, 32};
            const FloatRect square{hit.label_x - 10.0f * s, hit.label_y - 40.0f * s, 20.0f * s, 20.0f * s};
            renderer->set_filtering(true);
            renderer->draw_sprite(texture, &source, &square, marker.argb, BlendMode::alpha);
            renderer->draw_sprite(texture, &source, &square, hud::pulse_grey(clock, hit.id), BlendMode::additive);
        }
    }

    // The name of what lies under the cursor.
    const bool dialog_open = interaction->shown_dialog.shown;
    SharedText hovered;
    if (hover.kind != 0 && !dialog_open && interaction->find_binding(hover.id) == nullptr && renderer != nullptr) {
        if (hover.kind == 1) {
            if (const game::CreatureRecord* c = interaction->find_creature(hover.id))
                hovered = interaction->display_name(*c, hover_name);
        } else if (hover.kind == 2) {
            if (const game::WorldObject* o = interaction->find_object(hover.id))
                hovered = interaction->object_label(*o, hover_name);
        }
        if (hovered && !hovered->empty()) {
            TextStyle style = text_style_normal();
            style.size = 17.0f;
            style.colour = white;
            style.outline = black;
            style.outline_width = 1.2f;
            painter.layout.draw_line(renderer, hovered, style, scale, (hover.x0 + hover.x1) / 2.0f,
                                     hover.y0 - 22.0f * scale, 1, 1.0f);
        }
    }
    // A name no longer shown is let go.
    if (!hovered) hover_name.clear();

    // Messages: a bubble over the speaker when it is in view, else a line in the centre column.
    float message_y = 120.0f;
    std::vector<std::pair<SharedText, SharedText>> plain_now;
    // A frame reads so many bytes of new long messages from the table; one that would pass them
    // waits for a later frame, its place kept.
    std::size_t allowance = message_read_bytes;
    for (const interact::PlayerMessage& m : interaction->messages) {
        if (const std::size_t cost = interaction->unconverted_bytes_of(m.text); cost != 0) {
            if (allowance == 0) {
                message_y += m.speaker != 0 ? 0.0f : 22.0f;
                continue;
            }
            allowance -= std::min(allowance, cost);
        }
        const SharedText text = message_plain(interaction, m.text, plain_now);
        bool bubbled = false;
        if (m.speaker != 0) {
            for (const scene::ActorHit& hit : hits) {
                if (hit.kind != 1 || hit.id != m.speaker) continue;
                bubbled = true;
                const float cx = (hit.min_x + hit.max_x) / 2.0f;
                const float w = std::min(painter.text_width(text, text_style_normal()) + 16.0f, 360.0f);
                const VirtualPoint top = to_virtual(screen, cx, hit.min_y - 60.0f * scale);
                painter.fill_rect(FloatRect{top.x - w / 2.0f, top.y, w, 26.0f}, 0xC0000000u, centre, BlendMode::alpha);
                if (!text->empty() && renderer != nullptr) {
                    TextStyle style = text_style_normal();
                    style.size = 16.0f;
                    style.colour = white;
                    style.outline = black;
                    style.outline_width = 1.2f;
                    painter.layout.draw_line(renderer, text, style, scale, cx, hit.min_y - 40.0f * scale, 1, 1.0f);
                }
            }
        }
        if (bubbled) continue;
        TextStyle style = text_style_normal();
        style.outline = black;
        painter.draw_text(text, style, 512.0f, message_y, 1, 1.0f, centre);
        message_y += 22.0f;
    }

    message_texts = std::move(plain_now);

    // Test and preview games keep their loot in the layer's own bag: show what it holds.
    if (interaction->item_sink == &interaction->bag) {
        char line[160];
        std::snprintf(line, sizeof line, "Gold %lld   Gegenstände %zu   Quests %zu",
                      static_cast<long long>(interaction->bag.gold), interaction->bag.items.size(),
                      static_cast<std::size_t>(std::max(interaction->quest_log.open_count(), 0)));
        TextStyle style = text_style_small();
        style.size = 15.0f;
        style.outline = black;
        painter.draw_text(line, style, 8.0f, 760.0f, 0, 1.0f, 6);
    }

    bool consumed = false;
    if (dialog_open) {
        draw_dialog(painter, interaction, game, input, consumed);
    } else {
        dialog_top_line = 0;
        dialog_scrolls = false;
    }
    return consumed;
}

SharedText ScreenHits::message_plain(const interact::Interaction* interaction, const std::string& key,
                                     std::vector<std::pair<SharedText, SharedText>>& now) const {
    // The table gives a long text as the same object while it stays the same: the last frame's
    // plain form is found by that object, not by reading the text.
    SharedText source = interaction->shared_text_of(key);
    for (const auto& [text, plain] : message_texts) {
        if (text == source || (source->size() <= 4096 && *text == *source)) {
            now.emplace_back(text, plain);
            return plain;
        }
    }
    // A text without markup is its own plain form and is not copied.
    if (interact::Interaction::plain_as_it_stands(*source)) {
        now.emplace_back(source, source);
        return source;
    }
    std::string plain;
    plain.reserve(source->size());
    for (const interact::TextRun& r : interact::Interaction::markup_runs(*source)) plain += r.text;
    auto shared = std::make_shared<const std::string>(std::move(plain));
    now.emplace_back(std::move(source), shared);
    return shared;
}

namespace {

// Whether the texts are those kept: the text table hands out a long text as one object for as long
// as it stays the same, so a kept long text is known again by its object, not by reading it whole.
bool same_texts(const std::vector<SharedText>& now, const std::vector<SharedText>& kept) {
    if (now.size() != kept.size()) return false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i] != kept[i] && *now[i] != *kept[i]) return false;
    }
    return true;
}

// The start of a caption without its markup, cut where a character starts: no screen shows more of
// a caption than its first few thousand bytes, so no more of it is read, however long it is.
std::string caption_start(const std::string& text) {
    std::string plain;
    if (interact::Interaction::plain_as_it_stands(text)) {
        plain.assign(text, 0, std::min(text.size(), dialog_caption_drawn_bytes + 1));
    } else {
        interact::Interaction::MarkupReader reader(text);
        interact::TextRun run;
        while (plain.size() <= dialog_caption_drawn_bytes && reader.next(run)) {
            plain.append(run.text, 0, std::min(run.text.size(), dialog_caption_drawn_bytes + 1 - plain.size()));
        }
    }
    if (plain.size() > dialog_caption_drawn_bytes) {
        std::size_t cut = dialog_caption_drawn_bytes;
        while (cut > 0 && (static_cast<unsigned char>(plain[cut]) & 0xC0u) == 0x80u) --cut;
        plain.resize(cut);
    }
    return plain;
}

}  // namespace

void ScreenHits::draw_dialog(GuiPainter& painter, interact::Interaction* interaction, game::GameSession*,
                             const UiInput& input, bool& consumed) {
    if (interaction == nullptr || !interaction->shown_dialog.shown) return;
    const interact::DialogState& dialog = interaction->shown_dialog;
    const VirtualScreen& screen = painter.screen;
    const float scale = screen.scale;
    Renderer* renderer = painter.renderer;
    const TextStyle style = text_style_large();
    const float s = style.size;

    // The runs are built and wrapped again only when a line's text changes (a new dialog, another
    // language) or the window's scale does.
    std::vector<SharedText> texts;
    texts.reserve(dialog.lines.size());
    for (const std::string& line : dialog.lines) texts.push_back(interaction->shared_text_of(line));
    if (!same_texts(texts, dialog_texts) || scale != dialog_scale) {
        dialog_source.reset();
        dialog_build.reset();
        dialog_text.clear();
        dialog_wrapped.clear();
        dialog_points.clear();
        dialog_shown.clear();
        dialog_shown_top = -1;
        dialog_line_count = 0;
        dialog_indexing = 0;
        dialog_index_at = TextLayout::LineIndexing{};
        if (texts.size() == 1 && interact::Interaction::plain_as_it_stands(*texts.front())) {
            // One line without markup is its own block from its first character that is not a
            // line feed on: the dialog reads it where the table keeps it.
            dialog_source = texts.front();
            const std::size_t start = dialog_source->find_first_not_of('\n');
            if (start != std::string::npos) dialog_wrapped.push_back(DialogBlock{start, dialog_source->size()});
        } else {
            dialog_build = std::make_unique<DialogBuild>();
        }
        dialog_texts = std::move(texts);
        dialog_scale = scale;
        dialog_top_line = 0;
    }
    // The markup is read and the lines are counted a few megabytes a frame: a long text shows its
    // first lines at once and the rest of its length as it is read.
    std::size_t allowance = dialog_index_bytes;
    if (dialog_build) {
        DialogBuild& build = *dialog_build;
        while (allowance > 0) {
            if (!build.reader) {
                if (build.line >= dialog_texts.size()) {
                    build.maker.end();
                    build.done = true;
                    break;
                }
                if (build.line > 0) build.maker.next_line();
                build.reader.emplace(*dialog_texts[build.line]);
            }
            const std::size_t from = build.reader->position();
            interact::TextRun run;
            if (!build.reader->next(run)) {
                build.reader.reset();
                ++build.line;
                continue;
            }
            build.maker.run(std::move(run.text), run.colour);
            allowance -= std::min(allowance, build.reader->position() - from + dialog_block_bytes);
        }
        for (interact::TextRun& r : build.maker.blocks) {
            DialogBlock b;
            b.begin = dialog_text.size();
            dialog_text += r.text;
            b.end = dialog_text.size();
            b.colour = r.colour;
            if (dialog_wrapped.size() == dialog_indexing) {
                // The next block to count starts where the counted ones end.
                b.first_line = dialog_line_count;
                b.first_point = dialog_points.size();
            }
            dialog_wrapped.push_back(b);
        }
        build.maker.blocks.clear();
        if (build.done) dialog_build.reset();
    }
    // Counting has an allowance of its own, so that the blocks read in this frame show in it.
    allowance = dialog_index_bytes;
    if (dialog_indexing < dialog_wrapped.size()) {
        while (dialog_indexing < dialog_wrapped.size()) {
            DialogBlock& b = dialog_wrapped[dialog_indexing];
            const std::string_view text = dialog_view().substr(b.begin, b.end - b.begin);
            const std::size_t from = dialog_index_at.from.pos;
            const bool whole = painter.layout.index_lines(text, style, scale, dialog_text_width * scale,
                                                          dialog_index_step, dialog_points, dialog_index_at, allowance);
            // A block costs at least what a short line does, however little of it there is.
            const std::size_t walked = std::min(text.size(), dialog_index_at.from.pos) - std::min(from, text.size());
            allowance -= std::min(allowance, walked + dialog_block_bytes);
            b.lines = saturate_cast<std::int32_t>(static_cast<double>(dialog_index_at.lines));
            dialog_line_count = saturate_cast<std::int32_t>(static_cast<std::int64_t>(b.first_line) + b.lines);
            if (!whole) break;
            ++dialog_indexing;
            dialog_index_at = TextLayout::LineIndexing{};
            if (dialog_indexing < dialog_wrapped.size()) {
                dialog_wrapped[dialog_indexing].first_line = dialog_line_count;
                dialog_wrapped[dialog_indexing].first_point = dialog_points.size();
            }
            if (allowance == 0) break;
        }
        if (dialog_indexing == dialog_wrapped.size() && !dialog_build) dialog_points.shrink_to_fit();
        dialog_shown_top = -1;
    }
    const bool counted = !dialog_build && dialog_indexing == dialog_wrapped.size();

    std::string partner;
    if (dialog.owner != 0) {
        if (const game::CreatureRecord* c = interaction->find_creature(static_cast<std::uint32_t>(dialog.owner))) {
            partner = interaction->display_name(*c);
        }
    }

    // The captions without markup and their widths are kept as the lines are, while their texts and
    // the scale stay the same.
    std::vector<SharedText> caption_texts;
    for (std::size_t i = 0; i < dialog.buttons.size() && i < dialog_buttons_shown; ++i) {
        caption_texts.push_back(interaction->shared_text_of(dialog.buttons[i].caption));
    }
    if (!same_texts(caption_texts, dialog_caption_texts) || scale != dialog_caption_scale) {
        dialog_captions.clear();
        dialog_caption_widths.clear();
        dialog_caption_wraps.clear();
        for (const SharedText& t : caption_texts) {
            std::string plain = caption_start(*t);
            dialog_caption_widths.push_back(painter.text_width(plain, style));
            dialog_caption_wraps.push_back(painter.layout.wrap(plain, style, scale, dialog_caption_width * scale));
            dialog_captions.push_back(std::move(plain));
        }
        dialog_caption_texts = std::move(caption_texts);
        dialog_caption_scale = scale;
    }
    const std::vector<std::string>& captions = dialog_captions;
    const std::vector<float>& widths = dialog_caption_widths;

    // While its lines are still being counted the window takes the whole height and scrolls.
    const std::int32_t window_lines = counted ? dialog_line_count : std::max(dialog_line_count, 1 << 20);
    std::vector<std::int32_t> caption_lines;
    for (const std::vector<TextLine>& lines : dialog_caption_wraps) {
        caption_lines.push_back(static_cast<std::int32_t>(std::min<std::size_t>(lines.size(), 1000)));
    }
    const DialogGeometry g = dialog_geometry(window_lines, !partner.empty(), widths,
                                             static_cast<float>(screen.window_height) / scale, caption_lines);
    const bool scrolls = g.lines_shown < window_lines;
    dialog_scrolls = scrolls;
    if (scrolls) {
        // The wheel, the arrow keys and Page Up and Down move the text; it stops at its ends.
        const std::int64_t page = std::max(1, g.lines_shown - 1);
        std::int64_t top = dialog_top_line;
        top -= static_cast<std::int64_t>(input.wheel) * dialog_wheel_lines / 120;
        top += (input.down ? 1 : 0) - (input.up ? 1 : 0);
        top += page * ((input.page_down ? 1 : 0) - (input.page_up ? 1 : 0));
        dialog_top_line =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(top, 0, std::max(0, dialog_line_count - g.lines_shown)));
    } else {
        dialog_top_line = 0;
    }
    const FloatRect& win = g.window;
    const FloatRect frame_rect = to_frame(screen, win);
    list_rect = HitRect{frame_rect.x, frame_rect.y, frame_rect.w, frame_rect.h};

    const float x = win.x;
    const float y = win.y;
    const float w = win.w;
    const float h = win.h;
    painter.fill_rect(win, 0x9F000000u, centre, BlendMode::alpha);
    draw_frame_piece(painter, 21, FloatRect{x + 4, y - 4, w - 4, 6});
    draw_frame_piece(painter, 21, FloatRect{x + 4, y + h - 3, w - 4, 6});
    draw_frame_piece(painter, 34, FloatRect{x - 4, y, 6, h});
    draw_frame_piece(painter, 34, FloatRect{x + w, y, 6, h});
    draw_frame_piece(painter, 1055, FloatRect{x - 13, y - 11, 0, 0});
    draw_frame_piece(painter, 55, FloatRect{x + w - 24, y - 11, 0, 0});
    draw_frame_piece(painter, 3055, FloatRect{x - 13, y + h - 8, 0, 0});
    draw_frame_piece(painter, 2055, FloatRect{x + w - 24, y + h - 8, 0, 0});

    float ty = y + 25.0f + s;
    if (!partner.empty()) {
        painter.draw_text(partner, coloured(style, white), x + 5, ty, 0, 1.0f, centre);
        ty += 50.0f;
    }

    if (renderer != nullptr) {
        // Only the lines from the top line on that the room holds, each block's share of them,
        // wrapped from the nearest start point before them when the top line moves.
        const FloatRect origin = to_frame(screen, FloatRect{x + 5, ty, 0, 0});
        float line_y = origin.y;
        const std::int64_t first = dialog_top_line;
        const std::int64_t end = first + g.lines_shown;
        if (dialog_shown_top != dialog_top_line || dialog_shown_count != g.lines_shown) {
            dialog_shown.clear();
            // The blocks counted so far, and the one being counted.
            const auto counted_end = dialog_wrapped.begin() +
                                     static_cast<std::ptrdiff_t>(std::min(dialog_wrapped.size(), dialog_indexing + 1));
            const auto after_first = std::partition_point(
                dialog_wrapped.begin(), counted_end,
                [&](const DialogBlock& b) { return std::int64_t{b.first_line} + b.lines <= first; });
            for (auto b = after_first; b != counted_end && b->first_line < end; ++b) {
                if (b->lines == 0) continue;
                const std::int64_t from = std::max<std::int64_t>(first, b->first_line) - b->first_line;
                const std::int64_t to =
                    std::min<std::int64_t>(end, std::int64_t{b->first_line} + b->lines) - b->first_line;
                const auto point = static_cast<std::size_t>(from) / dialog_index_step;
                const std::size_t skip = static_cast<std::size_t>(from) - point * dialog_index_step;
                std::vector<TextLine> made = painter.layout.wrap_from(
                    dialog_view().substr(b->begin, b->end - b->begin), style, scale, dialog_text_width * scale,
                    dialog_points[b->first_point + point], skip + static_cast<std::size_t>(to - from));
                made.erase(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(std::min(skip, made.size())));
                dialog_shown.emplace_back(static_cast<std::size_t>(b - dialog_wrapped.begin()), std::move(made));
            }
            dialog_shown_top = dialog_top_line;
            dialog_shown_count = g.lines_shown;
        }
        for (const auto& [block, lines] : dialog_shown) {
            const DialogBlock& b = dialog_wrapped[block];
            painter.layout.draw_lines(renderer, lines, coloured(style, run_colour(b.colour)), scale, origin.x, line_y,
                                      dialog_line_step * scale, dialog_text_width * scale, true, 1.0f);
            line_y += static_cast<float>(lines.size()) * dialog_line_step * scale;
        }
    }
    if (renderer != nullptr && scrolls) {
        const std::int64_t first = dialog_top_line;
        // A bar beside the text shows how much of it is shown and where.
        const float track_top = ty - s;
        const float track = static_cast<float>(g.lines_shown) * dialog_line_step;
        const float lines = static_cast<float>(std::max(dialog_line_count, g.lines_shown));
        painter.fill_rect(FloatRect{x + w - 8, track_top, 4, track}, 0x40FFFFFFu, centre, BlendMode::alpha);
        painter.fill_rect(FloatRect{x + w - 8, track_top + track * static_cast<float>(first) / lines, 4,
                                    std::max(4.0f, track * static_cast<float>(g.lines_shown) / lines)},
                          0xC0FFFFFFu, centre, BlendMode::alpha);
    }

    if (!captions.empty()) {
        const float by = ty + g.text_height;
        const auto button_rect = [&](std::size_t i) {
            const float top = by + g.button_y[i] - s;
            const float lines = static_cast<float>(g.button_lines[i] - 1);
            return FloatRect{g.button_x[i], top, g.button_w[i], lines * dialog_caption_line_step + s + 8};
        };
        for (std::size_t i = 0; i < captions.size(); ++i) {
            const FloatRect r = to_frame(screen, button_rect(i));
            rows.push_back(HitRect{r.x, r.y, r.w, r.h});
        }
        for (std::size_t i = 0; i < captions.size(); ++i) {
            const FloatRect r = button_rect(i);
            const bool hovered = painter.is_hovered(FloatRect{r.x - 6, r.y, r.w + 12, r.h}, centre);
            const TextStyle caption_style = coloured(style, hovered ? 0xFFFFFF00u : 0xFF00FF00u);
            if (!g.stacked) {
                painter.draw_text(captions[i], caption_style, r.x, by, 0, 1.0f, centre);
            } else if (renderer != nullptr) {
                // A caption longer than its lines ends in an ellipsis on the last one shown.
                const std::vector<TextLine>& wrapped = dialog_caption_wraps[i];
                const auto shown = std::min(wrapped.size(), static_cast<std::size_t>(g.button_lines[i]));
                std::vector<TextLine> lines(wrapped.begin(), wrapped.begin() + static_cast<std::ptrdiff_t>(shown));
                if (shown < wrapped.size() && !lines.empty() && !lines.back().words.empty()) {
                    lines.back().words.back().text += "\u2026";
                }
                const FloatRect at = to_frame(screen, FloatRect{r.x, by + g.button_y[i], 0, 0});
                painter.layout.draw_lines(renderer, lines, caption_style, scale, at.x, at.y,
                                          dialog_caption_line_step * scale, dialog_caption_width * scale, false, 1.0f);
            }
            if (hovered && input.left_pressed) {
                consumed = true;
                interaction->press_button(static_cast<std::int32_t>(i));
                return;
            }
        }
    } else if (input.left_pressed) {
        consumed = true;
        interaction->close_if_no_buttons();
    }
    if (input.left_pressed && painter.is_hovered(win, centre)) consumed = true;
}

std::size_t ScreenHits::dialog_held_bytes() const {
    std::size_t bytes = dialog_text.capacity() + dialog_wrapped.capacity() * sizeof(DialogBlock) +
                        dialog_points.capacity() * sizeof(WrapPoint) +
                        dialog_shown.capacity() * sizeof(dialog_shown.front());
    for (const auto& [block, lines] : dialog_shown) {
        bytes += lines.capacity() * sizeof(TextLine);
        for (const TextLine& l : lines) {
            bytes += l.words.capacity() * sizeof(TextWord);
            for (const TextWord& w : l.words) bytes += w.text.capacity();
        }
    }
    return bytes;
}

void ScreenHits::draw_frame_piece(GuiPainter& painter, std::uint32_t piece, const FloatRect& rect) {
    // The frame's corners are one HUD part: the thousands digit holds its flip bits (1 mirrors
    // it left to right, 2 turns it upside down).
    const std::uint32_t part = piece % 1000;
    const auto flip = static_cast<std::uint8_t>(piece / 1000 & 3);
    const hud::HudPart* row = hud::find_hud_part(part);
    if (row == nullptr || hud_textures == nullptr || hud_textures->find(row->texture) == 0) {
        if (std::find(missing_frame_pieces.begin(), missing_frame_pieces.end(), piece) == missing_frame_pieces.end()) {
            missing_frame_pieces.push_back(piece);
            log_line("Dialog: Rahmenteil %u fehlt", static_cast<unsigned>(piece));
        }
        return;
    }
    hud::draw_hud_part(painter, *hud_textures, part, rect, centre, white, BlendMode::alpha, flip);
}

ActorPick ScreenHits::actor_at(interact::Interaction* interaction, game::GameSession*,
                               const std::vector<scene::ActorHit>& hits, float x, float y,
                               const game::CellPos* cell) const {
    ActorPick pick;
    if (interaction == nullptr) return pick;
    for (const LabelRect& l : labels) {
        if (!holds(l.x0, l.y0, l.x1, l.y1, x, y) || interaction->find_binding(l.object_id) == nullptr) continue;
        // The pick rectangle starts below the label; a label shorter than that gives no height.
        return ActorPick{2, l.object_id, l.x0, std::min(l.y0 + 20.0f, l.y1), l.x1, l.y1};
    }
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        if (holds(it->min_x, it->min_y, it->max_x, it->max_y, x, y) && qualifies(*interaction, *it)) {
            pick = pick_of(*it);
            break;
        }
    }
    if (cell == nullptr) return pick;
    for (const scene::ActorHit& hit : hits) {
        if ((hit.kind == 1 || hit.kind == 2) && qualifies(*interaction, hit) && stands_on(*interaction, hit, *cell)) {
            pick = pick_of(hit);
        }
    }
    return pick;
}

bool ScreenHits::row_point(std::int32_t row, float& x, float& y) const {
    if (list_rect.w <= 0.0f) return false;
    if (rows.empty()) {
        x = list_rect.x + list_rect.w / 2.0f;
        y = list_rect.y + list_rect.h / 2.0f;
        return true;
    }
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return false;
    const HitRect& r = rows[static_cast<std::size_t>(row)];
    x = r.x + r.w / 2.0f;
    y = r.y + r.h / 2.0f;
    return true;
}

bool ScreenHits::key_point(std::uint32_t object_id, float& x, float& y) const {
    for (const LabelRect& l : labels) {
        if (l.object_id != object_id) continue;
        x = (l.x0 + l.x1) / 2.0f;
        y = (l.y0 + l.y1) / 2.0f;
        return true;
    }
    return false;
}

}  // namespace orvane
