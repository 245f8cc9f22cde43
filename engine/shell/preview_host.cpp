/*
 * Runs a preview in one loop: the callback draws into a picture in memory, the renderer fits it to
 * the window, and a due shot is captured as the frame ends. A false from pump or the callback, or
 * a due quit, ends it.
 */
#include "shell/preview_host.hpp"

#include <algorithm>

#include "data/bmp_image.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "data/shown_name.hpp"
#include "shell/display_options.hpp"
#include "shell/launch_args.hpp"
#include "shell/preview_clock.hpp"
#include "shell/window.hpp"

namespace orvane {

int run_preview_host(LaunchArgs& args, const std::string& title, const PreviewFrame& frame) {
    Image picture;
    picture.width = args.width;
    picture.height = args.height;
    picture.pixels.assign(static_cast<std::size_t>(args.width) * static_cast<std::size_t>(args.height), 0xFF000000u);

    auto window = std::make_unique<Window>(title, args.width, args.height, true);
    DisplayOptions options(args);
    auto renderer = create_renderer(options, *window);

    PreviewClock clock;
    while (window->pump()) {
        const double dt = clock.next_frame();
        if (clock.quit_due(args)) break;
        if (!frame(picture, *window, dt)) break;
        options.toggle_fullscreen(*window, *renderer);

        const bool shot_due = clock.shot_due(args);
        if (!renderer->begin_frame(0xFF000000u)) {
            // The callback has already run, but nothing is shown or saved in this pass; the sleep
            // keeps the retries from spinning.
            platform::sleep_ms(20);
            continue;
        }
        renderer->draw_image_fitted(picture);
        Image capture;
        renderer->end_frame(shot_due ? &capture : nullptr);
        if (shot_due) {
            write_bmp32(args.shot_path, capture.empty() ? picture : capture);
            log_line("Bild gespeichert: %s", shown_name(args.shot_path).c_str());
            // With no positive quit time the first shot ends the run; otherwise the loop goes on.
            if (args.quit_after <= 0.0) break;
            clock.take_shot();
        }
        platform::sleep_ms(1);
    }
    // The renderer was created on the window, so it goes first.
    renderer.reset();
    window.reset();
    return 0;
}

}  // namespace orvane
