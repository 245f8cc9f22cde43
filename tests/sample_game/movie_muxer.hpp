#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sample_game/sample_movies.hpp"

namespace orvane::sample {

// A movie in a container of FFmpeg's own muxers (Matroska, AVI, ASF), with MPEG-4 or H.264
// pictures, whose stream states the pictures' size itself, and 16-bit PCM sound. Its headers may
// claim what the streams do not hold: another picture size, another frame rate.
struct MuxedMovie {
    std::string container = "matroska";  // a muxer's name: "matroska", "avi" or "asf"
    std::uint32_t frame_ms = 40;
    // The pictures' codec: MPEG-4 ("mpeg4") or H.264 ("h264", by the system's x264).
    std::string codec = "mpeg4";
    // As real movies are encoded: a key picture every key_every pictures (0: only the first), and
    // up to b_frames pictures between two reference pictures that depend on both (the decoder
    // holds the later one back to show them first).
    std::uint32_t key_every = 25;
    std::uint32_t b_frames = 0;
    // The pictures in runs: each run of count pictures at one size. Each picture shows the sample
    // pattern of pattern with its frame number, tiled over pictures larger than the sample's; in
    // pictures at least 256 wide the second tile shows the frame number divided by 256.
    struct Run {
        std::uint32_t count = 0;
        std::uint32_t width = sample_movie_width;
        std::uint32_t height = sample_movie_height;
        // Each packet filled up with zero bytes to this many: pictures of the same size and
        // content that weigh more.
        std::uint32_t padded_bytes = 0;
        // Only this many pictures are compressed, their packets repeated for the rest (a whole
        // number of key intervals keeps every picture decodable); 0: every picture.
        std::uint32_t encoded = 0;
        // One flat grey picture, compressed once and repeated as a key picture.
        bool flat = false;
    };
    std::vector<Run> runs;
    SampleMovie pattern;
    // The size the header claims; 0: the first run's.
    std::uint32_t claimed_width = 0;
    std::uint32_t claimed_height = 0;
    // The time each picture lasts by the header (its frame rate and the pictures' durations, which
    // the header's length follows); 0: frame_ms.
    std::uint64_t claimed_frame_ms = 0;
    // The pictures' own times in ms, one for each picture in the order they are shown, whatever
    // they say; empty: picture n at n x frame_ms. Matroska and AVI get them in the order of the
    // pictures, each after the sound of its place, so that a jump in them does not move the file's
    // order (unless by_time); ASF, which keeps its payloads in the order of their times, in that
    // order.
    std::vector<std::int64_t> picture_ms;
    // The packets interleaved strictly by their times, as a muxer writes a truthful file (however
    // far apart the streams start).
    bool by_time = false;
    // Every picture's packet before the first of the sound's, as a file badly interleaved has them
    // (whatever by_time says).
    bool pictures_first = false;
    std::uint32_t audio_rate = 0;  // 0: no sound stream
    std::uint16_t audio_channels = 0;
    std::vector<std::int16_t> audio;  // interleaved, sent in pieces of frame_ms
    // The sound's codec: 16-bit PCM ("pcm"), or MPEG audio layer II ("mp2", FFmpeg's encoder, in
    // frames of 1,152 samples, each sent before the first picture after its time).
    std::string audio_codec = "pcm";
    std::int64_t audio_at_ms = 0;  // the sound's first time
    // Matroska only: a file of this many bytes attached in the header (as fonts or cover pictures
    // are), which every reader of the file reads before its first packet; 0: none.
    std::size_t attachment_bytes = 0;
};

// The whole file; empty where the build has no muxers (the Windows programs). Throws
// std::runtime_error when the libraries refuse the movie.
std::vector<unsigned char> write_muxed_movie(const MuxedMovie& movie);

}  // namespace orvane::sample
