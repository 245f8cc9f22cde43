#pragma once

#include <cstdint>

namespace orvane::game {

// The fight motion the rules ask a timing for, as a byte: 0 to 5 name motions, other values none.
enum class FightMotion : std::uint8_t {};

// Timing values of one motion of one model; the game session gives them their meaning.
struct MotionTiming {
    bool has_duration = false;  // the motion loaded and lasts longer than 0.01 s
    double duration = 1.0;      // seconds
    float block_b1 = 0.5f;
    float block_b2 = 0.0f;
    float block_b0 = 1.0f;
    float block_a0 = 0.0f;
    float block_a1 = 0.5f;
    std::int32_t variants = 1;
};

}  // namespace orvane::game
