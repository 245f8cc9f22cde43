/*
 * Moves sector building and texture decoding off the caller's thread. Requests go into queues in
 * StreamerShared, thread_main takes them one at a time, and finished work waits in result queues
 * until take_sector or take_texture collects it. One lock guards the queues and the pending sets,
 * which keep a sector or texture from being queued twice between its request and the taking of its
 * result. start must run before requests have any effect, and stop joins the thread before the
 * shared state is freed.
 */
#include "world/world_streamer.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "data/texture_archive.hpp"

namespace orvane::game {

namespace {

// Keeps x + sectors_per_side * y unique: with 100 sectors a side, (100, 0) and (0, 1) would both
// give key 100.
bool sector_in_world(std::int32_t x, std::int32_t y) {
    return x >= 0 && x < sectors_per_side && y >= 0 && y < sectors_per_side;
}

}  // namespace

// The flag is set under the mutex, so a waiter that has just tested it cannot fall asleep and miss
// the signal.
void AutoResetEvent::signal() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        signalled_ = true;
    }
    cv_.notify_one();
}

// The flag test covers spurious wakeups and a signal sent before the wait began. Several signals
// before one wait count as one, so the woken thread must look at the queues itself.
bool AutoResetEvent::wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(mutex_);
    const bool woke = cv_.wait_for(guard, timeout, [this] { return signalled_; });
    signalled_ = false;
    return woke;
}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined first.
WorldStreamer::~WorldStreamer() { stop(); }

// The paths are resolved before the thread exists, so a throw here leaves the streamer stopped
// with nothing to join.
void WorldStreamer::start(const GameFiles& files) {
    stop();
    auto shared = std::make_unique<StreamerShared>();
    shared->keyx_path = files.require("World/sectors.keyx");
    shared->wldx_path = files.require("World/sectors.wldx");
    shared->static_path = files.require("World/Static.PAK");
    shared->floor_path = files.require("World/Floor.PAK");
    shared->texture_path = files.require("PAK/texture.pak");
    // The thread refers to the heap object itself, so moving the owning pointer into shared_ does
    // not change the address it uses.
    StreamerShared& ref = *shared;
    shared->thread = std::thread([&ref] { thread_main(ref); });
    shared_ = std::move(shared);
}

void WorldStreamer::request_sector(std::int32_t x, std::int32_t y) {
    if (!shared_) return;
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        if (!sector_in_world(x, y)) {
            // Outside the world a key would name another sector: answered at once as missing.
            if (shared_->pending_outside.insert({x, y}).second) shared_->sector_results.push_back({x, y, nullptr});
            return;
        }
        // The key stays until take_sector removes it, so asking again each frame adds no second
        // request.
        if (!shared_->pending_sectors.insert(x + sectors_per_side * y).second) return;
        shared_->sector_requests.emplace_back(x, y);
    }
    shared_->wake_event.signal();
}

bool WorldStreamer::request_texture(std::uint32_t id) {
    if (!shared_) return false;
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        // Tested before the id is marked pending; a refused id left in the set could never be
        // requested again. The limit counts requests still queued, not finished textures.
        if (shared_->texture_requests.size() >= max_texture_requests) return false;
        if (!shared_->pending_textures.insert(id).second) return false;
        shared_->texture_requests.push_back(id);
    }
    shared_->wake_event.signal();
    return true;
}

bool WorldStreamer::take_sector(SectorDelivery& out) {
    if (!shared_) return false;
    std::lock_guard<std::mutex> guard(shared_->lock);
    if (shared_->sector_results.empty()) return false;
    out = std::move(shared_->sector_results.front());
    shared_->sector_results.pop_front();
    // The same test as in request_sector, so the entry is erased from the set it was put in and
    // the sector can be asked for again.
    if (sector_in_world(out.x, out.y)) {
        shared_->pending_sectors.erase(out.x + sectors_per_side * out.y);
    } else {
        shared_->pending_outside.erase({out.x, out.y});
    }
    return true;
}

std::size_t WorldStreamer::unanswered() const {
    if (!shared_) return 0;
    std::lock_guard<std::mutex> guard(shared_->lock);
    // Pending entries stay until taken, so answered ones are those waiting in the results.
    return shared_->pending_sectors.size() + shared_->pending_outside.size() + shared_->pending_textures.size() -
           shared_->sector_results.size() - shared_->texture_results.size();
}

bool WorldStreamer::take_texture(TextureDelivery& out) {
    if (!shared_) return false;
    std::lock_guard<std::mutex> guard(shared_->lock);
    if (shared_->texture_results.empty()) return false;
    out = std::move(shared_->texture_results.front());
    shared_->texture_results.pop_front();
    shared_->pending_textures.erase(out.id);
    return true;
}

// The flag is raised before the signal, so an idle thread wakes to see it. The state is freed
// after the join because the thread works on it by reference. A second call does nothing.
void WorldStreamer::stop() {
    if (!shared_) return;
    shared_->stop_flag.exchange(1);
    shared_->wake_event.signal();
    if (shared_->thread.joinable()) shared_->thread.join();
    shared_.reset();
}

void WorldStreamer::thread_main(StreamerShared& shared) {
    platform::lower_thread_priority();
    // The thread's own archives: a sector index and a record archive keep file positions and
    // page caches, so they are never shared with the main thread.
    SectorIndex index;
    std::unique_ptr<RecordArchive> static_archive;
    std::unique_ptr<RecordArchive> floor_archive;
    std::unique_ptr<TextureArchive> textures;
    // Sectors that failed to build: asked for again (the world view asks every frame until it
    // has them), they are answered empty without decoding and logging them once more.
    std::set<std::int32_t> failed;
    // An exception leaving a thread's function would end the program.
    try {
        index.open(shared.keyx_path, shared.wldx_path);
        static_archive = std::make_unique<RecordArchive>(shared.static_path, "OBJ", 64);
        floor_archive = std::make_unique<RecordArchive>(shared.floor_path, "OBJ", 16);
        textures = std::make_unique<TextureArchive>(shared.texture_path);
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "Streamer: Archive nicht geöffnet: %s", e.what());
        return;
    }

    // The flag is read between jobs, so stop waits for a build or decode in progress.
    while (shared.stop_flag.load() == 0) {
        std::optional<std::pair<std::int32_t, std::int32_t>> sector;
        std::optional<std::uint32_t> texture;
        {
            // Held just long enough to pop one request, with sectors ahead of textures; the slow
            // work runs unlocked so the caller's thread can keep queueing and taking.
            std::lock_guard<std::mutex> guard(shared.lock);
            if (!shared.sector_requests.empty()) {
                sector = shared.sector_requests.front();
                shared.sector_requests.pop_front();
            } else if (!shared.texture_requests.empty()) {
                texture = shared.texture_requests.front();
                shared.texture_requests.pop_front();
            }
        }
        if (sector) {
            SectorDelivery d;
            d.x = sector->first;
            d.y = sector->second;
            const std::int32_t key = d.x + sectors_per_side * d.y;
            const SectorIndexEntry* e = index.entry(d.x, d.y);
            if (e != nullptr && failed.count(key) == 0) {
                try {
                    d.data = build_sector_data(index, *static_archive, *floor_archive, *e);
                } catch (const std::exception& ex) {
                    log_line(LogLevel::error, "Streamer: Sektor %d,%d: %s", d.x, d.y, ex.what());
                    failed.insert(key);
                }
            }
            // Pushed with or without data: the request stays pending until a result is taken.
            std::lock_guard<std::mutex> guard(shared.lock);
            shared.sector_results.push_back(std::move(d));
        } else if (texture) {
            TextureDelivery d;
            d.id = *texture;
            // An id past the archive's end is answered with zero size and no pixels.
            if (d.id < textures->infos.size()) {
                try {
                    Image img = textures->image(d.id);
                    d.width = img.width;
                    d.height = img.height;
                    d.pixels = std::move(img.pixels);
                } catch (const std::exception& ex) {
                    log_line(LogLevel::error, "Streamer: Textur %u: %s", d.id, ex.what());
                    d.width = 0;
                    d.height = 0;
                    d.pixels.clear();
                }
            }
            std::lock_guard<std::mutex> guard(shared.lock);
            shared.texture_results.push_back(std::move(d));
        } else {
            // Even without a signal the thread looks at the stop flag and the queues again after
            // 50 ms.
            shared.wake_event.wait_for(std::chrono::milliseconds(50));
        }
    }
}

}  // namespace orvane::game
