#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/game_files.hpp"
#include "world/sector_store.hpp"

namespace orvane::game {

struct SectorDelivery {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::shared_ptr<const SectorData> data;  // empty when the sector could not be built
};

struct TextureDelivery {
    std::uint32_t id = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;  // ARGB, rows top-down; empty when not decoded
};

// An event that releases one waiter and then resets itself.
class AutoResetEvent {
public:
    void signal();
    // True when signalled within the time.
    bool wait_for(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

struct StreamerShared {
    std::string keyx_path;
    std::string wldx_path;
    std::string static_path;
    std::string floor_path;
    std::string texture_path;
    std::mutex lock;  // guards every queue and set below
    AutoResetEvent wake_event;
    std::thread thread;
    std::atomic<std::uint32_t> stop_flag{0};
    std::deque<std::pair<std::int32_t, std::int32_t>> sector_requests;
    std::set<std::int32_t> pending_sectors;  // x + 100 y, requested and not yet taken
    // Requests outside 0..99, answered at once as missing and not yet taken.
    std::set<std::pair<std::int32_t, std::int32_t>> pending_outside;
    std::deque<std::uint32_t> texture_requests;
    std::set<std::uint32_t> pending_textures;
    std::deque<SectorDelivery> sector_results;
    std::deque<TextureDelivery> texture_results;
};

// Loads sectors and decodes world textures ahead of need on a thread of its own, with its own
// archives. Every request gets exactly one result, successful or empty.
class WorldStreamer {
public:
    static constexpr std::size_t max_texture_requests = 768;

    WorldStreamer() = default;
    ~WorldStreamer();
    WorldStreamer(const WorldStreamer&) = delete;
    WorldStreamer& operator=(const WorldStreamer&) = delete;

    // Throws when a file is missing; no thread is started then.
    void start(const GameFiles& files);
    void request_sector(std::int32_t x, std::int32_t y);
    bool request_texture(std::uint32_t id);
    bool take_sector(SectorDelivery& out);
    bool take_texture(TextureDelivery& out);
    // Requests the thread has not answered yet (sectors and textures).
    std::size_t unanswered() const;
    // Joins the thread without a time limit and drops whatever is still queued.
    void stop();
    bool running() const { return shared_ != nullptr; }

private:
    static void thread_main(StreamerShared& shared);

    std::unique_ptr<StreamerShared> shared_;
};

}  // namespace orvane::game
