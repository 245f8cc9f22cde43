#include "audio/movie_sound.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace orvane {
namespace {

// Frames of one value on both channels.
std::vector<std::int16_t> tone(std::size_t frames, std::int16_t value) {
    return std::vector<std::int16_t>(frames * 2, value);
}

// What the mixer takes next, left channel only.
std::vector<std::int16_t> take(MovieSound& sound, std::uint32_t frames) {
    std::vector<std::int16_t> out(std::size_t{frames} * 2, -1);
    const std::uint32_t got = sound.read(out.data(), frames);
    std::vector<std::int16_t> left;
    for (std::uint32_t i = 0; i < got; ++i) left.push_back(out[2 * i]);
    return left;
}

// Each piece plays where its time puts it: a gap as silence, a late start after silence, and what
// falls on sound already queued or played (late sound, a decoder giving more than its times hold)
// is dropped.
TEST(MovieSound, PiecesGoWhereTheirTimesPutThem) {
    struct Piece {
        std::int64_t at;
        std::size_t frames;
        std::int16_t value;
    };
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        std::vector<std::int16_t> heard;  // the first frames of the left channel
    };
    const Case cases[] = {
        {"in step", {{0, 2, 1}, {2, 2, 2}}, {1, 1, 2, 2}},
        {"a late start", {{3, 2, 1}}, {0, 0, 0, 1, 1}},
        {"a gap", {{0, 1, 1}, {3, 2, 2}}, {1, 0, 0, 2, 2}},
        {"overlapping", {{0, 4, 1}, {2, 4, 2}}, {1, 1, 1, 1, 2, 2}},
        {"before the start", {{-2, 4, 1}}, {1, 1}},
        {"all of it late", {{0, 4, 1}, {1, 2, 2}, {4, 1, 3}}, {1, 1, 1, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovieSound sound(44100, 1000);
        for (const Piece& p : c.pieces) {
            const std::vector<std::int16_t> samples = tone(p.frames, p.value);
            EXPECT_EQ(sound.offer(samples.data(), p.frames, p.at), p.frames);
        }
        sound.finish();
        EXPECT_EQ(take(sound, 64), c.heard);
        EXPECT_TRUE(take(sound, 64).empty());  // finished: the voice ends
    }

    // Sound that comes after the mixer played silence in its place is placed after that silence.
    MovieSound sound(44100, 1000);
    EXPECT_EQ(take(sound, 3), (std::vector<std::int16_t>{0, 0, 0}));
    const std::vector<std::int16_t> samples = tone(5, 7);
    EXPECT_EQ(sound.offer(samples.data(), 5, 0), 5u);
    sound.finish();
    EXPECT_EQ(take(sound, 64), (std::vector<std::int16_t>{7, 7}));
    EXPECT_EQ(sound.played(), 5u);
}

// The queue never holds more than its limit and never makes its caller wait: what fits is queued,
// the rest is left to be offered again once the mixer has played what is ahead of it, and nothing
// is lost that way. A piece timed past the limit takes nothing; a wait for room ends with a read
// or a cancel.
TEST(MovieSound, TheQueueStaysWithinItsLimit) {
    MovieSound sound(44100, 100);
    const std::vector<std::int16_t> samples = tone(1000, 5);
    struct Piece {
        std::size_t frames;
        std::int64_t at;
    };
    std::size_t most = 0;
    std::vector<std::int16_t> heard;
    for (const Piece p : {Piece{1000, 0}, Piece{10, 1050}}) {  // the second after a gap of 50
        std::size_t done = 0;
        while (done < p.frames) {
            const std::size_t took =
                sound.offer(samples.data() + done * 2, p.frames - done, p.at + static_cast<std::int64_t>(done));
            EXPECT_LE(took, p.frames - done);
            done += took;
            most = std::max(most, sound.queued());
            if (done == p.frames) break;
            // Left some while there was room: only a piece timed past the limit takes nothing.
            if (took > 0) {
                EXPECT_EQ(sound.queued(), 100u);
            }
            const std::vector<std::int16_t> left = take(sound, 7);
            heard.insert(heard.end(), left.begin(), left.end());
        }
    }
    sound.finish();
    for (std::vector<std::int16_t> left = take(sound, 7); !left.empty(); left = take(sound, 7)) {
        heard.insert(heard.end(), left.begin(), left.end());
    }
    EXPECT_LE(most, 100u);
    ASSERT_EQ(heard.size(), 1060u);
    EXPECT_EQ(std::count(heard.begin(), heard.begin() + 1000, 5), 1000);
    EXPECT_EQ(std::count(heard.begin() + 1000, heard.begin() + 1050, 0), 50);
    EXPECT_EQ(std::count(heard.begin() + 1050, heard.end(), 5), 10);

    MovieSound far(44100, 100);
    EXPECT_EQ(far.offer(samples.data(), 10, std::int64_t{1} << 40), 0u);
    EXPECT_EQ(far.offer(samples.data(), 10, 95), 5u);  // up to the limit
    EXPECT_EQ(far.queued(), 100u);
    std::atomic<bool> returned{false};
    std::thread waiting([&] {
        far.wait_for_room(60000);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned);
    far.cancel();
    waiting.join();
    far.wait_for_room(60000);  // cancelled: no wait at all
}

}  // namespace
}  // namespace orvane
