// The options screen: the game options page and the display page over an edited copy of the
// settings; OK puts the copy in force, Cancel drops it except for the sound values.
#include <algorithm>
#include <cmath>
#include <string>

#include "data/saturate_cast.hpp"
#include "render/virtual_screen.hpp"
#include "ui/front_end_menu.hpp"
#include "ui/menu_textures.hpp"

namespace orvane {
namespace {

// Text of a key at (x + 1, y + 22) left-aligned, or at (x + width, y + 22) right-aligned.
void label_at(GuiPainter& painter, const FrontEndMenu& menu, const TextStyle& style, const std::string& key, float x,
              float y, float width, bool right) {
    painter.draw_text(menu.text(key), style, right ? x + width : x + 1.0f, y + 22.0f, right ? 2 : 0, 1.0f,
                      anchor_centre);
}

void row_text(GuiPainter& painter, const FrontEndMenu& menu, const TextStyle& style, const std::string& key, float x,
              float y, std::uint8_t align) {
    painter.draw_text(menu.text(key), style, x, y, align, 1.0f, anchor_centre);
}

// Int settings shown as check boxes: checked when not 0; a click stores 0 or 1.
void check_box_int(GuiPainter& painter, std::int32_t id, float x, float y, std::int32_t& field) {
    bool checked = field != 0;
    // The widget works on a bool copy, and the field is written only when the result has bits
    // above the low byte. A stored 5 therefore shows as checked and stays 5 until a click turns it
    // into 0.
    if ((gui_check_box(painter, id, x, y, checked) >> 8) != 0) field = checked ? 1 : 0;
}

// Halves away from zero.
std::int32_t round_nearest(double value) { return saturate_round<std::int32_t>(value); }

}  // namespace

// The row index ties this table to the drop-down: options_screen and display_page build their
// names from it in order, and a picked row indexes it directly. Moving a row also changes what the
// fallback in resolution_row_of means.
const std::vector<ResolutionChoice>& resolution_choices() {
    static const std::vector<ResolutionChoice> rows{{1024, 768},  {1280, 720},  {1280, 1024}, {1366, 768},
                                                    {1600, 900},  {1920, 1080}, {1920, 1200}, {2560, 1080},
                                                    {2560, 1440}, {3440, 1440}, {3840, 2160}};
    return rows;
}

// The first two rows share the scale 0 and differ only in the integer flag, so a row is identified
// by both values together.
const std::vector<UiScaleChoice>& ui_scale_choices() {
    static const std::vector<UiScaleChoice> rows{{0.0f, false, "auto"},
                                                 {0.0f, true, "auto (ganzzahlig)"},
                                                 {1.0f, false, "1x"},
                                                 {1.5f, false, "1,5x"},
                                                 {2.0f, false, "2x"}};
    return rows;
}

std::int32_t resolution_row_of(const Settings& settings) {
    const std::vector<ResolutionChoice>& rows = resolution_choices();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].width == settings.width && rows[i].height == settings.height) return static_cast<std::int32_t>(i);
    }
    // A size that is not in the table shows as row 5, 1920x1080. The settings themselves keep
    // their width and height until a row is picked from the list.
    return 5;
}

std::int32_t ui_scale_row_of(const Settings& settings) {
    const std::vector<UiScaleChoice>& rows = ui_scale_choices();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Exact float comparison is enough for values taken from the table, since 0, 1, 1.5 and 2
        // have exact binary forms. Anything else, such as 1.25, shows as row 0.
        if (rows[i].scale == settings.ui_scale && rows[i].integer == settings.ui_integer) {
            return static_cast<std::int32_t>(i);
        }
    }
    return 0;
}

// Runs one frame: backdrop, page, buttons, then the open lists, and last the decision between OK
// and Cancel. The widgets change edited_settings, so current_settings stays as it was until one of
// the two branches at the end.
void FrontEndMenu::options_screen(GuiPainter& painter) {
    if (painter.renderer && menu_textures) {
        draw_frame_backdrop(painter, 5);
        const IntRect whole{0, 0, 1024, 768};
        painter.draw_texture(menu_textures->background(5).texture, &whole, {0, 0, 1024, 768}, 0xFFFFFFFFu,
                             anchor_centre, BlendMode::alpha);
    }
    if (options_display_page) {
        display_page(painter);
    } else {
        options_page(painter);
    }
    // The clicks are only recorded here and acted on at the end, so a list choice made in the same
    // frame is in edited_settings before OK copies it.
    const std::int32_t cancel = gui_button(painter, 301, {604, 644, 95, 37}, text("UI_CANCEL"), true, -3.0f);
    const std::int32_t ok = gui_button(painter, 300, {804, 644, 95, 37}, text("UI_OK"), true, -3.0f);
    if (!original_display) {
        const std::int32_t flip =
            gui_button(painter, 307, {120, 722, 160, 37}, options_display_page ? "Optionen" : "Anzeige", true, -3.0f);
        if ((flip & gui_clicked) != 0) options_display_page = !options_display_page;
    }
    // The lists come after the page and the buttons so that an open one covers them. Each shares
    // its id, rectangle and row variable with a closed box in display_page, so both calls have to
    // change together.
    if (options_display_page) {
        std::vector<std::string> resolutions;
        for (const ResolutionChoice& r : resolution_choices()) {
            resolutions.push_back(std::to_string(r.width) + "x" + std::to_string(r.height));
        }
        const std::vector<std::string> modes{"Fenster", "Randlos", "Exklusiv"};
        std::vector<std::string> scales;
        for (const UiScaleChoice& s : ui_scale_choices()) scales.emplace_back(s.label);
        if (gui_drop_down_list(painter, 302, {300, 66, 110, 37}, resolutions, resolution_row)) {
            const ResolutionChoice& r = resolution_choices()[static_cast<std::size_t>(resolution_row)];
            edited_settings.width = r.width;
            edited_settings.height = r.height;
        }
        if (gui_drop_down_list(painter, 303, {300, 106, 110, 37}, modes, window_mode_row)) {
            // The row number itself is the stored setting: 0 for Fenster, 1 for Randlos, 2 for
            // Exklusiv. Reordering the names would change the meaning of stored values.
            edited_settings.window_mode = static_cast<std::uint8_t>(window_mode_row);
        }
        if (gui_drop_down_list(painter, 305, {300, 186, 110, 37}, scales, ui_scale_row)) {
            const UiScaleChoice& s = ui_scale_choices()[static_cast<std::size_t>(ui_scale_row)];
            edited_settings.ui_scale = s.scale;
            edited_settings.ui_integer = s.integer;
        }
    }

    if ((ok & gui_clicked) != 0) {
        current_settings = edited_settings;
        MenuCommand apply;
        apply.kind = MenuCommandKind::ApplySettings;
        apply.settings = current_settings;
        push_command(apply);
        show_screen(MenuScreen::main);
    } else if ((cancel & gui_clicked) != 0 || painter.input.escape) {
        // The sound values survive Cancel; as they are shown in force, they are applied and saved too.
        const Settings before = current_settings;
        current_settings.music_volume = edited_settings.music_volume;
        current_settings.sfx_volume = edited_settings.sfx_volume;
        current_settings.voice_volume = edited_settings.voice_volume;
        current_settings.sound = edited_settings.sound;
        if (!(before == current_settings)) {
            MenuCommand apply;
            apply.kind = MenuCommandKind::ApplySettings;
            apply.settings = current_settings;
            push_command(apply);
        }
        // This has to follow the sound merge: it discards the other edits, sound_quality among
        // them, while the edited copy keeps the four sound values.
        edited_settings = current_settings;
        show_screen(MenuScreen::main);
    }
}

// Draws the closed state of the drop-downs and handles the two check boxes; options_screen draws
// the opened lists later and stores what is picked from them.
void FrontEndMenu::display_page(GuiPainter& painter) {
    painter.fill_rect({44, 44, 424, 232}, 0x9F000000u, anchor_centre, BlendMode::alpha);
    gui_frame(painter, {64, 64, 384, 192});
    gui_title_bar(painter, 152, 32, 200, "Anzeige");
    const TextStyle large = text_style_large();
    const char* labels[] = {"Auflösung", "Anzeige", "VSync", "Oberflächengröße", "Intro-Filme überspringen"};
    for (int i = 0; i < 5; ++i) painter.draw_text(labels[i], large, 80, 90.0f + 40.0f * i, 0, 1.0f, anchor_centre);

    std::vector<std::string> resolutions;
    for (const ResolutionChoice& r : resolution_choices()) {
        resolutions.push_back(std::to_string(r.width) + "x" + std::to_string(r.height));
    }
    std::vector<std::string> scales;
    for (const UiScaleChoice& s : ui_scale_choices()) scales.emplace_back(s.label);
    gui_drop_down(painter, 302, {300, 66, 110, 37}, resolutions, resolution_row);
    gui_drop_down(painter, 303, {300, 106, 110, 37}, {"Fenster", "Randlos", "Exklusiv"}, window_mode_row);
    gui_check_box(painter, 304, 416, 146, edited_settings.vsync);
    gui_check_box(painter, 308, 416, 226, edited_settings.skip_intro);
    gui_drop_down(painter, 305, {300, 186, 110, 37}, scales, ui_scale_row);

    TextStyle small = text_style_small();
    small.colour = 0xFFD8D0B8u;
    painter.draw_text(display_status, small, 64, 700, 0, 1.0f, anchor_centre);
}

void FrontEndMenu::options_page(GuiPainter& painter) {
    struct Panel {
        FloatRect backing;
        FloatRect frame;
        float title_x;
        float title_y;
        const char* key;
    };
    // Each backing reaches 20 beyond its frame on all four sides, for example 44 to 468 around 64
    // to 448, and each title starts 12 above its backing. Moving a panel means moving all of these
    // and the widgets placed on it.
    static constexpr Panel panels[] = {
        {{44, 44, 424, 168}, {64, 64, 384, 128}, 152, 32, "UI_CFG_GFX_SETTINGS"},
        {{524, 44, 424, 168}, {544, 64, 384, 128}, 632, 32, "UI_CFG_SOUND_VOLUME"},
        {{44, 268, 424, 168}, {64, 288, 384, 128}, 152, 256, "UI_CFG_AUTOPICKUP"},
        {{524, 268, 424, 168}, {544, 288, 384, 128}, 632, 256, "UI_CFG_SOUND_QUALITY_TITLE"},
        {{44, 492, 424, 200}, {64, 512, 384, 160}, 152, 480, "UI_CFG_VARIOUS"},
        {{524, 492, 424, 104}, {544, 512, 384, 64}, 632, 480, "UI_CFG_WAN"},
    };
    for (const Panel& p : panels) painter.fill_rect(p.backing, 0x9F000000u, anchor_centre, BlendMode::alpha);
    for (const Panel& p : panels) {
        gui_frame(painter, p.frame);
        gui_title_bar(painter, p.title_x, p.title_y, 200, text(p.key));
    }
    gui_bar(painter, 44, 310, 424);
    gui_bar(painter, 524, 310, 424);

    const TextStyle large = text_style_large();
    // A reference, so the widgets below edit the pending copy directly; of all these controls only
    // the music slider queues a command while the page is open.
    Settings& s = edited_settings;
    const float radio_y[] = {0, 37, 74};

    // Graphics detail and map transparency.
    const char* detail_keys[] = {"UI_CFG_LOW", "UI_CFG_MEDIUM", "UI_CFG_HIGH"};
    for (int i = 0; i < 3; ++i) {
        // A button gets its own value i and the group's field, so the field holds the index of the
        // chosen key: 0 low, 1 medium, 2 high.
        gui_radio_button(painter, 320 + i, 416, 56 + radio_y[i], i, s.detail_level);
        row_text(painter, *this, large, detail_keys[i], 400, 56 + radio_y[i] + 26, 2);
    }
    label_at(painter, *this, large, "UI_CFG_GFX_DETAIL", 64, 116, 64, false);
    float map_alpha = static_cast<float>(s.map_alpha) / 255.0f;
    if (gui_slider(painter, 323, {260, 167, 192, 32}, 255, map_alpha)) {
        // The slider works on a share from 0 to 1. The cap keeps the value at 254 or less: a full
        // slider gives 255 and stores 254, a half one gives 127.5 and stores 128.
        s.map_alpha = std::min(round_nearest(static_cast<double>(map_alpha) * 255.0), 254);
    }
    label_at(painter, *this, large, "UI_CFG_MAPTRANS", 66, 167, 192, false);

    // Volumes.
    float sfx = static_cast<float>(s.sfx_volume) / 126.0f;
    if (gui_slider(painter, 324, {648, 64, 288, 32}, 126, sfx)) {
        // Stored in steps of 1/126 and capped at 125, so a full slider gives 126 and stores 125.
        // Adding 0.5 before floor rounds to the nearest step.
        s.sfx_volume = std::min(saturate_cast<std::int32_t>(std::floor(static_cast<double>(sfx) * 126.0 + 0.5)), 125);
    }
    row_text(painter, *this, large, "UI_CFG_SFX", 632, 90, 2);
    float voice = static_cast<float>(s.voice_volume) / 126.0f;
    if (gui_slider(painter, 325, {648, 112, 288, 32}, 126, voice)) {
        s.voice_volume =
            std::min(saturate_cast<std::int32_t>(std::floor(static_cast<double>(voice) * 126.0 + 0.5)), 125);
    }
    row_text(painter, *this, large, "UI_CFG_SPEECH", 632, 138, 2);
    float music = static_cast<float>(s.music_volume) / 100.0f;
    if (gui_slider(painter, 326, {648, 160, 288, 32}, 126, music)) {
        // The slider's 126 steps do not fall on whole percents, so it reports a change on merely
        // being drawn; only a new volume is sent.
        const std::int32_t before = s.music_volume;
        s.music_volume = round_nearest(static_cast<double>(music) * 100.0);
        // A stored 33 sits at 41.58 of 126 steps; step 42 is 0.333, which rounds back to 33, so no
        // command goes out.
        if (s.music_volume != before) {
            MenuCommand volume;
            volume.kind = MenuCommandKind::SetMusicVolume;
            volume.volume = static_cast<float>(static_cast<double>(s.music_volume) / 100.0);
            push_command(volume);
        }
    }
    row_text(painter, *this, large, "UI_CFG_SOUND", 632, 186, 2);

    // Pick-up.
    check_box_int(painter, 327, 416, 276, s.pickup_anim);
    label_at(painter, *this, large, "UI_CFG_ANIM", 80, 278, 320, false);
    const char* pickup_keys[] = {"UI_CFG_AUTO_ALL", "UI_CFG_AUTO_UNIQUE", "UI_CFG_AUTO_GOLD"};
    for (int i = 0; i < 3; ++i) {
        gui_radio_button(painter, 328 + i, 416, 330 + radio_y[i], i, s.pickup_auto);
        row_text(painter, *this, large, pickup_keys[i], 400, 330 + radio_y[i] + 26, 2);
    }
    label_at(painter, *this, large, "UI_CFG_COLLECT", 80, 368, 320, false);

    // Sound playback and quality.
    check_box_int(painter, 331, 896, 276, s.sound);
    label_at(painter, *this, large, "UI_CFG_SOUNDPLAYBACK", 560, 278, 320, false);
    const char* quality_keys[] = {"UI_BTN_SNDQ_LOW", "UI_BTN_SNDQ_MID", "UI_BTN_SNDQ_HIGH"};
    for (int i = 0; i < 3; ++i) {
        gui_radio_button(painter, 332 + i, 896, 330 + radio_y[i], i, s.sound_quality);
        row_text(painter, *this, large, quality_keys[i], 880, 330 + radio_y[i] + 26, 2);
    }
    label_at(painter, *this, large, "UI_CFG_SOUND_QUALITY", 560, 368, 320, false);

    // Various switches.
    std::int32_t* switches[] = {&s.auto_track, &s.autosave, &s.explore_map, &s.violence, &s.fsaa};
    const char* switch_keys[] = {"UI_CFG_AUTOFOLLOW", "UI_CFG_AUTOSAVE", "UI_CFG_EXPLORE", "UI_CFG_VIOLENCE",
                                 "UI_CFG_FSAA_FILTER"};
    for (int i = 0; i < 5; ++i) {
        const float y = 507.0f + 37.0f * static_cast<float>(i);
        check_box_int(painter, 335 + i, 416, y, *switches[i]);
        row_text(painter, *this, large, switch_keys[i], 81, y + 26, 0);
    }

    // Network speed: the first button stands for 2, the second for 1.
    std::int32_t speed = s.net_speed == 2 ? 0 : 1;
    gui_radio_button(painter, 340, 896, 512, 0, speed);
    gui_radio_button(painter, 341, 896, 549, 1, speed);
    s.net_speed = speed == 0 ? 2 : 1;
    label_at(painter, *this, large, "UI_CFG_LANSPEED", 560, 535, 320, false);
    label_at(painter, *this, large, "UI_CFG_AB_DSL", 752, 516, 128, true);
    label_at(painter, *this, large, "UI_CFG_AB_ISDN", 752, 553, 128, true);
}

}  // namespace orvane
