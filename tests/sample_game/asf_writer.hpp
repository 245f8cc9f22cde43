#pragma once

#include <cstdint>
#include <vector>

namespace orvane::sample {

// A movie for the game's container (ASF, Windows Media): I420 pictures and optionally 16-bit PCM
// sound, which the writer compresses as the game's movies are (Windows Media Video 8 and Windows
// Media Audio 2) where the build has the encoders, and stores as they are elsewhere.
struct AsfMovie {
    std::uint32_t width = 0;   // even
    std::uint32_t height = 0;  // even
    std::uint32_t frame_ms = 40;
    // Each frame width x height luma bytes, then the quarter-size U and V planes.
    std::vector<std::vector<unsigned char>> frames;
    std::uint32_t audio_rate = 0;  // 0: no sound stream
    std::uint16_t audio_channels = 0;
    // Interleaved samples; cut into one piece per frame time.
    std::vector<std::int16_t> audio;
    // The pieces of sound from audio_gap_at_ms on are sent and shown audio_gap_ms later: a gap
    // in the sound, or at 0 a sound that starts late.
    std::int64_t audio_gap_at_ms = 0;
    std::int64_t audio_gap_ms = 0;
    // The shifted pieces stay where their unshifted time puts them in the file: sent early, shown
    // late.
    bool audio_gap_sent_in_place = false;
    // The same for the frames.
    std::int64_t video_gap_at_ms = 0;
    std::int64_t video_gap_ms = 0;
    // The length the header claims (play and send duration); 0: the frames' own.
    std::uint64_t claimed_ms = 0;
    // The header states no length at all (both durations 0), as a live capture's does.
    bool no_length = false;
    // Not 0: the sound is stored uncompressed in pieces of this length, so that one piece can
    // span far more than a frame time.
    std::uint32_t audio_piece_ms = 0;
    // The pictures are compressed as MPEG-4, whose stream states the pictures' size itself (WMV2's
    // does not: its decoder takes the header's).
    bool mpeg4_video = false;
    // The size the header claims for the pictures; 0: their own.
    std::uint32_t claimed_width = 0;
    std::uint32_t claimed_height = 0;
};

// The whole file: header (file and stream properties), data packets of a fixed size, each
// carrying one piece of one media object (a compressed frame or block of sound).
std::vector<unsigned char> write_asf(const AsfMovie& movie);

}  // namespace orvane::sample
