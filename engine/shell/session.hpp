#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "audio/music_director.hpp"
#include "data/game_files.hpp"
#include "data/settings.hpp"
#include "drive/flow_machine.hpp"
#include "drive/frame_input.hpp"
#include "drive/game_steps.hpp"
#include "drive/state_trace.hpp"
#include "render/world_camera.hpp"
#include "shell/fight_feedback.hpp"
#include "shell/launch_args.hpp"
#include "shell/screen_hits.hpp"
#include "shell/session_formulas.hpp"
#include "shell/ui_input.hpp"

namespace orvane {

class ArchiveSet;
class AutopilotHost;
class FlowScript;
class FontFiles;
class FontSet;
class FrontEndMenu;
class GameData;
class GuiPainter;
class Image;
class MenuTextures;
class ModelArchive;
class ModelCache;
class MovieScreen;
class Renderer;
class SaveSlots;
class SoundBank;
class SoundMixer;
class TextureArchive;
class TextureAtlas;
class Window;
class WorldArchives;
class WorldView;
struct ActorDrawItem;
struct DisplayOptions;
struct MenuCommand;
struct NetStartRequest;
struct SaveSlotEntry;
struct UiInput;

namespace flow {
class SoundOutput;
}
namespace net {
class NetSession;
}
namespace hud {
class HeroItemSink;
class Hud;
class HudTextures;
class ItemPictureCache;
}  // namespace hud
namespace scene {
class ActorScene;
}
namespace game {
class GameSession;
class Hero;
class WorldStreamer;
}  // namespace game

// One game run: owns every part, builds them in a fixed order, runs the main loop through the
// flow states and releases everything in reverse order.
class SessionInteraction;

class Session : public GameStepHost {
public:
    Session(LaunchArgs& args, GameFiles& files);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int run();
    // The main loop in its three parts: the start before the loop, one pass (false once the loop
    // ends) and the release after it.
    void begin();
    bool pass();
    int finish();

    // Build steps, once each.
    void open_window();
    void load_data();
    void start_sound();
    void release_game();

    // State frames.
    void movie_frame();
    void startup_frame();
    void menu_frame(const UiInput& input);
    void loading_frame();
    bool load_step();
    void game_frame(const UiInput& input, double dt);

    // Commands.
    void run_menu_commands();
    void process_flow_commands();
    void play_movies(const std::vector<std::uint32_t>& movies);
    void load_slot(std::int32_t slot);
    void start_net_game(const GameStart& start, const NetStartRequest& request);
    void apply_pending_teleport();
    // The game menu over the paused game, or the options or saves screen opened from it.
    void game_menu_frame(const UiInput& input);
    // Commands of the options, save and multiplayer screens.
    void screen_command(const MenuCommand& command);
    // The rows of the save screen.
    std::vector<SaveSlotEntry> save_list_rows();
    // Saving and loading (session_saves.cpp).
    SaveSlots& save_slots();
    std::uint32_t start_value_for_new_game();
    // False when a pending load failed and the game was released; loaded tells whether one was applied.
    bool apply_saved_game(bool& loaded);
    void end_failed_start();
    bool thumbnail_due();
    void take_thumbnail(const Image& frame);
    void quick_save_keys(bool save_pressed, bool load_pressed);

    // The network (session_net.cpp).
    void open_network();
    void start_net_from_switches();
    void net_menu_frame(const UiInput& input);
    void attach_net_game();
    bool net_chat_input(const UiInput& input);
    void net_game_frame(double dt, std::vector<ActorDrawItem>& actors);
    void draw_net_overlay();
    void close_network();

    // The frame point of a named target, a virtual-screen point, a hero row or a cell; false when
    // it cannot be placed. Never throws.
    bool target_point(const flow::ScriptStep& step, float& x, float& y);
    bool window_input_allowed() const;
    void write_screenshots(const Image& capture);
    void frame_statistics(double now, double frame_ms);
    void menu_statistics(double now, double frame_ms);

    // GameStepHost: the game steps of test scripts.
    bool walk_to(double x, double y, std::int32_t level, std::int32_t gait) override;
    void set_camera_centre(double x, double y) override;
    void follow_hero() override;
    void set_zoom(double zoom) override;
    void send_chat(const std::string& text) override;
    bool has_creature_ai() const override;
    std::uint32_t nearest_enemy(double range) override;
    bool set_hero_target_held(std::uint32_t id) override;
    std::int32_t hero_level() const override;
    bool is_walkable(std::int32_t x, std::int32_t y, std::int32_t level) const override;
    void add_creature(std::int32_t type, double x, double y, std::int32_t level) override;
    std::int32_t teleport(std::int32_t x, std::int32_t y, std::int32_t level) override;
    void save(std::int32_t slot, const std::string& name) override;
    bool trace_open(const std::string& path, std::int32_t creature_type) override;
    void trace_close() override;
    bool talk(const std::string& name) override;
    bool use(const std::string& name) override;
    bool answer(std::int32_t index) override;

    // The autopilot (session_autopilot.cpp).
    void create_autopilot_host();
    bool autopilot_on() const;
    std::string autopilot_hero_folder() const;
    void autopilot_frame();
    void autopilot_pace();
    bool autopilot_sound() const;
    int autopilot_exit_code() const;
    // The showcase's status over whatever state is drawn; nothing outside the showcase.
    void overlay(const UiInput& input);
    void trace_frame();

    FlowState state() const { return flow_.state(); }
    const Settings& settings() const { return settings_; }

private:
    UiInput build_ui_input(double frame_step);
    // Whether a key or a mouse button went down or up for this pass (scripted or at the window).
    bool input_edge(const UiInput& input);
    // One left click on the world: talk, use, attack or walk (session_overlays.cpp).
    bool world_click(float mouse_x, float mouse_y);
    bool object_click(const ActorPick& pick);
    // The hover pick and the overlays over the drawn world and HUD; a press the dialog window
    // takes stays away from the world until the button is let go.
    void draw_overlays(const UiInput& input, bool hud_has_mouse);
    bool dialog_open() const;
    // The HUD (session_hud.cpp). hud_click is true while the world must not see the mouse.
    void load_hud();
    game::Hero* hud_hero() const;
    // keys_allowed: the window's I, C and Space count; escape_allowed: the frame's Escape reaches the HUD.
    bool hud_click(const UiInput& input, bool keys_allowed, bool escape_allowed, bool& escape_used);
    // The music director with the sector the hero stands in.
    void update_music(double dt);
    void draw_hud(const UiInput& input);
    // The mouse pointer, or the item held on it, over everything else of the game frame.
    void draw_hud_cursor(const UiInput& input);
    // The menu's pointer: the HUD's without a hero.
    void draw_menu_cursor(const UiInput& input);
    // The system pointer goes once the engine draws its own; release_game brings it back.
    void hide_system_cursor();
    void release_hud();
    bool hud_target(const std::string& name, float& x, float& y);
    // The fight layer in the frame (session_combat.cpp).
    void install_combat();
    bool attack_click(float mouse_x, float mouse_y);
    void combat_frame();
    void draw_fight_numbers(const UiInput& input);
    // The middle of the nearest enemy's rectangle of the last drawn frame.
    bool enemy_point(float& x, float& y);
    void run_script_steps();
    void collect_actors(std::vector<ActorDrawItem>& out);
    double run_time() const;

    friend struct SessionAccess;

    std::int32_t in_game_screen_ = 0;
    bool load_while_in_game_ = false;
    LaunchArgs& args_;
    GameFiles& files_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<DisplayOptions> display_options_;
    std::unique_ptr<Renderer> renderer_;
    std::string settings_path_;
    Settings settings_;
    std::unique_ptr<TextureArchive> texture_archive_;
    std::unique_ptr<TextureArchive> texture_archive03_;
    std::unique_ptr<FontFiles> font_files_;
    std::unique_ptr<GameData> game_data_;
    std::unique_ptr<ModelArchive> model_archive_;
    std::unique_ptr<ArchiveSet> archive_set_;
    std::unique_ptr<FontSet> font_set_;
    std::unique_ptr<MenuTextures> menu_textures_;
    std::int32_t startup_step_ = 0;
    std::unique_ptr<FrontEndMenu> menu_;
    std::unique_ptr<GuiPainter> painter_;
    std::unique_ptr<hud::HudTextures> hud_textures_;
    std::unique_ptr<hud::ItemPictureCache> item_pictures_;
    std::unique_ptr<hud::Hud> hud_;
    bool hud_press_ = false;
    bool cursor_hidden_ = false;
    std::unique_ptr<SoundMixer> mixer_;
    std::unique_ptr<SoundBank> sound_bank_;
    std::unique_ptr<flow::SoundOutput> sound_output_;
    MusicDirector music_;
    std::uint32_t voice_handle_ = 0;
    std::unique_ptr<MovieScreen> movie_screen_;
    std::deque<std::string> movie_queue_;
    bool original_mode_ = false;
    std::int32_t turbo_ = 1;
    std::uint32_t turbo_counter_ = 0;
    bool draw_this_frame_ = true;
    std::uint64_t game_frames_drawn_ = 0;
    std::array<bool, 256> edge_keys_{};  // the window's keys as the last pass saw them
    bool edge_right_held_ = false;
    bool force_movies_ = false;
    std::unique_ptr<WorldArchives> world_archives_;
    std::unique_ptr<TextureAtlas> atlas_;
    std::unique_ptr<game::WorldStreamer> streamer_;
    std::unique_ptr<ModelCache> model_cache_;
    std::unique_ptr<SaveSlots> saves_;
    std::unique_ptr<game::GameSession> game_;
    std::unique_ptr<hud::HeroItemSink> item_sink_;
    std::unique_ptr<SessionInteraction> interaction_;
    std::unique_ptr<WorldView> world_view_;
    std::unique_ptr<scene::ActorScene> actor_scene_;
    std::unique_ptr<net::NetSession> network_;
    bool game_search_shown_ = false;  // the menu showed the game search in the last menu frame
    std::int32_t load_phase_ = 0;
    WorldCamera camera_;
    double default_zoom_ = 1.0;
    bool follow_hero_ = true;
    CameraSnap snap_;
    double click_clock_ = 0.0;
    double model_clock_ = 0.0;
    bool shift_held_ = false;
    std::int64_t simulated_ms_ = 0;
    double simulated_time_ms_ = 0.0;
    std::int64_t passes_ = 0;
    bool fixed_step_ = false;
    double loop_start_ = 0.0;
    double last_pass_ = 0.0;
    bool shot_taken_ = false;
    double now_ = 0.0;
    FlowMachine flow_;
    std::unique_ptr<FlowScript> flow_script_;
    bool script_input_ = false;
    std::vector<std::string> pending_screenshots_;
    bool quit_ = false;
    // An unattended run (flow script or command-line start) whose game failed to load ends with 1.
    bool unattended_ = false;
    bool load_failed_ = false;
    UiInputTracker input_tracker_;
    std::array<bool, 256> previous_keys_{};
    FrameInput frame_input_;
    std::string pending_teleport_;
    bool has_pending_teleport_ = false;
    std::unique_ptr<AutopilotHost> autopilot_;
    double autopilot_done_at_ = -1.0;
    double pace_start_ = -1.0;
    double pace_passes_ = 0.0;
    StateTrace state_trace_;

    // In-game press state.
    bool button_was_held_ = false;
    double press_time_ = 0.0;
    double repeat_timer_ = 0.0;
    bool last_click_walked_ = false;
    // The press started an attack: holding on repeats the attack at the cursor.
    bool press_on_creature_ = false;

    // The fight's sounds and damage numbers; the first of each is logged once per run.
    FightFeedback fight_feedback_;
    bool damage_number_logged_ = false;
    ScreenHits screen_hits_;
    ActorPick hover_pick_;
    bool overlay_press_ = false;

    // Frame statistics.
    // The menu's frame times, logged every two seconds while it stays open.
    struct MenuStatistics {
        std::int32_t warmup = 0;
        std::int32_t frames = 0;
        double window_start = 0.0;
        double sum_ms = 0.0;
        double longest_ms = 0.0;
    };
    MenuStatistics menu_stat_;
    std::int32_t stat_warmup_ = 0;
    std::int32_t stat_frames_ = 0;
    double stat_window_start_ = 0.0;
    double stat_sum_ms_ = 0.0;
    double stat_longest_ms_ = 0.0;
    double stat_update_ms_ = 0.0;
    double stat_collect_ms_ = 0.0;
    double stat_draw_ms_ = 0.0;
    double stat_output_ms_ = 0.0;
};

}  // namespace orvane
