#pragma once
// The in-game overlays drawn over the world and the HUD (object labels, dialog markers, the name
// under the cursor, speech bubbles and messages, the dialog window) and the rectangles they left
// in the last frame, which clicks, the next frame's cursor pick and the autopilot read again.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interact/interaction.hpp"
#include "render/renderer.hpp"
#include "render/text_layout.hpp"
#include "render/world_camera.hpp"
#include "world/actor_scene.hpp"
#include "world/cell_pos.hpp"

namespace orvane::hud {
class HudTextures;
}

namespace orvane {

class GuiPainter;
struct UiInput;

// What lies under a screen point: kind 0 nothing, 1 creature, 2 world object.
struct ActorPick {
    std::uint8_t kind = 0;
    std::uint32_t id = 0;
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

struct LabelRect {
    std::uint32_t object_id = 0;
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

struct HitRect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

// The dialog window's text as the runs to wrap, one block each, made from its lines' markup runs as
// they come. Every run carries the colour in force (0 until the first colour); the leading blank
// runs and line feeds are dropped so that the first text sits on the window's first line; a block
// starts on a new line anyway, so a line feed between two blocks is kept only where the text asks
// for an empty line; empty runs give no block.
class DialogBlockMaker {
public:
    // The line break between one of the dialog's lines and the next.
    void next_line();
    // A markup run of the current line.
    void run(std::string text, std::uint32_t colour);
    // After the last run.
    void end();
    // The blocks made so far; the caller may take them.
    std::vector<interact::TextRun> blocks;

private:
    void add(std::string text);
    void take(interact::TextRun run, bool last);
    std::uint32_t in_force_ = 0;
    bool leading_ = true;
    bool ended_with_newline_ = false;
    std::optional<interact::TextRun> pending_;
};
// The blocks of lines given as their markup runs, all at once.
std::vector<interact::TextRun> dialog_blocks(const std::vector<std::vector<interact::TextRun>>& lines);

// The dialog window in virtual units for its wrapped line count, partner name and button widths
// (at most four buttons). Buttons that fit side by side with room between them stand in one row;
// otherwise each stands on lines of its own under the one before, wrapped to the window's width
// (caption_lines: the lines each caption wraps to there; a width gives an estimate where it is
// missing), with at most as many lines each as leave the text a few lines on the screen. A window
// that with its frame would be taller than the screen (screen_height virtual units, 0 for no
// limit) keeps its name and buttons and shows as many lines as the room left holds; the rest is
// scrolled to.
struct DialogGeometry {
    FloatRect window;
    float name_height = 0.0f;
    float text_height = 0.0f;
    std::int32_t button_rows = 0;  // rows of 29 units the buttons take, as laid out in one row
    float buttons_height = 0.0f;
    float gap = 0.0f;
    bool stacked = false;
    std::vector<float> button_x;             // start of each button
    std::vector<float> button_y;             // its first baseline below the first button's
    std::vector<float> button_w;             // the width that answers the mouse
    std::vector<std::int32_t> button_lines;  // the caption's lines shown
    std::int32_t lines_shown = 0;
};
DialogGeometry dialog_geometry(std::int32_t lines, bool has_name, const std::vector<float>& widths,
                               float screen_height = 0.0f, const std::vector<std::int32_t>& caption_lines = {});

// Stacked captions start this far in from the window's left edge and wrap to this width; each
// line of one is this far below the one before, and a caption's row this far below the last row
// of the one before it, so that two answers are told apart.
inline constexpr float dialog_caption_indent = 16.0f;
inline constexpr float dialog_caption_width = 640.0f - 2.0f * dialog_caption_indent;
inline constexpr float dialog_caption_line_step = 25.0f;
inline constexpr float dialog_caption_spacing = 10.0f;

// The dialog window's buttons: only the first four are shown and can be pressed.
inline constexpr std::size_t dialog_buttons_shown = 4;

class ScreenHits {
public:
    // Draws every overlay of the frame; true when the dialog window took the mouse press.
    bool draw_overlays(GuiPainter& painter, interact::Interaction* interaction, game::GameSession* game,
                       const WorldCamera& camera, const std::vector<scene::ActorHit>& hits, const ActorPick& hover,
                       const UiInput& input);
    void draw_dialog(GuiPainter& painter, interact::Interaction* interaction, game::GameSession* game,
                     const UiInput& input, bool& consumed);
    // cell may be null when no cell lies under the point.
    ActorPick actor_at(interact::Interaction* interaction, game::GameSession* game,
                       const std::vector<scene::ActorHit>& hits, float x, float y, const game::CellPos* cell) const;
    bool row_point(std::int32_t row, float& x, float& y) const;
    bool key_point(std::uint32_t object_id, float& x, float& y) const;

    // The last drawn frame, in frame pixels.
    std::vector<LabelRect> labels;
    std::vector<HitRect> rows;
    HitRect list_rect;
    const hud::HudTextures* hud_textures = nullptr;
    double clock = 0.0;
    // Whether the dialog drawn last is taller than the screen and scrolls its text.
    bool dialog_scrolls = false;
    // Frame pieces found missing, each logged once.
    std::vector<std::uint32_t> missing_frame_pieces;

    // The bytes the dialog's kept text, blocks, start points and shown lines hold.
    std::size_t dialog_held_bytes() const;

private:
    // The ground items' labels and the name under the cursor, held while they show.
    HeldTexts ground_labels;
    HeldText hover_name;
    // The texts of the messages of the last frame and their plain forms: a message is read once,
    // not every frame it stays on the screen, and a long one is known again by its text object.
    std::vector<std::pair<SharedText, SharedText>> message_texts;
    // The message's text without markup, from the last frame's texts or read now; noted in now.
    SharedText message_plain(const interact::Interaction* interaction, const std::string& key,
                             std::vector<std::pair<SharedText, SharedText>>& now) const;

    // One run of the dialog's text, wrapped to the window in the run's colour: where it stands in
    // dialog_text, its first line among all the dialog's lines, how many it wraps to and where its
    // start points begin in dialog_points.
    struct DialogBlock {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::uint32_t colour = 0;
        std::int32_t first_line = 0;
        std::int32_t lines = 0;
        std::size_t first_point = 0;
    };
    // The dialog's resolved line texts and the blocks made from them at dialog_scale, kept while
    // they stay the same: a long text is converted, read and wrapped once, not every frame it stays
    // open. Of its lines only the start of every few is kept; the lines shown are wrapped again
    // from there, and kept while the dialog shows the same ones.
    std::vector<SharedText> dialog_texts;
    float dialog_scale = 0.0f;
    std::string dialog_text;
    // A dialog of one line without markup is read where the text table keeps it.
    SharedText dialog_source;
    std::string_view dialog_view() const { return dialog_source ? std::string_view(*dialog_source) : dialog_text; }
    std::vector<DialogBlock> dialog_wrapped;
    std::vector<WrapPoint> dialog_points;
    std::int32_t dialog_line_count = 0;
    // The dialog's markup being read into blocks, while it is.
    struct DialogBuild {
        std::size_t line = 0;
        std::optional<interact::Interaction::MarkupReader> reader;
        DialogBlockMaker maker;
        bool done = false;
    };
    std::unique_ptr<DialogBuild> dialog_build;
    // The block whose lines are being counted, and how far; dialog_wrapped.size() once all are.
    std::size_t dialog_indexing = 0;
    TextLayout::LineIndexing dialog_index_at;
    std::int32_t dialog_shown_top = -1;
    std::int32_t dialog_shown_count = 0;
    std::vector<std::pair<std::size_t, std::vector<TextLine>>> dialog_shown;
    // The buttons' resolved caption texts, and their plain texts and widths at dialog_caption_scale.
    std::vector<SharedText> dialog_caption_texts;
    float dialog_caption_scale = 0.0f;
    std::vector<std::string> dialog_captions;
    std::vector<float> dialog_caption_widths;
    // Each caption wrapped to the window's width, as it shows when the captions stand one under another.
    std::vector<std::vector<TextLine>> dialog_caption_wraps;
    // The first line a dialog taller than the screen shows; a new dialog starts at its first.
    std::int32_t dialog_top_line = 0;

    void draw_frame_piece(GuiPainter& painter, std::uint32_t piece, const FloatRect& rect);
};

}  // namespace orvane
