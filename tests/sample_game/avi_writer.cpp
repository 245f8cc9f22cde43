/*
 * Builds an AVI file in memory: a RIFF chunk holding the headers, the interleaved sound and
 * pictures, and an index. The data list is built first, and each chunk added to it leaves an index
 * entry with the position it is about to take. The headers follow from the movie's sizes and
 * counts. Nested lists are assembled from the inside out, since a chunk states the size of its
 * body ahead of it.
 */
#include "sample_game/avi_writer.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

#include "sample_game/byte_sink.hpp"

namespace orvane::sample {
namespace {

void fourcc(ByteSink& out, const char* id) {
    for (int i = 0; i < 4; ++i) out.u8(static_cast<unsigned char>(id[i]));
}

// A chunk: its id, its size and its body, padded to an even size.
void chunk(ByteSink& out, const char* id, const std::vector<unsigned char>& body) {
    fourcc(out, id);
    // The size leaves out the padding byte: a body of 3 bytes states 3 and takes 4.
    out.u32(static_cast<std::uint32_t>(body.size()));
    out.append(body);
    if (body.size() % 2 != 0) out.u8(0);
}

std::vector<unsigned char> list(const char* type, const std::vector<unsigned char>& body) {
    ByteSink b;
    fourcc(b, type);
    b.append(body);
    return b.bytes;
}

// rate / scale gives the units per second that length counts: 1000 / 40 = 25 pictures, or rate *
// block / block sample frames of sound. A sample_size of 0 means that each chunk is one unit.
std::vector<unsigned char> stream_header(const char* type, std::uint32_t scale, std::uint32_t rate,
                                         std::uint32_t length, std::uint32_t buffer, std::uint32_t sample_size,
                                         std::uint32_t width, std::uint32_t height) {
    ByteSink h;
    fourcc(h, type);
    h.u32(0);  // handler
    h.u32(0);  // flags
    h.u32(0);  // priority and language
    h.u32(0);  // initial frames
    h.u32(scale);
    h.u32(rate);
    h.u32(0);  // start
    h.u32(length);
    h.u32(buffer);
    h.u32(0xFFFFFFFFu);  // quality: the default
    h.u32(sample_size);
    h.u16(0);
    h.u16(0);
    h.u16(width);
    h.u16(height);
    return h.bytes;
}

}  // namespace

std::vector<unsigned char> write_avi(const AviMovie& movie) {
    const bool sound = movie.audio_rate != 0 && movie.audio_channels != 0;
    const std::uint32_t picture_bytes = movie.width * movie.height * 4;
    const std::uint32_t block = movie.audio_channels * 2u;
    // Dividing before the channel count keeps a piece at whole sample frames: 22050 Hz, 40 ms and
    // two channels give 882 * 2 = 1764.
    const std::size_t piece_samples =
        static_cast<std::size_t>(movie.audio_rate) * movie.frame_ms / 1000 * movie.audio_channels;

    // The data: at each frame time the sound of that time, then the picture; sound past the
    // pictures follows in pieces of a frame time.
    ByteSink movi;
    fourcc(movi, "movi");
    ByteSink index;
    const auto add = [&](const char* id, const std::vector<unsigned char>& body, bool key) {
        fourcc(index, id);
        index.u32(key ? 0x10u : 0u);
        // Has to be read before chunk() appends. The list starts with its own four-byte id, so the
        // first entry states 4.
        index.u32(static_cast<std::uint32_t>(movi.size()));  // from the "movi" id
        index.u32(static_cast<std::uint32_t>(body.size()));
        chunk(movi, id, body);
    };
    std::size_t next_sample = 0;
    for (std::size_t f = 0; f < movie.frames.size() || (sound && next_sample < movie.audio.size()); ++f) {
        if (sound && next_sample < movie.audio.size()) {
            const std::size_t n = std::min(piece_samples, movie.audio.size() - next_sample);
            ByteSink piece;
            for (std::size_t i = 0; i < n; ++i) piece.i16(movie.audio[next_sample + i]);
            next_sample += n;
            add("01wb", piece.bytes, true);
        }
        if (f < movie.frames.size()) {
            ByteSink picture;
            // Testing before the decrement lets the unsigned y reach row 0 and stop there; a
            // height of 0 writes no row.
            for (std::uint32_t y = movie.height; y-- > 0;) {  // bottom row first
                // Four bytes a pixel make each row a multiple of four bytes, as bitmaps require,
                // so no row padding is needed.
                for (std::uint32_t x = 0; x < movie.width; ++x) picture.u32(movie.frames[f][y * movie.width + x]);
            }
            add("00db", picture.bytes, true);
        }
    }

    const auto frames = static_cast<std::uint32_t>(movie.frames.size());
    ByteSink avih;
    avih.u32(movie.frame_ms * 1000);
    avih.u32(picture_bytes * 1000 / std::max<std::uint32_t>(movie.frame_ms, 1) + movie.audio_rate * block);
    avih.u32(0);
    avih.u32(0x10 | 0x100);  // an index, interleaved
    avih.u32(frames);
    avih.u32(0);
    avih.u32(sound ? 2 : 1);
    avih.u32(picture_bytes);
    avih.u32(movie.width);
    avih.u32(movie.height);
    avih.zeros(16);

    ByteSink video;
    chunk(video, "strh",
          stream_header("vids", movie.frame_ms, 1000, frames, picture_bytes, 0, movie.width, movie.height));
    ByteSink bitmap;
    bitmap.u32(40);
    bitmap.u32(movie.width);
    bitmap.u32(movie.height);  // positive: bottom row first
    bitmap.u16(1);
    bitmap.u16(32);
    bitmap.u32(0);  // uncompressed
    bitmap.u32(picture_bytes);
    bitmap.zeros(16);
    chunk(video, "strf", bitmap.bytes);

    ByteSink headers;
    chunk(headers, "avih", avih.bytes);
    chunk(headers, "LIST", list("strl", video.bytes));
    if (sound) {
        ByteSink audio;
        // One sample of each channel together counts as one unit, to match the block-sized scale
        // below. sound being set rules out a division by 0.
        const auto sound_frames = static_cast<std::uint32_t>(movie.audio.size() / movie.audio_channels);
        chunk(audio, "strh",
              stream_header("auds", block, movie.audio_rate * block, sound_frames,
                            static_cast<std::uint32_t>(piece_samples * 2), block, 0, 0));
        ByteSink wave;
        wave.u16(1);  // PCM
        wave.u16(movie.audio_channels);
        wave.u32(movie.audio_rate);
        wave.u32(movie.audio_rate * block);
        wave.u16(block);
        wave.u16(16);
        wave.u16(0);
        chunk(audio, "strf", wave.bytes);
        chunk(headers, "LIST", list("strl", audio.bytes));
    }

    ByteSink body;
    fourcc(body, "AVI ");
    chunk(body, "LIST", list("hdrl", headers.bytes));
    // Written by hand since movi already begins with its type, which list() would add again. No
    // padding byte is needed: four bytes and evenly padded chunks add up to an even size.
    fourcc(body, "LIST");
    body.u32(static_cast<std::uint32_t>(movi.size()));
    body.append(movi.bytes);
    chunk(body, "idx1", index.bytes);
    ByteSink file;
    chunk(file, "RIFF", body.bytes);
    return file.bytes;
}

}  // namespace orvane::sample
