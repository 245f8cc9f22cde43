// The autopilot's side of the Session: the host, the runner's input each pass, the exit code and
// the state trace.
#include "data/file_io.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "data/shown_name.hpp"
#include "render/gui_painter.hpp"
#include "render/renderer.hpp"
#include "save/save_slots.hpp"
#include "shell/autopilot_host.hpp"
#include "shell/session.hpp"
#include "shell/window.hpp"
#include "ui/front_end_menu.hpp"
#include "world/game_session.hpp"

namespace orvane {

// Built before anything else, so that the log already goes to the output folder.
void Session::create_autopilot_host() {
    const AutopilotOptions options = parse_autopilot_options();
    if (!options.on) return;
    auto session_target_callback = [this](const std::string& name, float& x, float& y) {
        if (menu_ == nullptr) return false;
        flow::ScriptStep step;
        step.kind = flow::step_click_target;
        step.text = name;
        return target_point(step, x, y);
    };
    AutopilotHostParts parts;
    parts.flow = &flow_;
    parts.game = &game_;
    parts.camera = &camera_;
    parts.renderer = &renderer_;
    parts.actor_scene = &actor_scene_;
    parts.screen_hits = &screen_hits_;
    parts.hud = &hud_;
    autopilot_.reset();
    autopilot_ = std::make_unique<AutopilotHost>(options, parts, session_target_callback);
    // A run saves into its own output and sees none of the game's native saves: the user's slots,
    // native saves and heroes stay untouched and unseen, before anything lists them.
    SaveSlots& slots = save_slots();
    slots.ownFolder = autopilot_->save_folder();
    slots.set_original_folder(autopilot_->no_originals_folder());
    // Every pass is one fixed step; in the game only every 30th pass is drawn.
    if (!options.showcase) turbo_ = 30;
    // Every autopilot run leaves the hero's state changes beside its report.
    if (!state_trace_.open(join_path(options.output_folder, "trace.txt"), -1))
        log_line(LogLevel::error, "trace %s: nicht zu öffnen",
                 shown_name(join_path(options.output_folder, "trace.txt")).c_str());
    log_line("Autopilot: Routen aus %s, Ausgabe nach %s", shown_name(options.routes_folder).c_str(),
             shown_name(options.output_folder).c_str());
}

bool Session::autopilot_on() const { return autopilot_ != nullptr; }

std::string Session::autopilot_hero_folder() const { return autopilot_->no_originals_folder(); }

void Session::autopilot_frame() {
    Autopilot& runner = autopilot_->runner();
    frame_input_ = runner.frame(*autopilot_);
    for (const std::string& name : frame_input_.screenshots) pending_screenshots_.push_back(name);
    // The showcase's window takes no input, but Escape held over it ends the show.
    if (autopilot_->options().showcase && window_ != nullptr && window_->key_down(keys::escape)) quit_ = true;
    if (runner.exit_code() == -1) return;
    if (autopilot_done_at_ < 0.0) autopilot_done_at_ = platform::clock_seconds();
    if (!autopilot_->options().showcase) {
        // The frame that reports a hang still draws its picture before the loop ends.
        if (frame_input_.quit) quit_ = true;
    } else if (!autopilot_->options().hold && platform::clock_seconds() - autopilot_done_at_ > 10.0) {
        quit_ = true;
    }
}

// Without the autopilot sound is on; with it only in a showcase asked to play it.
bool Session::autopilot_sound() const {
    return autopilot_ == nullptr || (autopilot_->options().showcase && autopilot_->options().sound);
}

// The showcase plays at 60 passes a second times its speed; a run far behind catches up.
void Session::autopilot_pace() {
    if (!autopilot_->options().showcase) return;
    const double now = platform::clock_seconds();
    if (pace_start_ < 0.0) pace_start_ = now;
    pace_passes_ += 1.0;
    const double rate = 60.0 * autopilot_->options().speed;
    const double elapsed = now - pace_start_;
    if (elapsed - pace_passes_ / rate > 0.5) pace_passes_ = elapsed * rate;
    while (platform::clock_seconds() - pace_start_ < pace_passes_ / rate) platform::sleep_ms(1);
}

int Session::autopilot_exit_code() const {
    const std::int32_t code = autopilot_->runner().exit_code();
    return code == -1 ? 2 : code;
}

void Session::overlay(const UiInput& input) {
    if (autopilot_ == nullptr || !autopilot_->options().showcase || painter_ == nullptr || menu_ == nullptr) return;
    painter_->begin_frame(renderer_.get(), menu_->layout(renderer_->width(), renderer_->height()), input);
    renderer_->set_filtering(true);
    autopilot_->draw_status(*painter_);
}

bool Session::trace_open(const std::string& path, std::int32_t creature_type) {
    return state_trace_.open(path, creature_type);
}

void Session::trace_close() { state_trace_.close(); }

void Session::trace_frame() {
    if (game_ != nullptr && state_trace_.is_open())
        state_trace_.frame(*game_, simulated_ms_, hero_motion_set(*game_), camera_.x, camera_.y);
}

}  // namespace orvane
