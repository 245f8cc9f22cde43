/*
 * Checks MP3 reading in layers: parsing one four-byte header, finding the first frame worth
 * trusting, decoding a whole buffer into a clip, and streaming a file with a rewind. The inputs
 * are built from silent frames, so expected offsets and sample counts follow from the frame
 * lengths and from 1152 samples per frame and channel. Header, sync and error checks run without a
 * system codec. The two decoding tests place those checks first and skip the rest when no codec is
 * present.
 */
#include "audio/mp3_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "sample_game/mp3_writer.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Silent MPEG-1 Layer III frames; b2 and b3 are the third and fourth header byte.
Bytes frames(int count, std::uint8_t b2 = 0x90, std::uint8_t b3 = 0x00) {
    return sample::mp3_silent_frames(count, b2, b3);
}

// Silence, give or take the few steps of dither some system codecs add.
bool near_silent(const std::int16_t* begin, const std::int16_t* end) {
    // An empty range also passes, so callers have to check the number of samples separately.
    return std::all_of(begin, end, [](std::int16_t s) { return s >= -4 && s <= 4; });
}

// The first argument is taken by value, so the caller's bytes stay unchanged even if both
// arguments are the same object.
Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Mp3Decoder, ParsesAndRejectsFrameHeaders) {
    struct Case {
        const char* name;
        Bytes header;
        bool valid;
        std::uint32_t bit_rate, sample_rate, channels, padding, length;
    };
    // The length in bytes is 144 * bit rate / sample rate, rounded down, plus the padding byte:
    // 144 * 128000 / 44100 = 417.96 gives 417, or 418 with padding. In the third byte the upper
    // four bits pick the bit rate, the next two the sample rate, and the next one the padding.
    const Case cases[] = {
        {"128 kbit/s 44100 Hz stereo", {0xFF, 0xFB, 0x90, 0x00}, true, 128000, 44100, 2, 0, 417},
        {"with padding", {0xFF, 0xFB, 0x92, 0x40}, true, 128000, 44100, 2, 1, 418},
        {"mono", {0xFF, 0xFB, 0x90, 0xC0}, true, 128000, 44100, 1, 0, 417},
        {"48000 Hz, CRC present", {0xFF, 0xFA, 0x94, 0x80}, true, 128000, 48000, 2, 0, 384},
        {"32 kbit/s 32000 Hz", {0xFF, 0xFB, 0x18, 0xC0}, true, 32000, 32000, 1, 0, 144},
        {"320 kbit/s", {0xFF, 0xFB, 0xE0, 0x00}, true, 320000, 44100, 2, 0, 1044},
        {"emphasis 1 is fine", {0xFF, 0xFB, 0x90, 0x01}, true, 128000, 44100, 2, 0, 417},
        {"emphasis 2", {0xFF, 0xFB, 0x90, 0x02}, false, 0, 0, 0, 0, 0},
        {"no sync", {0xFE, 0xFB, 0x90, 0x00}, false, 0, 0, 0, 0, 0},
        {"MPEG-2", {0xFF, 0xF3, 0x90, 0x00}, false, 0, 0, 0, 0, 0},
        {"Layer II", {0xFF, 0xFD, 0x90, 0x00}, false, 0, 0, 0, 0, 0},
        {"free bit rate", {0xFF, 0xFB, 0x00, 0x00}, false, 0, 0, 0, 0, 0},
        {"bit-rate index 15", {0xFF, 0xFB, 0xF0, 0x00}, false, 0, 0, 0, 0, 0},
        {"sample-rate index 3", {0xFF, 0xFB, 0x9C, 0x00}, false, 0, 0, 0, 0, 0},
        {"three bytes", {0xFF, 0xFB, 0x90}, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mp3FrameInfo info;
        // A wrong verdict ends the test here, since the fields of info would mean nothing
        // afterwards.
        ASSERT_EQ(parse_mp3_header(c.header.data(), static_cast<std::uint32_t>(c.header.size()), info), c.valid);
        // The zeros in the rejected rows are fillers and are not compared.
        if (!c.valid) continue;
        EXPECT_EQ(info.bit_rate, c.bit_rate);
        EXPECT_EQ(info.sample_rate, c.sample_rate);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.padding, c.padding);
        EXPECT_EQ(info.frame_length, c.length);
    }
}

TEST(Mp3Decoder, TrustsOnlyFramesThatTheNextHeaderConfirms) {
    struct Case {
        const char* name;
        Bytes data;
        std::int32_t offset;
    };
    const Bytes junk = {0x00, 0xFF, 0xFB, 0x90, 0x00, 0x12};  // a false sync at 1
    // A header at offset p counts if a matching one stands at p + length or the data ends exactly
    // there. The false sync at 1 claims 417 bytes and so points to 418, inside the first real
    // frame (6 to 422), where no header stands. The search moves on to 6, which the header at 423
    // confirms.
    const Case cases[] = {
        {"two frames", frames(2), 0},
        {"exactly one frame", frames(1), 0},
        {"one frame and a byte", join(frames(1), {0x00}), -1},
        {"false sync in front", join(junk, frames(2)), 6},
        // The first frame's follower has another rate: it is not trusted; the second ends the data.
        {"rate changes", join(frames(1), frames(1, 0x94)), 417},
        {"channels change, then confirmed", join(frames(1), frames(2, 0x90, 0xC0)), 417},
        {"nothing", {}, -1},
        {"too short", {0xFF, 0xFB, 0x90}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_mp3_sync(c.data.data(), static_cast<std::uint32_t>(c.data.size())), c.offset);
    }
}

TEST(Mp3Decoder, DecodesSilentFramesToAClip) {
    EXPECT_EQ(test::error_of([] {
                  // Without a single 0xFF byte there can be no sync, so the search runs through
                  // all 2000 bytes and fails.
                  const Bytes none(2000, 0x55);
                  decode_mp3_clip(none.data(), static_cast<std::uint32_t>(none.size()));
              }),
              "kein MP3-Rahmen gefunden");
    if (!mp3_codec_available()) GTEST_SKIP() << "no MP3 codec on this system";

    // The fourth header byte selects the channel mode: 0x00 is stereo, 0xC0 mono.
    for (std::uint8_t mode : {std::uint8_t{0x00}, std::uint8_t{0xC0}}) {
        const std::uint16_t channels = mode == 0xC0 ? 1 : 2;
        SCOPED_TRACE(channels);
        // Tag-like bytes in front are searched past.
        const Bytes data = join(Bytes(100, 0x49), frames(6, 0x90, mode));
        const auto clip = decode_mp3_clip(data.data(), static_cast<std::uint32_t>(data.size()));
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->sample_rate, 44100u);
        EXPECT_EQ(clip->channels, channels);
        EXPECT_EQ(clip->samples.size() % channels, 0u);
        // Counted per channel, so both modes give 6 * 1152 = 6912; stereo holds twice as many
        // samples.
        EXPECT_EQ(clip->frame_count(), 6u * 1152);
        EXPECT_TRUE(near_silent(clip->samples.data(), clip->samples.data() + clip->samples.size()));
    }
}

TEST(Mp3Decoder, StreamsAFileAndRewinds) {
    test::TempDir dir;
    const std::string path = dir.str("track.mp3");
    test::write_bytes(path, join(Bytes(10, 0), frames(40)));

    EXPECT_EQ(test::error_of([&] { Mp3FileStream missing(dir.str("none.mp3")); }),
              "Datei nicht lesbar: " + dir.str("none.mp3"));
    // A first frame beyond the first 64 KiB is not found by the stream, while the clip decoder
    // searches the whole data.
    const Bytes late = join(Bytes(70000, 0), frames(3));
    test::write_bytes(dir.str("late.mp3"), late);
    EXPECT_EQ(test::error_of([&] { Mp3FileStream stream(dir.str("late.mp3")); }),
              "kein MP3-Rahmen in " + dir.str("late.mp3"));
    // The same bytes do contain a confirmed frame, so the error above comes from the stream's
    // search limit and not from bad data.
    EXPECT_EQ(find_mp3_sync(late.data(), static_cast<std::uint32_t>(late.size())), 70000);

    Mp3FileStream stream(path);
    EXPECT_EQ(stream.sample_rate(), 44100u);
    EXPECT_EQ(stream.channels(), 2u);
    // Opening the file and reporting its format need no codec; reading then yields 0 frames
    // instead of throwing.
    if (!mp3_codec_available()) {
        std::int16_t out[2];
        EXPECT_EQ(stream.read(out, 1), 0u);
        GTEST_SKIP() << "no MP3 codec on this system";
    }
    auto read_all = [&] {
        // Room for 1000 stereo sample frames. As 1000 does not divide 1152, reads have to carry on
        // in the middle of an MP3 frame.
        std::vector<std::int16_t> buffer(2 * 1000);
        std::uint64_t total = 0;
        for (;;) {
            const std::uint32_t n = stream.read(buffer.data(), 1000);
            if (n == 0) break;
            // read counts sample frames, so the buffer holds 2 * n interleaved values.
            EXPECT_TRUE(near_silent(buffer.data(), buffer.data() + 2 * n));
            total += n;
        }
        return total;
    };
    const std::uint64_t first = read_all();
    EXPECT_EQ(first, 40u * 1152);
    EXPECT_TRUE(stream.rewind());
    // The first pass drained the stream, so an equal total shows that rewind went back to the
    // start of the sound.
    EXPECT_EQ(read_all(), first);
}

}  // namespace
}  // namespace orvane
