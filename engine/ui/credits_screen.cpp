// The credits: parsed once from credits2.txt and scrolled up over the menu backdrop.
#include <cmath>
#include <string>
#include <vector>

#include "data/saturate_cast.hpp"
#include "data/text_table.hpp"
#include "render/virtual_screen.hpp"
#include "ui/front_end_menu.hpp"

namespace orvane {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Words of the credits file: blanks separate, "//" comments run to the line feed, "=" stands alone.
std::vector<std::string> credits_tokens(const std::string& bytes) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const char c = bytes[i];
        if (is_blank(c)) {
            ++i;
        } else if (c == '/' && i + 1 < n && bytes[i + 1] == '/') {
            while (i < n && bytes[i] != '\n') ++i;
        } else if (c == '=') {
            tokens.emplace_back("=");
            ++i;
        } else {
            const std::size_t start = i;
            while (i < n && !is_blank(bytes[i]) && bytes[i] != '=' &&
                   !(bytes[i] == '/' && i + 1 < n && bytes[i + 1] == '/')) {
                ++i;
            }
            tokens.push_back(bytes.substr(start, i - start));
        }
    }
    return tokens;
}

}  // namespace

void FrontEndMenu::parse_credits() {
    credits_lines.clear();
    const std::vector<std::string> tokens = credits_tokens(menu_data.credits_text);
    // A key's text by name, digits too; a missing text still takes its row.
    const auto key_text = [this](const std::string& key) {
        return menu_data.texts ? menu_data.texts->texts.shared_text(text_key(key))
                               : std::make_shared<const std::string>(key);
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& word = tokens[i];
        if (word == "NEWLINE") {
            credits_lines.push_back(CreditsLine{});
        } else if ((word == "TYPE" || word == "SUB") && i + 2 < tokens.size() && tokens[i + 1] == "=") {
            credits_lines.push_back({key_text(tokens[i + 2]), word == "TYPE"});
            i += 2;
        }
    }
}

void FrontEndMenu::credits_screen(GuiPainter& painter) {
    main_pool.update(painter.input.dt);
    menu_backdrop(painter);
    const double top = 768.0 - (menu_clock - credits_started) * 50.0;
    TextStyle style = text_style_large();
    style.outline = 0xC0000000u;
    style.outline_width = 1.0f;
    // The rows start where the first one can stand on the screen and end below it.
    const double skipped = std::floor((-30.0 - 19.0 - top) / 25.0);
    const std::size_t from = skipped > 0.0 ? saturate_cast<std::size_t>(skipped) : 0;
    for (std::size_t i = from; i < credits_lines.size(); ++i) {
        const double y = static_cast<double>(i) * 25.0 + top + 19.0;
        const CreditsLine& line = credits_lines[i];
        if (y > 800.0) break;
        if (y < -30.0 || !line.text || line.text->empty()) continue;
        style.colour = line.title ? 0xFFFFFFFFu : 0xFFFFFF80u;
        painter.draw_text(line.text, style, 512.0f, static_cast<float>(y), 1, 1.0f, anchor_centre);
    }
    const std::int32_t cancel = gui_button(painter, 400, {844, 704, 76, 37}, held_text("UI_CANCEL"), true, -3.0f);
    const double end = -(static_cast<double>(credits_lines.size()) * 25.0 + 100.0);
    if ((cancel & gui_clicked) != 0 || painter.input.escape || top < end) {
        // show_screen stops a playing voice, stamps the entry time, drops the focus and closes a list.
        show_screen(MenuScreen::extras);
    }
}

}  // namespace orvane
