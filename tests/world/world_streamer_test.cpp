// The background loader: requests, deliveries, failures and stopping.

#include "world/world_streamer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "data/file_io.hpp"
#include "support/error_text.hpp"
#include "support/log_capture.hpp"
#include "world_fixture.hpp"

namespace orvane::game {
namespace {

using Clock = std::chrono::steady_clock;

// Polls take without blocking until count deliveries are in or 20 seconds have passed. A timeout
// returns the shorter vector instead of failing, so callers check the size before they index it.
// It sleeps 2 ms only when nothing was ready, so results already waiting are collected back to
// back.
template <typename Delivery, typename Take>
std::vector<Delivery> take_all(std::size_t count, Take take) {
    std::vector<Delivery> out;
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (out.size() < count && Clock::now() < until) {
        Delivery d;
        if (take(d)) {
            out.push_back(std::move(d));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return out;
}

TEST(WorldStreamer, LoadsSectorsAndTexturesOnItsThread) {
    test::SampleWorld world;
    // The last sector's block is damaged: its delivery is empty and logged.
    std::vector<std::uint8_t> wldx = read_file(world.file("World/sectors.wldx"));
    // A zlib stream ends in its Adler-32 checksum, so flipping a bit of the last byte spoils the
    // check of the last block, which is sector 51,51. The file has to be rewritten before the
    // streamer starts on it.
    wldx.back() ^= 1;
    test::write_bytes(world.dir.path() / "game" / "World" / "sectors.wldx", wldx);
    test::LogCapture log(world.dir);

    WorldStreamer streamer;
    streamer.start(world.files());
    streamer.request_sector(50, 50);
    streamer.request_sector(50, 50);  // pending: not queued again
    streamer.request_sector(48, 50);  // no index record
    streamer.request_sector(51, 51);
    streamer.request_sector(100, 0);  // outside the world: answered as missing, once while pending
    streamer.request_sector(100, 0);
    streamer.request_sector(0, -1);
    EXPECT_TRUE(streamer.request_texture(2));
    EXPECT_FALSE(streamer.request_texture(2));
    // True means the request was queued, not that the texture exists: 999 comes back below with no
    // pixels.
    EXPECT_TRUE(streamer.request_texture(999));

    // Seven sector requests give five deliveries, since the repeats of (50, 50) and (100, 0) were
    // made while the first was pending.
    auto sectors = take_all<SectorDelivery>(5, [&](SectorDelivery& d) { return streamer.take_sector(d); });
    auto textures = take_all<TextureDelivery>(2, [&](TextureDelivery& d) { return streamer.take_texture(d); });
    ASSERT_EQ(sectors.size(), 5u);
    // Sorting by y, then x, makes the checks independent of arrival order: (0, -1), (100, 0), (48,
    // 50), (50, 50), (51, 51). The textures below are not sorted and are expected in request
    // order.
    std::sort(sectors.begin(), sectors.end(), [](const SectorDelivery& a, const SectorDelivery& b) {
        return std::make_pair(a.y, a.x) < std::make_pair(b.y, b.x);
    });
    EXPECT_EQ(sectors[0].y, -1);
    EXPECT_EQ(sectors[0].data, nullptr);
    EXPECT_EQ(sectors[1].x, 100);
    EXPECT_EQ(sectors[1].y, 0);
    EXPECT_EQ(sectors[1].data, nullptr);
    EXPECT_EQ(sectors[2].x, 48);
    EXPECT_EQ(sectors[2].data, nullptr);
    EXPECT_EQ(sectors[3].x, 50);
    ASSERT_NE(sectors[3].data, nullptr);
    EXPECT_EQ(sectors[3].data->name, "Startlichtung");
    // One entry for each of the 64 x 64 = 4096 cells and one more that closes the last cell's
    // range.
    EXPECT_EQ(sectors[3].data->floor_start.size(), 4097u);
    EXPECT_EQ(sectors[4].x, 51);
    EXPECT_EQ(sectors[4].data, nullptr);
    EXPECT_EQ(streamer.unanswered(), 0u);
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0].id, 2u);
    EXPECT_EQ(textures[0].width, 32);  // the grass tile sheet
    EXPECT_EQ(textures[0].pixels.size(), 32u * 32u);
    EXPECT_EQ(textures[1].id, 999u);
    EXPECT_TRUE(textures[1].pixels.empty());

    // Taken results are no longer pending: asking again queues a new request. The broken
    // sector is answered again without being decoded and logged once more.
    streamer.request_sector(50, 50);
    streamer.request_sector(51, 51);
    streamer.request_sector(100, 0);
    EXPECT_TRUE(streamer.request_texture(2));
    EXPECT_EQ((take_all<SectorDelivery>(3, [&](SectorDelivery& d) { return streamer.take_sector(d); }).size()), 3u);
    EXPECT_EQ((take_all<TextureDelivery>(1, [&](TextureDelivery& d) { return streamer.take_texture(d); }).size()), 1u);
    SectorDelivery none;
    // All three answers were taken above, so the queue is empty and the call reports that with
    // false.
    EXPECT_FALSE(streamer.take_sector(none));
    streamer.stop();
    EXPECT_FALSE(streamer.running());
    const std::string line = "Streamer: Sektor 51,51: zlib: Adler-32 stimmt nicht\n";
    const std::size_t first = log.text().find(line);
    EXPECT_NE(first, std::string::npos);
    // The second search starts one character past the first match, so a repeat of the line
    // anywhere later would be found.
    EXPECT_EQ(log.text().find(line, first + 1), std::string::npos);
}

TEST(WorldStreamer, StopsPromptlyWhileWaitingAndWhileLoading) {
    test::SampleWorld world;
    {
        WorldStreamer idle;
        idle.start(world.files());
        // Gives the thread time to run out of work, so that stop meets it waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto t0 = Clock::now();
        idle.stop();
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));  // a wait, not a load; busy machines stretch it
        idle.stop();                                            // a second stop does nothing
    }
    WorldStreamer busy;
    busy.start(world.files());
    // Asks for the sectors (50, 50), (51, 50), (50, 51) and (51, 51), and the textures 0 to 3.
    for (std::int32_t i = 0; i < 4; ++i) {
        busy.request_sector(50 + i % 2, 50 + i / 2);
        busy.request_texture(static_cast<std::uint32_t>(i));
    }
    // The destructor stops the thread in the middle of its work; queued results are dropped.
}

TEST(WorldStreamer, ThreadWithoutArchivesAnswersNothingAndCapsTextureRequests) {
    test::SampleWorld world;
    // Three bytes are no archive, yet start returns normally and requests are still accepted. As
    // none is answered, they all stay pending and the loop below reaches the limit exactly.
    test::write_bytes(world.dir.path() / "game" / "PAK" / "texture.pak", {1, 2, 3});
    test::LogCapture log(world.dir);
    WorldStreamer streamer;
    streamer.start(world.files());
    for (std::uint32_t id = 0; id < WorldStreamer::max_texture_requests; ++id) {
        EXPECT_TRUE(streamer.request_texture(id)) << id;
    }
    // 5000 has not been asked for before, so the refusal comes from the limit and not from a
    // repeat.
    EXPECT_FALSE(streamer.request_texture(5000));
    streamer.request_sector(50, 50);
    // Leaves time for a wrong answer to show up before the check that there is none.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SectorDelivery d;
    EXPECT_FALSE(streamer.take_sector(d));
    streamer.stop();
    EXPECT_NE(log.text().find("Streamer: Archive nicht geöffnet: "), std::string::npos);

    // Unlike the damaged archive, which only shows in the log, a missing file is reported to the
    // caller as an error, and no thread is left running.
    std::filesystem::remove(world.dir.path() / "game" / "World" / "Floor.PAK");
    WorldStreamer missing;
    EXPECT_NE(test::error_of([&] { missing.start(world.files()); }).find("Spieldatei fehlt: World"), std::string::npos);
    EXPECT_FALSE(missing.running());
}

}  // namespace
}  // namespace orvane::game
