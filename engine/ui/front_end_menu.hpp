#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/game_data.hpp"
#include "data/image.hpp"
#include "data/settings.hpp"
#include "data/typed_text.hpp"
#include "net/lobby_row.hpp"
#include "render/gui_painter.hpp"
#include "render/renderer.hpp"
#include "render/virtual_screen.hpp"
#include "savefile/save_slot_entry.hpp"
#include "ui/hero_lineup.hpp"
#include "ui/menu_command.hpp"
#include "ui/menu_pool.hpp"

namespace orvane {

class FontSet;
class MenuTextures;

// One row of a button screen: the label's text key, the row's centre line and whether it works.
struct MenuButton {
    std::string key;
    float y = 0.0f;
    bool enabled = true;
};

// x 352, y = row y - 16, 320 x 32.
FloatRect menu_button_rect(const MenuButton& button);

// What the owner hands the menu; the pointers are borrowed and may be null.
struct MenuData {
    const GameData* texts = nullptr;
    const std::vector<HeroFileData>* hero_templates = nullptr;
    std::vector<HeroFileInfo> hero_files;
    const WeaponTable* weapons = nullptr;
    const ItemTable* item_types = nullptr;
    std::string credits_text;
};

// A renderer texture kept in step with a picture of changing size.
struct TextureSlot {
    TextureId id = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Keeps a cached texture in step with an image: updated in place at the same size, made anew
// otherwise.
TextureId refresh_texture(Renderer& renderer, TextureSlot& slot, const Image& image);

// The glowing labels of the button screens: the label's coverage filled with two drifting
// pictures, and a bloom while the row is lit.
struct ButtonGlow {
    struct Entry {
        TextureSlot layers[3];
    };

    void set_images(Image base, Image glow_a, Image glow_b);
    bool in_use() const;
    // false when nothing was drawn (no renderer or a picture missing).
    bool draw_label(GuiPainter& painter, std::int32_t id, const SharedText& text, const TextStyle& style, float x,
                    float y, double clock, float highlight, float fade);

    Image images[3];
    std::map<std::int32_t, Entry> cache;
};

// The coverage (alpha) of a label filled with a picture laid over the screen at 512 virtual
// units per repeat, drifted by (du, dv).
Image textured_mask(const Image& coverage, std::int32_t x0, std::int32_t y0, const VirtualScreen& screen,
                    const Image& picture, double du, double dv);
// One textured quad in window pixels, alpha blended without depth.
void draw_edge_quad(Renderer* renderer, TextureId texture, const FloatRect& rect, float a, float b, float c, float d,
                    std::uint32_t argb, bool vertical);

// The loading bar's split column for a percentage.
std::int32_t loading_bar_split(float percent);
// The 813 x 35 bar: the filled picture left of the split, the empty one right of it, the label
// written into it.
Image compose_loading_bar(const Image& filled, const Image& empty, float percent, const std::string& label);

// The options screen's choices, built once.
struct ResolutionChoice {
    std::int32_t width;
    std::int32_t height;
};
struct UiScaleChoice {
    float scale;
    bool integer;
    const char* label;
};
const std::vector<ResolutionChoice>& resolution_choices();
const std::vector<UiScaleChoice>& ui_scale_choices();
// The rows the options screen shows for a settings record: a size or scale not in the lists shows
// row 5 and row 0.
std::int32_t resolution_row_of(const Settings& settings);
std::int32_t ui_scale_row_of(const Settings& settings);

// One row of the credits: a title line, or a sub line or empty line.
struct CreditsLine {
    SharedText text = std::make_shared<const std::string>();
    bool title = false;
};

// One row of the save-slot list as the saves screen shows it: own slots 0..99, the game's native
// saves 1000 + n.
// Name fields of the multiplayer screens: Backspace takes the last UTF-8 character; typed
// characters are appended while the text stays within max_bytes. With an allowed list only
// one-byte characters of that list pass (an empty list passes nothing); characters below 32
// never pass.
void edit_text_field(const GuiInput& input, std::string& text, std::uint32_t max_bytes, const char* allowed);

// The per-class values of the hero screen.
// The text key of a class's default hero name; classes 2-5, 8 and 9 take their key word from
// the item table.
std::string default_name_key(std::uint32_t hero_class, const ItemTable* item_types);
std::uint32_t class_description_id(std::uint32_t hero_class);
std::uint32_t class_voice(std::uint32_t hero_class);
std::uint32_t hero_file_colour(std::int32_t hero_class);

// Every front-end screen: laid out on the 1024 x 768 virtual screen, drawn and handled once a
// frame. The menu never calls its owner: what it wants done it queues as MenuCommand records,
// which the owner takes with take_commands.
class FrontEndMenu {
public:
    FrontEndMenu(bool addon, FontSet* fonts, const MenuData& data);
    ~FrontEndMenu();
    FrontEndMenu(const FrontEndMenu&) = delete;
    FrontEndMenu& operator=(const FrontEndMenu&) = delete;

    // One frame; without a renderer nothing is drawn but the logic runs.
    void frame(Renderer* renderer, std::int32_t width, std::int32_t height, const GuiInput& input);
    template <class Input>
    void frame(Renderer* renderer, std::int32_t width, std::int32_t height, const Input& input) {
        frame(renderer, width, height, gui_input_from(input));
    }
    VirtualScreen layout(std::int32_t width, std::int32_t height) const;
    void show_screen(MenuScreen target);
    void on_button(MenuScreen on, std::int32_t row);
    const std::vector<MenuButton>& buttons(MenuScreen of) const;
    std::string text(const std::string& key) const;
    // The same text, a long one the same object on every call while the texts stay as they are.
    SharedText shared_text(const std::string& key) const;
    // shared_text(key) held while the screens show it: a long label or caption drawn every frame is
    // converted and laid out once, whatever the table keeps.
    const SharedText& held_text(const std::string& key);
    void set_settings(const Settings& settings);
    void set_menu_textures(MenuTextures* textures);
    std::vector<MenuCommand> take_commands();
    void push_command(const MenuCommand& command);
    void queue_menu_music();
    void clear_text_fields();
    void select_hero(std::int32_t index);
    std::vector<HeroChoice>& hero_choices();
    void open_hero_screen(std::uint8_t lineup, bool base);
    void open_hero_files();
    void open_net_hero_screen(const NetStartRequest& request, bool addon_world);
    void move_focus(std::int32_t step);
    void open_prompt(std::uint8_t kind, const std::string& key, std::int32_t value);
    // The load (0) or save (1) screen; asks the owner for the slot list.
    void open_saves(std::uint8_t mode);

    // Screens and their pieces.
    void button_screen(GuiPainter& painter, MenuScreen which);
    void draw_frame_backdrop(GuiPainter& painter, std::int32_t number);
    void menu_backdrop(GuiPainter& painter);
    void confirm_prompt(GuiPainter& painter);
    void emit_pool_sounds(GuiPainter& painter);
    void hero_backdrop(GuiPainter& painter);
    void hero_panel(GuiPainter& painter);
    void hero_header(GuiPainter& painter, std::int32_t row);
    void hero_screen(GuiPainter& painter);
    void hero_file_screen(GuiPainter& painter);
    void hero_file_label(GuiPainter& painter, std::int32_t place);
    void edit_hero_name(const GuiInput& input);
    void loading_screen(GuiPainter& painter);
    void options_screen(GuiPainter& painter);
    void options_page(GuiPainter& painter);
    void display_page(GuiPainter& painter);
    void parse_credits();
    void credits_screen(GuiPainter& painter);
    void saves_screen(GuiPainter& painter);
    void save_to_selected();
    void set_save_list(std::vector<SaveSlotEntry> rows);
    // The save screen's label of a visible row (1..3): the savegame's name, else the fallback.
    std::string slot_label(std::int32_t row, const std::string& fallback) const;
    // The small menu over the running game; can_save is false while a dialog is open.
    void in_game_menu(Renderer* renderer, std::int32_t width, std::int32_t height, const GuiInput& input,
                      bool can_save);
    template <class Input>
    void in_game_menu(Renderer* renderer, std::int32_t width, std::int32_t height, const Input& input, bool can_save) {
        in_game_menu(renderer, width, height, gui_input_from(input), can_save);
    }
    void multiplayer_screen(GuiPainter& painter);
    // The create-session or direct-connect form open over the game search.
    void net_form_frame(GuiPainter& painter);
    void set_session_list(std::vector<net::LobbyRow> rows);

    // The default name of a new hero of the class.
    std::string default_hero_name(std::uint32_t hero_class) const;
    // The player name a multiplayer start sends, as the hero screen shows it.
    std::string net_player_name(std::uint32_t hero_class) const;
    // The hero file standing at a lineup place, or null.
    const HeroFileInfo* hero_file_at(std::int32_t place) const;

    bool addon_look = true;
    FontSet* font_set = nullptr;
    MenuData menu_data;
    MenuTextures* menu_textures = nullptr;
    GuiPainter screen_painter;
    GuiPainter prompt_painter;
    Settings current_settings;
    Settings edited_settings;
    std::string display_status;
    MenuScreen screen = MenuScreen::main;
    std::vector<MenuCommand> commands;
    double menu_clock = 0.0;
    double screen_entered = 0.0;

    // Button screens.
    std::int32_t focus = -1;
    bool keyboard_focus = false;
    std::vector<float> highlights;
    bool glow_loaded = false;
    ButtonGlow glow;

    // The confirmation prompt.
    bool prompt_open = false;
    bool prompt_fresh = false;
    std::int32_t prompt_variant = 1;
    std::uint8_t prompt_kind = 0;
    std::string prompt_text;
    std::int32_t prompt_value = 0;
    std::string pending_save_name;
    WrappedText prompt_lines;
    // The prompt's shown lines, each joined from its words once while the same lines show.
    struct PromptJoinedLines {
        SharedText text;
        std::size_t first = 0;
        float scale = 0.0f;
        std::vector<SharedText> lines;
    };
    PromptJoinedLines prompt_joined;

    std::uint32_t pool_seed = 5949421;
    float last_scale = 0.0f;

    // The hero screen.
    std::uint8_t lineup_choice = 0;
    bool base_world = true;
    std::vector<HeroChoice> six_hero_lineup_rows;
    std::vector<HeroChoice> eight_hero_lineup_rows;
    bool hero_files_page = false;
    std::int32_t selected_hero = -1;
    std::int32_t named_hero = -1;
    std::int32_t hovered_hero = -1;
    WrappedText description_lines;
    // The texts the last frame and this one show by key, held while they show.
    HeldTexts shown_texts;
    double hover_start = 0.0;
    std::string hero_name;
    std::int32_t difficulty_choice = 0;
    bool voice_playing = false;

    // The loading screen.
    float loading_progress = 0.0f;
    std::string loading_label;
    std::int32_t loading_picture_kind = 0;
    TextureId loading_bar_texture = 0;
    std::int32_t loading_bar_columns = 0;
    std::string loading_bar_text;

    // The options screen.
    bool options_display_page = false;
    bool original_display = false;
    std::int32_t resolution_row = 5;
    std::int32_t window_mode_row = 0;
    std::int32_t ui_scale_row = 0;

    // The save screen.
    std::uint8_t saves_mode = 0;
    std::int32_t saves_row = 1;
    std::int32_t saves_scroll = 0;
    std::array<std::string, 4> slot_names;
    bool slot_names_stale = false;
    std::vector<SaveSlotEntry> save_list;
    std::map<std::int32_t, TextureId> thumbnail_textures;

    // The credits.
    std::vector<CreditsLine> credits_lines;
    double credits_started = 0.0;

    MenuPool main_pool{7};
    MenuPool hero_pool{11};

    // The multiplayer screens.
    std::string lobby_master_line;
    std::string lobby_status;
    std::string lobby_player_name;
    std::vector<net::LobbyRow> session_rows;
    std::int32_t selected_session = -1;
    std::int32_t session_scroll = 0;
    double last_session_click = -1.0;
    std::uint8_t net_form = 0;  // 0 none, 1 create session, 2 direct connect
    std::string hosted_session_name = "Orvane";
    std::int32_t max_players_choice = 2;
    std::int32_t world_choice = 0;
    std::int32_t host_difficulty = 0;
    std::string direct_address;
    NetStartRequest net_request;

    std::vector<MenuButton> main_buttons;
    std::vector<MenuButton> extras_buttons;
    std::vector<MenuButton> mpmenu_buttons;

private:
    std::uint32_t next_pool_random();
    void queue_sound(std::int32_t number, float pan, const std::string& tag);
    void start_from_hero_screen();
    void start_from_hero_file();
};

}  // namespace orvane
