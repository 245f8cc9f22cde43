/*
 * Draws the multiplayer information over one game frame and builds the German text of the status
 * line. status_line reads a host or a client and passes plain values to the matching formatter;
 * the result travels in an OverlayFrame to draw_net_overlay, together with heroes, log and chat.
 * Nothing is kept between frames: expiry, fading and the blinking cursor all follow from the
 * frame's now and the time stored in each log line. Names, chat and status texts pass through
 * shown, which applies their byte limits.
 */
#include "net/net_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/saturate_cast.hpp"
#include "net/net_client.hpp"
#include "net/net_host.hpp"
#include "net/wire_text.hpp"
#include "render/gui_painter.hpp"

namespace orvane::net {

namespace {

// Names and chat text come from other machines: drawn without markup and never longer than
// what a chat line may hold.
TextStyle overlay_style(std::uint32_t colour, std::uint32_t outline, float outline_width) {
    TextStyle s = text_style_normal();
    s.colour = colour;
    s.outline = outline;
    s.outline_width = outline_width;
    s.raw = true;
    return s;
}

std::string shown(const std::string& text, std::size_t max) { return cut_utf8(text, static_cast<std::uint32_t>(max)); }

// Opacity tops out at 160 of 255, so the scene stays visible behind a bubble: 0.5 gives 80, the
// colour 0x50000000. The clamp keeps the value inside the top byte.
std::uint32_t black_with_alpha(double a) {
    const double v = std::clamp(a, 0.0, 1.0) * 160.0;
    return saturate_cast<std::uint32_t>(v) << 24;
}

void draw_bubble(Renderer& renderer, const TextLayout& layout, float k, const OverlayFrame& frame, std::uint8_t slot,
                 double sx, double sy) {
    if (frame.last_chat == nullptr) return;
    const auto it = frame.last_chat->find(slot);
    if (it == frame.last_chat->end()) return;
    const double age = frame.now - it->second.time;
    if (age >= chat_bubble_seconds) return;
    // Full opacity until the last second, then a linear fade: at age 6.4 the alpha is 0.6. The age
    // test above keeps it above zero.
    const double a = std::min(chat_bubble_seconds - age, 1.0);
    const TextStyle style = overlay_style(0xFFFFFFFFu, 0xE0000000u, 1.5f);
    const std::string text = shown(it->second.text, overlay_chat_bytes);
    const float w = layout.line_width(text, style, k);
    const float base = std::floor(static_cast<float>(sy) - 22.0f * k);
    // The box is centred on sx with 6 scaled pixels of padding on each side, and reaches from 17
    // above the baseline to 6 below it.
    renderer.fill_rect({static_cast<float>(sx) - w / 2.0f - 6.0f * k, base - 17.0f * k, w + 12.0f * k, 23.0f * k},
                       black_with_alpha(a), BlendMode::alpha);
    layout.draw_line(&renderer, text, style, k, static_cast<float>(sx), base, 1, static_cast<float>(a));
}

}  // namespace

std::string host_status_line(const SessionInfo& info, int players, bool listed) {
    char buffer[status_line_bytes + 1];
    // snprintf stops at 199 bytes and a terminator, so a very long session name costs the end of
    // the line and never overruns the buffer.
    std::snprintf(buffer, sizeof buffer, "Mehrspieler: Sitzung \"%s\", %d von %d Spielern%s", info.name.c_str(),
                  players, info.max_players, listed ? ", in der Spielsuche" : "");
    return shown(buffer, status_line_bytes);
}

std::string client_status_line(const std::string& session, const NetAddress& host, const char* state, double rtt) {
    std::string ping;
    // A round trip of 0.0424 s reads as 42 ms; a negative one leaves the ping out.
    if (rtt >= 0.0) ping = ", Ping " + std::to_string(saturate_round<long long>(rtt * 1000.0)) + " ms";
    char buffer[status_line_bytes + 1];
    std::snprintf(buffer, sizeof buffer, "Mehrspieler: \"%s\" bei %s, %s%s", session.c_str(), host.to_string().c_str(),
                  state != nullptr ? state : "", ping.c_str());
    return shown(buffer, status_line_bytes);
}

std::string status_line(const NetHost& host) {
    // The host plays too but is not among its clients: three clients make four players.
    return host_status_line(host.session_info(), static_cast<int>(host.clients().size()) + 1,
                            host.public_session_number() != 0);
}

std::string status_line(const NetClient& client) {
    return client_status_line(client.session_info().name, client.host_address(), client.state_name(), client.rtt());
}

void draw_net_overlay(Renderer& renderer, const TextLayout& layout, const VirtualScreen& screen,
                      const OverlayFrame& frame) {
    const float k = screen.scale;
    const auto view_height = static_cast<float>(screen.window_height);

    const TextStyle label = overlay_style(0xFFFFE8A0u, 0xE0000000u, 1.5f);
    for (const OverlayHero& hero : frame.heroes) {
        layout.draw_line(&renderer, shown(hero.name, overlay_name_bytes), label, k, static_cast<float>(hero.x),
                         std::floor(static_cast<float>(hero.y)), 1, 1.0f);
        draw_bubble(renderer, layout, k, frame, hero.slot, hero.x, hero.y);
    }

    const TextStyle status = overlay_style(0xFFE8E0C8u, 0xC0000000u, 1.2f);
    layout.draw_line(&renderer, shown(frame.status, status_line_bytes), status, k, 12.0f * k, 22.0f * k, 0, 1.0f);

    if (frame.log != nullptr) {
        const TextStyle plain = overlay_style(0xFFB8C8E0u, 0xD0000000u, 1.2f);
        const TextStyle chat = overlay_style(0xFFFFFFFFu, 0xD0000000u, 1.2f);
        std::size_t drawn = 0;
        // Goes from the newest line backwards and stacks upwards. Only drawn lines are counted, so
        // an expired one leaves no gap and uses up none of the seven places.
        for (auto it = frame.log->rbegin(); it != frame.log->rend() && drawn < overlay_log_lines; ++it) {
            const double age = frame.now - it->time;
            float fade = 1.0f;
            if (!frame.chat_open) {
                if (age >= log_line_seconds) continue;
                // A line fades over its last two seconds: at age 19 it gets (20 - 19) / 2 = 0.5.
                // While the chat is open, old lines come back at full opacity.
                fade = static_cast<float>(std::min((log_line_seconds - age) / 2.0, 1.0));
            }
            const bool is_chat = it->slot >= 0;
            const std::string text =
                is_chat ? shown(it->name, overlay_name_bytes) + ": " + shown(it->text, overlay_chat_bytes)
                        : shown(it->text, status_line_bytes);
            // At scale 1 and a height of 1080 the newest line sits at 1024 and the seventh at 898,
            // above the chat box that begins at 1040.
            const float y = view_height - 56.0f * k - static_cast<float>(drawn) * 21.0f * k;
            layout.draw_line(&renderer, text, is_chat ? chat : plain, k, 14.0f * k, y, 0, fade);
            ++drawn;
        }
    }

    if (frame.chat_open) {
        renderer.fill_rect({8.0f * k, view_height - 40.0f * k, 620.0f * k, 26.0f * k}, 0xB0000000u, BlendMode::alpha);
        std::string text = "Sagen: " + shown(frame.chat_text, overlay_chat_bytes);
        // The cursor shows during the first half of each 0.6 s. It is added after the cut, so a
        // full chat line keeps it.
        if (std::fmod(frame.now, 0.6) < 0.3) text += "_";
        const TextStyle line = overlay_style(0xFFFFFF80u, 0xD0000000u, 1.2f);
        layout.draw_line(&renderer, text, line, k, 14.0f * k, view_height - 21.0f * k, 0, 1.0f);
    }
}

}  // namespace orvane::net
