#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "net/datagrams.hpp"
#include "net/net_address.hpp"
#include "render/renderer.hpp"
#include "render/text_layout.hpp"
#include "render/virtual_screen.hpp"

namespace orvane::net {

class NetHost;
class NetClient;

// One line of the session's event log; a chat line also names the slot that chatted.
struct NetLogLine {
    std::string name;
    std::string text;
    double time = 0.0;
    std::int32_t slot = -1;  // -1: a plain line
};

// A hero that gets a name label: its slot and the point above its head in frame pixels.
struct OverlayHero {
    std::uint8_t slot = 0;
    std::string name;
    double x = 0.0;
    double y = 0.0;
};

// Everything one frame of the overlay shows. The pointers may be null (nothing of that kind).
struct OverlayFrame {
    std::vector<OverlayHero> heroes;  // the own hero first, then the remote heroes on screen
    std::string status;
    const std::deque<NetLogLine>* log = nullptr;                    // oldest first
    const std::map<std::uint8_t, NetLogLine>* last_chat = nullptr;  // slot -> last chat line
    bool chat_open = false;
    std::string chat_text;
    double now = 0.0;
};

inline constexpr double chat_bubble_seconds = 7.0;
inline constexpr double log_line_seconds = 20.0;
inline constexpr std::size_t overlay_log_lines = 7;
inline constexpr std::size_t overlay_chat_bytes = 120;
inline constexpr std::size_t overlay_name_bytes = 255;
inline constexpr std::size_t status_line_bytes = 199;  // a 200-byte buffer with its terminator

std::string host_status_line(const SessionInfo& info, int players, bool listed);
// rtt in seconds; negative while the channel has no round-trip value.
std::string client_status_line(const std::string& session, const NetAddress& host, const char* state, double rtt);
std::string status_line(const NetHost& host);
std::string status_line(const NetClient& client);

// Draws labels, chat bubbles, the status line, the event log and the open chat line. Lengths
// follow the GUI scale of screen; texts are drawn as they are, without markup.
void draw_net_overlay(Renderer& renderer, const TextLayout& layout, const VirtualScreen& screen,
                      const OverlayFrame& frame);

}  // namespace orvane::net
