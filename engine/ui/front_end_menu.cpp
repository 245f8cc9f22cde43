/*
 * Runs the front end as a state machine: frame draws the screen held in `screen`, and show_screen
 * changes that state together with the entry time and the focus. on_button maps a row of a button
 * list to another screen or to a MenuCommand. Music, sounds, movies and quitting are not carried
 * out here; they queue up through push_command until the caller drains them with take_commands. A
 * confirm prompt is a second layer with its own painter, drawn after the screen and taking the
 * input from it. menu_clock, advanced by frame, is the time base that screen entry and the credits
 * scroll are measured against.
 */
#include "ui/front_end_menu.hpp"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "data/text_table.hpp"
#include "render/glyph_font.hpp"
#include "ui/menu_textures.hpp"

namespace orvane {
namespace {

// Indexed by the MenuScreen value in both directions, so the order must match the enum. The array
// size must match the number of strings too: a spare element would be a null pointer, which
// parse_menu_screen would then compare with a string.
constexpr std::array<const char*, 9> screen_names{"main",    "multiplayer", "extras", "hero", "loading",
                                                  "options", "credits",     "mpmenu", "saves"};

// An empty key counts as a name, not a number; otherwise strtoul would turn it into number 0.
bool only_digits(const std::string& key) {
    if (key.empty()) return false;
    for (const char c : key) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

// A value outside the table, negative ones included since they wrap to a huge index, gives "?".
const char* menu_screen_name(MenuScreen screen) {
    const auto index = static_cast<std::size_t>(screen);
    return index < screen_names.size() ? screen_names[index] : "?";
}

// The match is exact, case included. A null out just tests the name, and on failure out keeps its
// old value.
bool parse_menu_screen(const std::string& name, MenuScreen* out) {
    for (std::size_t i = 0; i < screen_names.size(); ++i) {
        if (name == screen_names[i]) {
            if (out) *out = static_cast<MenuScreen>(i);
            return true;
        }
    }
    return false;
}

// button.y is the vertical centre: y 287 covers 271 to 303, and the next row at 319 starts at
// exactly 303, so rows 32 apart touch without overlapping. Horizontally 352 + 320 / 2 = 512
// centres the button on the 1024 wide layout.
FloatRect menu_button_rect(const MenuButton& button) { return {352.0f, button.y - 16.0f, 320.0f, 32.0f}; }

FrontEndMenu::FrontEndMenu(bool addon, FontSet* fonts, const MenuData& data)
    : addon_look(addon),
      font_set(fonts),
      menu_data(data),
      screen_painter(fonts, nullptr),
      prompt_painter(fonts, nullptr),
      six_hero_lineup_rows(six_hero_lineup()),
      eight_hero_lineup_rows(eight_hero_lineup()) {
    main_pool.set_camera(main_pool_camera);
    hero_pool.set_camera(hero_pool_camera);
    // Pairs of text key and centre y. on_button switches on the position in these lists, so
    // inserting or reordering a row means renumbering its cases there.
    main_buttons = {{"UI_MAINMENU_CAMPAIGN_ORVANE", 287},
                    {"UI_MAINMENU_CAMPAIGN_ADDON", 319},
                    {"1042", 351},
                    {"1043", 383},
                    {"1045", 415},
                    {"1044", 447},
                    {"1046", 511}};
    extras_buttons = {
        {"UI_MAIN_CREDITS", 287}, {"UI_MAIN_INTRO", 319}, {"UI_MAIN_INTRO_DV", 351}, {"UI_NET_BACK", 415}};
    mpmenu_buttons = {
        {"UI_MAIN_LAN2", 319}, {"UI_MAIN_INET_CLOSED", 351}, {"UI_NET_OPENNET", 383}, {"UI_NET_BACK", 447}};
    // Needs menu_data set, as it reads the credits text and the text table. It queues no command,
    // so the menu music is the first command the caller takes.
    parse_credits();
    queue_menu_music();
}

FrontEndMenu::~FrontEndMenu() = default;

VirtualScreen FrontEndMenu::layout(std::int32_t width, std::int32_t height) const {
    return VirtualScreen(width, height, 1024, 768, current_settings.ui_integer, current_settings.ui_scale);
}

// The clock moves before anything is drawn, so a screen entered during this frame is stamped with
// the already advanced time.
void FrontEndMenu::frame(Renderer* renderer, std::int32_t width, std::int32_t height, const GuiInput& input) {
    menu_clock += input.dt;
    shown_texts.next_frame();
    const VirtualScreen fit = layout(width, height);
    // A changed scale, such as 1.0 to 1.5 after a resize, drops what the fonts hold for this
    // renderer. The tolerance ignores rounding noise, and a last_scale of 0 means there is no
    // earlier scale to compare with.
    if (renderer && last_scale != 0.0f && std::fabs(fit.scale - last_scale) > 1e-4f && font_set) {
        font_set->release_all(renderer);
    }
    last_scale = fit.scale;

    // While a prompt is open the screen beneath is still drawn but gets blanked input, so one
    // click cannot act on both layers.
    const GuiInput screen_input = prompt_open ? blanked(input) : input;
    screen_painter.begin_frame(renderer, fit, screen_input);
    if (renderer) renderer->set_filtering(true);
    switch (screen) {
        case MenuScreen::main:
        case MenuScreen::extras:
        case MenuScreen::mpmenu:
            button_screen(screen_painter, screen);
            break;
        case MenuScreen::multiplayer:
            multiplayer_screen(screen_painter);
            break;
        case MenuScreen::hero:
            hero_screen(screen_painter);
            break;
        case MenuScreen::loading:
            loading_screen(screen_painter);
            break;
        case MenuScreen::options:
            options_screen(screen_painter);
            break;
        case MenuScreen::credits:
            credits_screen(screen_painter);
            break;
        case MenuScreen::saves:
            saves_screen(screen_painter);
            break;
    }

    // prompt_open is read again because the screen just drawn may have opened a prompt. That
    // prompt appears in this same frame, with blanked input once, so the click that opened it
    // cannot also answer it.
    if (prompt_open) {
        const GuiInput prompt_input = prompt_fresh ? blanked(input) : input;
        prompt_fresh = false;
        prompt_painter.begin_frame(renderer, fit, prompt_input);
        confirm_prompt(prompt_painter);
    } else if (prompt_joined.text) {
        // With no prompt open, the joined text kept for it is let go.
        prompt_joined = {};
    }
}

// `screen` still names the old screen throughout the switch, which is how the cases tell arriving
// from re-entering; assigning it earlier would break those tests.
void FrontEndMenu::show_screen(MenuScreen target) {
    if (voice_playing) {
        MenuCommand stop;
        stop.kind = MenuCommandKind::StopVoice;
        push_command(stop);
        voice_playing = false;
    }
    switch (target) {
        case MenuScreen::options:
            options_display_page = false;
            // Options edits work on a copy, and the row indexes are derived from that copy, so it
            // must be taken first.
            edited_settings = current_settings;
            window_mode_row = edited_settings.window_mode;
            resolution_row = resolution_row_of(edited_settings);
            ui_scale_row = ui_scale_row_of(edited_settings);
            break;
        case MenuScreen::credits:
            // Restarts the scroll: credits_screen puts top at 768 now and at 768 - 2 * 50 = 668
            // once the clock is 2 further on.
            credits_started = menu_clock;
            break;
        case MenuScreen::multiplayer: {
            // Re-entering multiplayer keeps the current form, but the lobby refresh is queued
            // either way.
            if (screen != MenuScreen::multiplayer) net_form = 0;
            MenuCommand refresh;
            refresh.kind = MenuCommandKind::RefreshLobby;
            push_command(refresh);
            break;
        }
        case MenuScreen::main:
            // Returning to the main menu discards the whole network request, so details from an
            // abandoned network game do not reach a later campaign start.
            net_request = NetStartRequest{};
            break;
        case MenuScreen::hero:
            // A selection can outlive a lineup change; an index past the end of the current lineup
            // becomes -1, no hero.
            if (screen != MenuScreen::hero && selected_hero >= static_cast<std::int32_t>(hero_choices().size())) {
                selected_hero = -1;
            }
            break;
        default:
            break;
    }
    screen = target;
    screen_entered = menu_clock;
    focus = -1;
    screen_painter.open_list = 0;
}

void FrontEndMenu::on_button(MenuScreen on, std::int32_t row) {
    switch (on) {
        case MenuScreen::main:
            switch (row) {
                case 0:
                    open_hero_screen(addon_look ? 1 : 0, true);
                    break;
                case 1:
                    open_hero_files();
                    break;
                case 2:
                    show_screen(MenuScreen::mpmenu);
                    break;
                case 3:
                    show_screen(MenuScreen::options);
                    break;
                case 4:
                    open_saves(0);
                    break;
                case 5:
                    show_screen(MenuScreen::extras);
                    break;
                case 6: {
                    MenuCommand quit;
                    quit.kind = MenuCommandKind::Quit;
                    push_command(quit);
                    break;
                }
                default:
                    break;
            }
            break;
        case MenuScreen::extras:
            switch (row) {
                case 0:
                    show_screen(MenuScreen::credits);
                    break;
                case 1:
                case 2: {
                    MenuCommand movies;
                    movies.kind = MenuCommandKind::PlayMovies;
                    movies.number = row == 1 ? 1 : 12;
                    push_command(movies);
                    break;
                }
                case 3:
                    show_screen(MenuScreen::main);
                    break;
                default:
                    break;
            }
            break;
        case MenuScreen::mpmenu:
            // Rows 0 to 2 all lead to the multiplayer screen; row 3, the back button, and any
            // other value return to main.
            show_screen(row >= 0 && row <= 2 ? MenuScreen::multiplayer : MenuScreen::main);
            break;
        default:
            break;
    }
}

const std::vector<MenuButton>& FrontEndMenu::buttons(MenuScreen of) const {
    // Static because a reference is returned. Multiplayer has no rows here, while screens without
    // their own list get the main rows.
    static const std::vector<MenuButton> none;
    switch (of) {
        case MenuScreen::extras:
            return extras_buttons;
        case MenuScreen::mpmenu:
            return mpmenu_buttons;
        case MenuScreen::multiplayer:
            return none;
        default:
            return main_buttons;
    }
}

// A key of digits is looked up by number, so "1042" becomes number_text_key(1042), and other keys
// go through text_key. A missing or empty text is reported and the key itself is returned, so a
// gap shows on screen as its key. Without a text table the key comes back unreported.
std::string FrontEndMenu::text(const std::string& key) const {
    if (!menu_data.texts) return key;
    const std::uint32_t id = only_digits(key)
                                 ? number_text_key(static_cast<std::uint32_t>(std::strtoul(key.c_str(), nullptr, 10)))
                                 : text_key(key);
    std::string found = menu_data.texts->texts.text(id);
    if (!found.empty()) return found;
    report_missing_text(key);
    return key;
}

// Same lookup and fallback as text(), but shares the table's string; only the fallback allocates a
// new one.
SharedText FrontEndMenu::shared_text(const std::string& key) const {
    if (!menu_data.texts) return std::make_shared<const std::string>(key);
    const std::uint32_t id = only_digits(key)
                                 ? number_text_key(static_cast<std::uint32_t>(std::strtoul(key.c_str(), nullptr, 10)))
                                 : text_key(key);
    SharedText found = menu_data.texts->texts.shared_text(id);
    if (!found->empty()) return found;
    report_missing_text(key);
    return std::make_shared<const std::string>(key);
}

const SharedText& FrontEndMenu::held_text(const std::string& key) {
    return shown_texts.at(key).join({shared_text(key)});
}

// Also overwrites edited_settings, so options edits not yet applied are lost.
void FrontEndMenu::set_settings(const Settings& settings) {
    current_settings = settings;
    edited_settings = settings;
}

// Both painters point into the textures object, so it must outlive their use or be cleared first
// by passing null, which resets all three pointers.
void FrontEndMenu::set_menu_textures(MenuTextures* textures) {
    menu_textures = textures;
    screen_painter.texture_map = textures ? &textures->atlas : nullptr;
    prompt_painter.texture_map = textures ? &textures->atlas : nullptr;
}

// The swap hands over the batch in the order it was pushed and leaves the queue empty, so a
// command is delivered once.
std::vector<MenuCommand> FrontEndMenu::take_commands() {
    std::vector<MenuCommand> taken;
    taken.swap(commands);
    return taken;
}

void FrontEndMenu::push_command(const MenuCommand& command) { commands.push_back(command); }

void FrontEndMenu::queue_menu_music() {
    MenuCommand music;
    music.kind = MenuCommandKind::PlayMusic;
    music.text = addon_look ? "MENU_ADDON" : "MUSIC_MENU";
    push_command(music);
}

void FrontEndMenu::clear_text_fields() {
    for (std::string& name : slot_names) name.clear();
    slot_names_stale = false;
}

// The range is that of the current lineup, so lineup_choice must be set first. Picking the same
// hero again still resets the difficulty and named_hero.
void FrontEndMenu::select_hero(std::int32_t index) {
    selected_hero = index < 0 || index >= static_cast<std::int32_t>(hero_choices().size()) ? -1 : index;
    named_hero = -1;
    difficulty_choice = 0;
}

std::vector<HeroChoice>& FrontEndMenu::hero_choices() {
    return lineup_choice == 1 ? eight_hero_lineup_rows : six_hero_lineup_rows;
}

void FrontEndMenu::open_hero_screen(std::uint8_t lineup, bool base) {
    lineup_choice = lineup;
    base_world = base;
    hero_files_page = false;
    selected_hero = -1;
    named_hero = -1;
    hovered_hero = -1;
    difficulty_choice = 0;
    show_screen(MenuScreen::hero);
}

// The flag is set after the call because open_hero_screen clears it.
void FrontEndMenu::open_hero_files() {
    open_hero_screen(1, false);
    hero_files_page = true;
}

// Copies the listed fields only; the rest of net_request keeps its values. This survives the
// screen change because show_screen resets the request for main, not for hero.
void FrontEndMenu::open_net_hero_screen(const NetStartRequest& request, bool addon_world) {
    net_request.mode = request.mode;
    net_request.address = request.address;
    net_request.session_id = request.session_id;
    net_request.session_name = request.session_name;
    net_request.max_players = request.max_players;
    net_request.player_name = request.player_name;
    open_hero_screen(1, !addon_world);
}

// Steps to the next enabled row, wrapping at both ends: with 7 rows, 6 plus 1 gives 14 % 7 = 0,
// and 0 minus 1 gives 6. With no focus yet, a positive step starts at the first row and any other
// at the last. At most n rows are tried, so if none is enabled the loop ends and the focus stays
// as it was.
void FrontEndMenu::move_focus(std::int32_t step) {
    const std::vector<MenuButton>& rows = buttons(screen);
    const auto n = static_cast<std::int32_t>(rows.size());
    if (n == 0) return;
    std::int32_t index = focus;
    for (std::int32_t tries = 0; tries < n; ++tries) {
        index = index >= 0 ? ((n + index + step) % n + n) % n : (step <= 0 ? n - 1 : 0);
        if (rows[static_cast<std::size_t>(index)].enabled) {
            focus = index;
            return;
        }
    }
}

void FrontEndMenu::open_prompt(std::uint8_t kind, const std::string& key, std::int32_t value) {
    prompt_kind = kind;
    prompt_text = key;
    prompt_value = value;
    prompt_open = true;
    prompt_fresh = true;
}

// The slot list is requested before the screen changes, so a StopVoice from show_screen lands
// behind ListSlots in the queue.
void FrontEndMenu::open_saves(std::uint8_t mode) {
    saves_mode = mode;
    saves_row = 1;
    saves_scroll = 0;
    slot_names_stale = false;
    MenuCommand list;
    list.kind = MenuCommandKind::ListSlots;
    push_command(list);
    show_screen(MenuScreen::saves);
}

// A linear congruential step that relies on unsigned wraparound; equal seeds repeat the same
// sequence. Multiplier and increment are both odd, so the lowest bit flips on every call, and % 2
// would merely alternate.
std::uint32_t FrontEndMenu::next_pool_random() {
    pool_seed = pool_seed * 1103515245u + 12345u;
    return pool_seed;
}

void FrontEndMenu::queue_sound(std::int32_t number, float pan, const std::string& tag) {
    MenuCommand sound;
    sound.kind = MenuCommandKind::PlaySound;
    sound.number = number;
    sound.pan = pan;
    sound.text = tag;
    push_command(sound);
}

// Matches by slot number, not by position in the list, and the first of any duplicates wins. The 0
// to 7 check keeps a file with slot -1 from matching place -1. The pointer leads into
// menu_data.hero_files and goes stale once that list changes.
const HeroFileInfo* FrontEndMenu::hero_file_at(std::int32_t place) const {
    for (const HeroFileInfo& file : menu_data.hero_files) {
        if (file.slot == place && file.slot >= 0 && file.slot <= 7) return &file;
    }
    return nullptr;
}

}  // namespace orvane
