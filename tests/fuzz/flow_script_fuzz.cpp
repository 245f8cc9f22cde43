// Flow scripts (-flow files): the parse, and the script fed frame by frame.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "drive/flow_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const std::string text = orvane::flow_script_file_text(std::string(reinterpret_cast<const char*>(data), size));
        orvane::FlowScript script(text);
        // Every step's target resolves to the same point, so no step waits for a place on the
        // screen.
        const orvane::TargetResolver resolver = [](const orvane::flow::ScriptStep&, float& x, float& y) {
            x = 10;
            y = 20;
            return true;
        };
        // Each frame reports the state the script awaits. The clock moves in steps of 250, from 0
        // to 15750 at most, which bounds a script that never finishes.
        for (std::int64_t now = 0; now < 64 && !script.finished(); ++now) {
            (void)script.feed(now * 250, script.awaited_state().empty() ? "menu" : script.awaited_state(), resolver);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
