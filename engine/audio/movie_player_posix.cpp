// The movie player on FFmpeg's libraries: a decoding thread stands in for DirectShow's
// streaming thread, pacing itself to a clock when the movie plays in real time. The sound, where
// it plays, goes through a mixer of the player's own onto the sound device, as DirectShow's audio
// renderer plays it beside the game's own sound.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/movie_frames.hpp"
#include "audio/movie_pacing.hpp"
#include "audio/movie_player.hpp"
#include "audio/movie_player_hooks.hpp"
#include "audio/movie_sound.hpp"
#include "audio/picture_spacing.hpp"
#include "audio/sound_mixer.hpp"
#include "data/clock_rate.hpp"
#include "data/log.hpp"
#include "data/platform_files.hpp"
#include "data/platform_system.hpp"
#include "data/saturate_cast.hpp"
#include "data/shown_name.hpp"

namespace orvane {
namespace {

// The graph events the player reacts to, and one of its own: the pictures ended early, the sound
// plays on.
constexpr long event_complete = 1;
constexpr long event_error_abort = 3;
constexpr long event_pictures_refused = 0x100;

// Frames are handed over this much before they are due, as a renderer's queue would.
constexpr double delivery_lead = 0.05;
// Pictures that come late are dropped, but no longer than this goes without a picture shown.
constexpr double longest_unshown = 0.25;
// Once the clock has reached the movie's end, pictures are decoded for at most this long (wall
// clock), so that the last one shows on a machine a little slow; then the rest is dropped.
constexpr double end_grace = 0.25;
// One turn of decoding pictures feeds the decoder at most this long (wall clock) before the sound
// has its turn; a single packet still takes what it takes.
constexpr double decode_turn_seconds = 0.02;
// A picture stream whose decoder refuses this many packets in a row, or hands back this many
// broken pictures, does not decode (at the size its header claims): it ends, and the sound plays
// on. How long decoding takes never counts: a slow picture is late, and late pictures are skipped.
constexpr int refused_packets_limit = 8;

// The rate of the player's mixer; the movie's sound is converted to it.
constexpr std::uint32_t sound_rate = 44100;
// The rates a movie's sound can have. A header claiming less would turn each decoded sample into
// thousands of the mixer's (at 1 Hz, 44100 of them).
constexpr int lowest_sound_rate = 4000;
constexpr int highest_sound_rate = 192000;
// The sound waiting for the mixer: about one second.
constexpr std::uint32_t sound_queue_frames = sound_rate;
// Decoded sound is converted this many input samples at a time, so that a conversion stays small
// and a stop is seen between conversions.
constexpr int sound_slice = 1024;
// A piece of sound follows the one before it without a seam unless its time stamp is further off
// than this: containers round their times (ASF to whole milliseconds, while a WMA frame lasts
// 46.44 ms), and placing each piece at its rounded time would leave a hole or cut a few samples
// at every seam, a click 20 times a second.
constexpr double sound_seam_tolerance = 0.005;
// Compressed packets are read ahead until each stream holds more than this many packets and, where
// the packets state their lengths, more than a second; or until all of them together reach the
// byte bound, which keeps a file that interleaves its streams badly from filling the memory.
constexpr std::size_t enough_packets = 25;
constexpr double enough_seconds = 1.0;
constexpr std::size_t read_ahead_bytes = 4u << 20;
// The pictures' packets read past the bound (for late pictures, or for the sound where it cannot
// have a reader of its own) stay within this cap; for the sound they reach at most this far ahead
// of the clock: a file whose sound comes late in it, or never, keeps its pictures.
constexpr std::size_t read_ahead_cap = 32u << 20;
constexpr double read_ahead_horizon = 2.0;
// Where the sound has a reader of its own, each reader passes over at most this much of the other
// stream's packets a turn, so that the sound queued and the pictures have their turns.
constexpr std::size_t pass_turn_bytes = 1u << 20;
// While the movie plays, the file's reader reads at most this much a turn: the sound is converted
// between turns, and a turn through megabytes of pictures would outlast what it has converted ahead.
constexpr std::size_t read_turn_bytes = 256u << 10;
// Picture packets reach the decoder timed in these units a second of the movie's time.
constexpr double placed_units = 1e6;
// While the sound is cued before the clock starts, picture packets past the read-ahead's bound are
// passed over up to the next key picture, so that a second of sound is cued however much the
// pictures weigh; the cue reads at most this much of the file.
constexpr std::size_t cue_read_limit = 64u << 20;
// How often the decoding thread looks at the sound queue again while the sound plays (wall clock:
// the mixer takes sound at about this pace).
constexpr double sound_wait_seconds = 0.01;

std::string av_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string hresult_text(int code) {
    char text[32];
    std::snprintf(text, sizeof text, "HRESULT 0x%08lX", static_cast<unsigned long>(static_cast<std::uint32_t>(code)));
    return text;
}

// A codec tag as four characters; bytes that cannot be shown become '?'.
std::string tag_text(std::uint32_t tag) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(tag >> (8 * i));
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return text;
}

std::string wave_tag_text(std::uint32_t tag) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04lX", static_cast<unsigned long>(tag));
    return text;
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::atomic<double> picture_convert_delay{0.0};
std::atomic<double> picture_decode_delay{0.0};
std::atomic<double> file_read_delay{0.0};  // seconds a megabyte
std::atomic<std::size_t> peak_queued{0};

bool background_mode() {
    const auto value = platform::get_env("ORVANE_BACKGROUND");
    return value && !value->empty() && *value != "0";
}

struct Event {
    long code = 0;
    int param = 0;
    std::string text;  // the reason of event_pictures_refused
};

// The file reaches the demuxer through the platform's own file functions: paths are the
// engine's (either separator, case-blind lookup), and no name is ever taken for a protocol.
struct MovieFile {
    platform::FileHandle handle = platform::no_file;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    // While the header is read, each read pays the file-read delay hook, as from a slow disk. Once
    // `cancel` is set, reading fails at once: a reader opened ahead that is no longer wanted.
    bool header = false;
    const std::atomic<bool>* cancel = nullptr;

    static int read(void* opaque, std::uint8_t* buffer, int count) {
        auto& f = *static_cast<MovieFile*>(opaque);
        if (f.cancelled()) return AVERROR_EXIT;
        std::uint32_t got = 0;
        if (count <= 0 ||
            !platform::read_file_at(f.handle, f.position, buffer, static_cast<std::uint32_t>(count), got)) {
            return AVERROR(EIO);
        }
        if (got == 0) return AVERROR_EOF;
        f.position += got;
        if (const double delay = file_read_delay; f.header && delay > 0.0) {
            const double until = wall_seconds() + delay * static_cast<double>(got) / 1e6;
            for (double now = wall_seconds(); now < until && !f.cancelled(); now = wall_seconds()) {
                std::this_thread::sleep_for(std::chrono::duration<double>(std::min(until - now, 0.01)));
            }
        }
        return static_cast<int>(got);
    }
    bool cancelled() const { return cancel && *cancel; }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto& f = *static_cast<MovieFile*>(opaque);
        const auto size = static_cast<std::int64_t>(f.size);
        std::int64_t target = offset;
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE:
                return size;
            case SEEK_SET:
                break;
            case SEEK_CUR:
                target = static_cast<std::int64_t>(f.position) + offset;
                break;
            case SEEK_END:
                target = size + offset;
                break;
            default:
                return AVERROR(EINVAL);
        }
        if (target < 0) return AVERROR(EINVAL);
        f.position = static_cast<std::uint64_t>(target);
        return target;
    }
};

// A second demuxer of the same file, which reads the sound alone where the file keeps it far from
// the pictures. It is opened on a thread of its own beside the file's first reader, so that its
// header read (a large attachment, a slow disk) is paid while the first one pays its own, never in
// the middle of the sound or before the first picture.
struct SoundSource {
    MovieFile file;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    std::atomic<bool> cancel{false};
    bool opened = false;

    SoundSource() = default;
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;
    ~SoundSource() { close(); }

    // `kind` null: the format is probed, as the first reader probes it.
    void open(const std::string& path, const AVInputFormat* kind) {
        file.handle = platform::open_file_read(path);
        if (file.handle == platform::no_file || !platform::file_size(file.handle, file.size)) return;
        constexpr int io_buffer_size = 65536;
        auto* buffer = static_cast<unsigned char*>(av_malloc(io_buffer_size));
        if (!buffer) return;
        io = avio_alloc_context(buffer, io_buffer_size, 0, &file, MovieFile::read, nullptr, MovieFile::seek);
        if (!io) {
            av_free(buffer);
            return;
        }
        format = avformat_alloc_context();
        if (!format) return;
        format->pb = io;
        file.header = true;
        file.cancel = &cancel;
        if (avformat_open_input(&format, path.c_str(), kind, nullptr) < 0) {
            format = nullptr;  // freed by the library on failure
            return;
        }
        file.header = false;
        opened = true;
    }
    void close() {
        avformat_close_input(&format);
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
        if (file.handle != platform::no_file) platform::close_file(file.handle);
        file = MovieFile{};
        opened = false;
    }
};

// Compressed packets of one stream, read ahead and waiting for their decoder.
struct PacketQueue {
    std::deque<AVPacket*> packets;
    std::size_t bytes = 0;
    std::int64_t length = 0;  // the packets' stated durations, in the stream's time base

    void push(AVPacket* packet) {
        bytes += static_cast<std::size_t>(std::max(packet->size, 0));
        if (packet->duration > 0) length = saturating_add(length, packet->duration);
        packets.push_back(packet);
    }
    AVPacket* pop() {
        AVPacket* packet = packets.front();
        packets.pop_front();
        bytes -= static_cast<std::size_t>(std::max(packet->size, 0));
        if (packet->duration > 0) length -= std::min(length, packet->duration);
        return packet;
    }
    bool enough(AVRational time_base) const {
        return packets.size() > enough_packets &&
               (length == 0 || static_cast<double>(length) * av_q2d(time_base) > enough_seconds);
    }
    void clear() {
        for (AVPacket* packet : packets) av_packet_free(&packet);
        packets.clear();
        bytes = 0;
        length = 0;
    }

    static std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
        return a > std::numeric_limits<std::int64_t>::max() - b ? std::numeric_limits<std::int64_t>::max() : a + b;
    }
};

}  // namespace

void movie_hooks::set_picture_convert_delay(double seconds) { picture_convert_delay = std::max(seconds, 0.0); }
void movie_hooks::set_picture_decode_delay(double seconds) { picture_decode_delay = std::max(seconds, 0.0); }
void movie_hooks::set_file_read_delay(double seconds_per_megabyte) {
    file_read_delay = std::max(seconds_per_megabyte, 0.0);
}
std::size_t movie_hooks::peak_queued_bytes() { return peak_queued; }
void movie_hooks::reset_peak_queued_bytes() { peak_queued = 0; }

struct MoviePlayer::Impl {
    MovieInfo info;
    std::string open_path;   // the path as the caller gave it
    std::string shown_path;  // the path as messages show it
    bool open = false;
    bool realtime = true;
    bool ended = false;
    std::string error;
    MovieFrames frames;

    MovieFile file;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int video_index = -1;
    int audio_index = -1;
    // The file's time of the movie's 0: where its earliest stream starts. Times before the file's
    // own 0 (a sound encoder's delay, which the header's preroll covers) are not played.
    double origin = 0.0;
    SwsContext* scaler = nullptr;
    std::vector<std::uint8_t> picture;
    // The codec's parser, which reads the size a picture's packet states before the decoder sees
    // the packet; null for codecs without one (their decoder's own bound holds).
    AVCodecParserContext* size_parser = nullptr;
    // How the pictures' packets show which of them no other picture refers to.
    PictureCodec picture_codec = PictureCodec::other;
    int nal_length_size = 0;
    AVCodecContext* size_context = nullptr;

    // The sound of audio mode 1: converted by the resampler, played by the player's own mixer
    // (created on first use, kept for the player's life) while the movie runs with a clock.
    std::unique_ptr<SoundMixer> mixer;
    SwrContext* resampler = nullptr;
    std::shared_ptr<MovieSound> sound;
    std::uint32_t voice = 0;
    // What the resampler was set up for; frames of another shape are passed over.
    AVSampleFormat sound_format = AV_SAMPLE_FMT_NONE;
    int sound_channels = 0;
    int sound_input_rate = 0;

    // Two threads play a movie. The reading thread reads the file, decodes the sound and feeds it
    // to the mixer; the picture thread decodes the pictures and hands them over by the clock. So a
    // picture that takes long to decode never holds up the sound. Each stream has its queue of
    // packets read ahead; the pictures' queue and the flags both threads read are guarded by
    // feed_lock, which is never held while decoding.
    PacketQueue video_packets;
    PacketQueue sound_packets;
    // The sound's own reader: a second demuxer on the same file, which reads only the sound's
    // packets. It takes over from the file's reader once that one would have to hold more than its
    // bound to reach the sound (a file that keeps its streams far apart, or whose pictures' times
    // keep the reading far from the sound's clock), as players read badly interleaved files; from
    // then on the file's reader passes the sound over. It starts where the file's reader started
    // and passes over the sound packets that reader queued. It is opened ahead (spare_source) and
    // taken when needed; a seek puts it back, to be sought where the file's reader stands.
    std::unique_ptr<SoundSource> sound_source;
    std::unique_ptr<SoundSource> spare_source;
    std::thread spare_opener;
    bool sound_source_refused = false;          // the file does not open again with the same sound
    bool sound_apart = false;                   // the sound's own reader reads the sound
    bool sound_read_all = false;                // it reached the file's end, or failed
    std::int64_t sound_packets_read = 0;        // the sound packets the file's reader queued
    std::int64_t sound_packets_skip = 0;        // those the sound's own reader still passes over
    std::int64_t seek_target = AV_NOPTS_VALUE;  // where the file's reader was sought to last
    std::mutex feed_lock;
    std::condition_variable feed_signal;  // packets came, the file ended, or playback stops
    bool read_all = false;
    bool read_failed = false;
    bool cueing = false;            // the sound is being cued before the clock starts
    std::size_t cue_read = 0;       // bytes read while cueing
    bool skip_to_key = false;       // picture packets are passed over up to the next key picture
    std::string oversize;           // why the pictures end: a packet stated a size above the bound
    double newest_picture = 0.0;    // the newest picture time read, in the movie's time
    double newest_read = 0.0;       // the same, each jump past the longest still counted as none
    double last_read = 0.0;         // the time of the picture packet read last
    bool read_jumped = false;       // the pictures read jumped further than the longest still
    double newest_sound = 0.0;      // where the newest sound read ends, in the movie's time
    double stated_sound_end = 0.0;  // the sound's length by its header; 0 when it gives none
    // Sound stamped past the longest silence after all before it is moved this much earlier.
    double sound_shift = 0.0;

    // The picture thread's own, but for the atomics.
    std::thread picture_worker;
    std::atomic<bool> pictures_stop{false};  // the reading thread ends the pictures
    std::atomic<bool> pictures_over{false};  // the picture thread has ended
    AVFrame* video_frame = nullptr;
    bool picture_waiting = false;  // video_frame holds the next picture, stated picture_stated
    double picture_stated = 0.0;
    double picture_time = 0.0;  // where it is shown
    // Between the last two pictures' times; 0 until known.
    std::atomic<double> picture_interval{0.0};
    // Where the pictures and the sound are placed on the clock, and whether a sound plays there;
    // the pictures' offset and whether their times proved false, for the reading thread.
    MoviePacing pacing;
    std::atomic<double> picture_offset{0.0};
    std::atomic<bool> times_false{false};
    double shown_at = 0.0;   // the clock when a picture was last delivered
    double end_seen = -1.0;  // the wall clock when the clock was first seen at the end
    // The picture after it, decoded early when the waiting one is late or far ahead.
    AVFrame* next_frame = nullptr;
    bool next_waiting = false;
    double next_stated = 0.0;
    bool video_flushing = false;  // the decoder was told that no packet follows
    bool video_draining = false;  // the same, before it starts again after pictures skipped
    bool sent_since_flush = false;
    bool skipped_since_sent = false;  // under feed_lock: packets were dropped undecoded
    std::atomic<bool> video_done{false};
    // Packets were dropped undecoded since the last picture was timed.
    std::atomic<bool> packets_dropped{false};
    // The latest time of a picture dropped late: the pictures' stream reaches that far although it
    // was not shown.
    std::atomic<double> pictures_reach{0.0};
    void reach(double t) {
        double was = pictures_reach;
        while (t > was && !pictures_reach.compare_exchange_weak(was, t)) {
        }
    }
    // Packets the decoder refused (or pictures it handed back broken) in a row.
    int refused_packets = 0;
    // The container marks key pictures, so that pictures can be skipped up to the next one; until
    // one comes, every picture read is skipped.
    bool keys_marked = false;
    bool awaiting_key = false;
    bool timed_one = false;  // a picture was timed since the start or the last drop
    AVFrame* sound_frame = nullptr;
    int sound_frame_used = 0;  // input samples of sound_frame converted or passed over
    bool sound_frame_waiting = false;
    bool sound_flushing = false;
    bool sound_done = false;
    // Converted sound not yet queued: sound_buffer from converted_from on, at converted_at.
    std::vector<std::int16_t> sound_buffer;
    std::vector<const std::uint8_t*> sound_input;
    std::size_t converted_from = 0;
    std::size_t converted_left = 0;
    std::int64_t converted_at = 0;
    // The sound as one seamless run from its last gap: where that run started in the movie's
    // time, the input samples converted since, and the frame of the stream (0 at decode_from)
    // where the next converted sound goes.
    bool sound_run = false;
    double run_time = 0.0;
    std::int64_t run_samples = 0;
    std::int64_t sound_next = 0;
    std::int64_t sound_end = 0;  // the frame after the last one queued

    // Playback; the clock values and the events under state_lock.
    std::thread worker;
    std::atomic<bool> stopping{false};
    std::mutex state_lock;
    std::condition_variable wake;
    std::deque<Event> events;
    bool running = false;
    bool clock_started = false;  // the clock stands at base_position until the sound is cued
    double base_position = 0.0;  // where the clock stood when it last started or stopped
    double run_start = 0.0;      // clock_seconds at the start
    double last_time = 0.0;      // the newest delivered picture's time
    // Where the streams ran out; the clock stops there. Infinite while the movie still runs.
    double stream_end = std::numeric_limits<double>::infinity();
    double decode_from = 0.0;  // frames before it are preroll after a seek

    ~Impl() {
        release();
        mixer.reset();
    }

    double clock_position() {
        std::lock_guard guard(state_lock);
        return clock_position_locked();
    }
    double clock_position_locked() const {
        if (!running || !clock_started) return base_position;
        if (!realtime) return last_time;
        double p = base_position + (platform::clock_seconds() - run_start);
        if (info.duration > 0.0) p = std::min(p, info.duration);
        return std::min(p, stream_end);
    }

    void post(long code, int param, std::string text = {}) {
        std::lock_guard guard(state_lock);
        events.push_back({code, param, std::move(text)});
    }

    // Waits at most `seconds` of the clock, less while the sound plays; false when playback is
    // being stopped.
    bool pause_for(double seconds) {
        std::unique_lock guard(state_lock);
        if (stopping) return false;
        double wall = std::max(seconds, 0.0) / platform::clock_rate();
        if (sound) wall = std::min(wall, sound_wait_seconds);
        wake.wait_for(guard, std::chrono::duration<double>(wall));
        return !stopping;
    }

    // Waits until the mixer has taken all queued sound; false when playback is being stopped.
    bool sound_played() {
        while (sound && sound->queued() > 0) {
            if (!pause_for(sound_wait_seconds)) return false;
        }
        return !stopping;
    }

    // Sleeps until the clock reaches t; false when playback is being stopped. The clock stops at
    // the movie's end, so a later time (a frame timed after the end) is due there.
    bool wait_until(double t) {
        if (info.duration > 0.0) t = std::min(t, info.duration);
        for (;;) {
            const double left = t - clock_position();
            if (left <= 0.0) return !stopping;
            if (!pause_for(std::min(left, 0.05))) return false;
        }
    }

    // Where the sound is cut, in the movie's time: at the header's length, or without one the
    // overhang past the newest picture read, so that a file whose sound is stamped far after its
    // pictures (hours, or a million seconds) still ends in its own time.
    double sound_cut() const { return info.duration > 0.0 ? info.duration : newest_picture + sound_overhang; }
    std::int64_t sound_cut_frame() const {
        return saturate_cast<std::int64_t>((sound_cut() - decode_from) * sound_rate);
    }

    // Reads packets until every stream in play holds enough, the queues together reach their
    // bound, or the file ends. Sound that is only decoded (audio mode 2, or without a clock) is
    // decoded as it is read. The pictures count as enough only by those still due: a queue of late
    // pictures is read past. True when the turn ended before the reading did.
    bool read_ahead() {
        AVPacket* packet = nullptr;
        bool pushed = false;
        bool more = false;
        std::size_t passed = 0;  // sound passed over for its own reader, this turn
        std::size_t turn = 0;    // bytes read this turn
        while (!read_all && !read_failed && !stopping && passed < pass_turn_bytes) {
            if (!cueing && turn >= read_turn_bytes) {
                more = true;
                break;
            }
            // Past the bound the sound is read for by its own reader, so that the pictures never
            // hold it up; only where it cannot have one does this reader go on for it. While every
            // picture read is already late, reading goes on for the pictures. Either way those the
            // clock has overtaken go first; past the cap, the next pictures up to a key picture go
            // too. Pictures whose times jump are placed by the player, not the file: reading on past
            // them is how the sound's end is learnt.
            const double now = clock_position();
            const double ahead = newest_read - now;
            const bool all_late = realtime && ahead < 0.0;
            std::unique_lock feed(feed_lock);
            if (video_packets.bytes + sound_packets.bytes >= read_ahead_bytes) {
                const bool sound_due = sound && !sound_apart &&
                                       !sound_packets.enough(format->streams[audio_index]->time_base) &&
                                       sound_lead(now) < enough_seconds;
                // Reading on past the bound for the sound would hold the pictures between here and
                // the sound in memory: the sound's own reader takes the sound over.
                if (sound_due) {
                    feed.unlock();
                    sound_apart = open_sound_reader();
                    feed.lock();
                }
                const bool for_sound = sound_due && !sound_apart && (ahead <= read_ahead_horizon || read_jumped);
                // Reading on for late pictures queues no sound beyond the bound.
                const bool for_pictures = all_late && (!sound || sound_apart || sound_packets.bytes < read_ahead_bytes);
                if (!for_sound && !for_pictures) break;
                if (drop_late_packets(now) == 0 && video_packets.bytes >= read_ahead_cap) shed_pictures();
            }
            if (cueing && cue_read >= cue_read_limit) break;
            const bool video_enough = video_done || !oversize.empty() || pictures_enough(now) ||
                                      (cueing && video_packets.bytes >= read_ahead_bytes);
            if (video_enough &&
                (!sound || sound_apart || sound_packets.enough(format->streams[audio_index]->time_base))) {
                break;
            }
            feed.unlock();
            if (!packet) packet = av_packet_alloc();
            if (!packet) {
                read_failed = true;
                post(event_error_abort, AVERROR(ENOMEM));
                break;
            }
            const int result = av_read_frame(format, packet);
            if (result == AVERROR_EOF || result < 0) {
                feed.lock();
                if (result == AVERROR_EOF) {
                    read_all = true;
                } else {
                    read_failed = true;
                    post(event_error_abort, result);
                }
                pushed = true;
                break;
            }
            const auto size = static_cast<std::size_t>(std::max(packet->size, 0));
            if (const double delay = file_read_delay; delay > 0.0) rest(delay * static_cast<double>(size) / 1e6);
            if (cueing) cue_read += size;
            turn += size;
            if (packet->stream_index == video_index) {
                const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                if (pts != AV_NOPTS_VALUE) {
                    const double t = static_cast<double>(pts) * av_q2d(format->streams[video_index]->time_base);
                    note_picture(t - origin);
                }
                to_movie_time(packet);
                feed.lock();
                const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
                keys_marked = keys_marked || key;
                awaiting_key = awaiting_key && !key;
                // Pictures refused are read past, so that the sound after them is read; so are the
                // pictures before the key picture that skipping waits for, and pictures from one whose
                // packet states a size above the bound, which the decoder never sees.
                if (video_done || awaiting_key || !oversize.empty() || !(oversize = oversize_of(packet)).empty()) {
                    pushed = pushed || !oversize.empty();
                    av_packet_unref(packet);
                    continue;
                }
                // A packet passed over while cueing may be needed by those after it.
                if (cueing && video_packets.bytes >= read_ahead_bytes) skip_to_key = true;
                if (skip_to_key && (!key || video_packets.bytes >= read_ahead_bytes)) {
                    av_packet_unref(packet);
                    continue;
                }
                skip_to_key = false;
                video_packets.push(packet);
                note_queued();
                packet = nullptr;
                pushed = true;
            } else if (packet->stream_index == audio_index && sound_apart) {
                passed += static_cast<std::size_t>(std::max(packet->size, 0));
                av_packet_unref(packet);
            } else if (packet->stream_index == audio_index && note_sound(packet) && sound) {
                ++sound_packets_read;
                sound_packets.push(packet);
                packet = nullptr;
                feed.lock();
                note_queued();
                const bool past_bound = video_packets.bytes + sound_packets.bytes >= read_ahead_bytes;
                feed.unlock();
                // Reading on past the bound for late pictures queues no more sound than is due: the
                // rest is left to the sound's own reader.
                if (!sound_apart && past_bound && sound_packets.enough(format->streams[audio_index]->time_base)) {
                    sound_apart = open_sound_reader();
                }
            } else {
                if (packet->stream_index == audio_index) ++sound_packets_read;
                if (audio && packet->stream_index == audio_index) discard_sound(packet);
                av_packet_unref(packet);
            }
        }
        av_packet_free(&packet);
        if (pushed) feed_signal.notify_all();
        return more;
    }

    // Notes the most the packet queues held, for the tests. Under feed_lock.
    void note_queued() const {
        const std::size_t held = video_packets.bytes + sound_packets.bytes;
        std::size_t was = peak_queued;
        while (held > was && !peak_queued.compare_exchange_weak(was, held)) {
        }
    }

    // Takes the sound's own reader, opened ahead, at the file reader's start (or where it was last
    // sought), past the sound packets that one read; false (and the file's reader goes on reading the
    // sound) when the file does not open again with the same sound stream.
    bool open_sound_reader() {
        close_sound_reader();
        if (sound_source_refused) return false;
        std::unique_ptr<SoundSource> source = take_spare();
        if (!source) {
            source = std::make_unique<SoundSource>();
            source->open(open_path, format->iformat);
        }
        const auto index = static_cast<unsigned>(audio_index);
        AVFormatContext* reader = source->opened ? source->format : nullptr;
        const AVStream* mine = reader && reader->iformat == format->iformat && index < reader->nb_streams
                                   ? reader->streams[index]
                                   : nullptr;
        const AVStream* theirs = format->streams[index];
        if (!mine || mine->codecpar->codec_type != AVMEDIA_TYPE_AUDIO ||
            mine->codecpar->codec_id != theirs->codecpar->codec_id ||
            av_cmp_q(mine->time_base, theirs->time_base) != 0 ||
            (seek_target != AV_NOPTS_VALUE &&
             avformat_seek_file(reader, -1, INT64_MIN, seek_target, seek_target, AVSEEK_FLAG_BACKWARD) < 0)) {
            sound_source_refused = true;
            return false;
        }
        sound_source = std::move(source);
        sound_packets_skip = sound_packets_read;
        sound_read_all = false;
        return true;
    }
    void close_sound_reader() {
        sound_source.reset();
        sound_apart = false;
    }
    // Opens the sound's own reader ahead, on a thread of its own.
    void open_spare() {
        drop_spare();
        spare_source = std::make_unique<SoundSource>();
        spare_opener = std::thread([source = spare_source.get(), path = open_path] { source->open(path, nullptr); });
    }
    // The reader opened ahead once its open has ended; null when there is none.
    std::unique_ptr<SoundSource> take_spare() {
        if (spare_opener.joinable()) spare_opener.join();
        return std::move(spare_source);
    }
    void drop_spare() {
        if (spare_source) spare_source->cancel = true;
        if (spare_opener.joinable()) spare_opener.join();
        spare_source.reset();
    }
    // After a seek the sound's own reader waits, open, to be sought where the file's reader stands.
    void shelve_sound_reader() {
        if (sound_source) {
            drop_spare();
            spare_source = std::move(sound_source);
        }
        sound_apart = false;
        sound_source_refused = false;
    }

    // The sound's own reader: reads until a second or so of sound waits in its queue, or the queue
    // reaches its byte bound. The other streams' packets are passed over, at most pass_turn_bytes a
    // turn, so that the pictures and the sound queued have their turns. True when it read anything.
    bool read_sound() {
        if (!sound_apart || sound_read_all || !sound) return false;
        const AVRational base = format->streams[audio_index]->time_base;
        AVPacket* packet = nullptr;
        std::size_t passed = 0;
        bool read = false;
        while (!stopping && !sound_read_all && passed < pass_turn_bytes && sound_packets.bytes < read_ahead_bytes &&
               !sound_packets.enough(base) && !(cueing && cue_read >= cue_read_limit)) {
            if (!packet) packet = av_packet_alloc();
            // A sound that cannot be read further ends there; the pictures play on.
            if (!packet || av_read_frame(sound_source->format, packet) < 0) {
                sound_read_all = true;
                break;
            }
            read = true;
            const auto size = static_cast<std::size_t>(std::max(packet->size, 0));
            if (cueing) cue_read += size;
            if (packet->stream_index != audio_index || sound_packets_skip > 0) {
                if (packet->stream_index == audio_index) --sound_packets_skip;
                if (packet->stream_index == video_index) note_passed_picture(packet);
                passed += size;
                av_packet_unref(packet);
                continue;
            }
            note_sound(packet);
            sound_packets.push(packet);
            packet = nullptr;
            std::lock_guard feed(feed_lock);
            note_queued();
        }
        av_packet_free(&packet);
        return read;
    }
    bool sound_input_over() const { return sound_apart ? sound_read_all : read_all || read_failed; }

    // A picture the sound's own reader passed over counts as read, as one the file's reader read:
    // sound stamped a minute after the pictures in front of it in the file is at its time, however
    // far behind the file's reader is.
    void note_passed_picture(const AVPacket* packet) {
        const AVFormatContext* reader = sound_source->format;
        const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (pts == AV_NOPTS_VALUE || static_cast<unsigned>(video_index) >= reader->nb_streams) return;
        const double t = static_cast<double>(pts) * av_q2d(reader->streams[video_index]->time_base) - origin;
        if (std::isfinite(t)) newest_picture = std::max(newest_picture, t);
    }

    // Notes a picture read at `t` of the movie's time: how far the pictures read reach, a jump
    // further than the longest still counted as no time at all.
    void note_picture(double t) {
        newest_picture = std::max(newest_picture, t);
        if (std::abs(t - last_read) > longest_silent_still) {
            read_jumped = true;
        } else {
            newest_read = std::max(newest_read, t);
        }
        last_read = t;
    }

    // The packet goes to the decoder with its time in the movie's time, in microseconds, and its
    // pictures come out with it: a queued picture packet's times are in placed_units, not in its
    // stream's time base.
    void to_movie_time(AVPacket* packet) const {
        const double base = av_q2d(format->streams[video_index]->time_base);
        for (std::int64_t* t : {&packet->pts, &packet->dts}) {
            if (*t != AV_NOPTS_VALUE) {
                *t = saturate_cast<std::int64_t>((static_cast<double>(*t) * base - origin) * placed_units);
            }
        }
    }

    // Whether the queued pictures still due are enough: more than the packets' mark, reaching more
    // than a second past the clock. Under feed_lock.
    bool pictures_enough(double now) const {
        const std::deque<AVPacket*>& queue = video_packets.packets;
        if (queue.empty()) return false;
        if (!realtime || std::isnan(packet_time(queue.back()))) {
            return video_packets.enough(format->streams[video_index]->time_base);
        }
        std::size_t due = 0;
        for (auto it = queue.rbegin(); it != queue.rend() && due <= enough_packets; ++it) {
            if (!(packet_time(*it) >= now)) break;
            ++due;
        }
        return due > enough_packets && packet_time(queue.back()) - now > enough_seconds;
    }

    // The reason a picture's packet ends the pictures: the size it states, read by the codec's
    // parser, is above the bound. Empty when it is within it or states none.
    std::string oversize_of(const AVPacket* packet) {
        if (!size_parser || packet->size <= 0) return {};
        size_context->width = size_context->height = size_context->coded_width = size_context->coded_height = 0;
        std::uint8_t* out = nullptr;
        int out_size = 0;
        av_parser_parse2(size_parser, size_context, &out, &out_size, packet->data, packet->size, packet->pts,
                         packet->dts, packet->pos);
        std::int64_t width = 0;
        std::int64_t height = 0;
        for (const auto& [w, h] : {std::pair{size_parser->width, size_parser->height},
                                   std::pair{size_parser->coded_width, size_parser->coded_height},
                                   std::pair{size_context->width, size_context->height},
                                   std::pair{size_context->coded_width, size_context->coded_height}}) {
            if (w > 0 && h > 0 && std::int64_t{w} * h > width * height) {
                width = w;
                height = h;
            }
        }
        MovieFrameSize size;
        if (width * height == 0 ||
            (width * height <= max_movie_pixels &&
             movie_frame_size(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), size))) {
            return {};
        }
        return "Bild " + std::to_string(width) + "x" + std::to_string(height) + " größer als 3840 x 2160 Bildpunkte";
    }

    // Notes where the sound read so far ends; true.
    bool note_sound(const AVPacket* packet) {
        const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (pts != AV_NOPTS_VALUE) {
            const double t =
                static_cast<double>(pts) + static_cast<double>(std::max<std::int64_t>(packet->duration, 0));
            newest_sound = std::max(newest_sound, t * av_q2d(format->streams[audio_index]->time_base) - origin);
        }
        return true;
    }

    // Where the movie's sound ends, once that is known: the sound played, when it has all been
    // queued; sound that is not played, by its header or, once the file is read, by its packets.
    // The reading thread's.
    bool sound_ended(double& end) const {
        if (audio_index < 0) return false;
        if (sound) {
            if (!sound_done || converted_left != 0) return false;
            end = decode_from + static_cast<double>(sound_end) / sound_rate;
            return true;
        }
        if (stated_sound_end <= 0.0 && !read_all && !read_failed) return false;
        end = std::max(stated_sound_end, newest_sound);
        return true;
    }
    void publish_sound_end() {
        if (double end = 0.0; sound_ended(end)) pacing.sound_ends(end);
    }

    // Pictures whose times proved false end with the sound plus the overhang.
    bool pictures_past_end() const { return pacing.past_end(picture_time); }

    // Audio mode 2, or a movie without a clock: the sound is decoded and thrown away.
    void discard_sound(const AVPacket* packet) {
        if (avcodec_send_packet(audio, packet) < 0) return;
        while (avcodec_receive_frame(audio, sound_frame) == 0) av_frame_unref(sound_frame);
    }

    // The picture thread: moves the pictures on until they end, the reading thread ends them, or
    // playback stops.
    void run_pictures() {
        while (!stopping && !pictures_stop) {
            const bool moved = service_video();
            if (video_done && !picture_waiting) break;
            if (!moved) {
                // Nothing can move before the next picture is due or more packets come.
                const double left = picture_waiting ? picture_time - lead() - clock_position() : 0.05;
                const double wall = std::clamp(left, 0.0, 0.05) / platform::clock_rate();
                std::unique_lock feed(feed_lock);
                if (stopping || pictures_stop) break;
                feed_signal.wait_for(feed, std::chrono::duration<double>(wall));
            }
        }
        pictures_over = true;
        wake.notify_all();
    }

    // Moves the pictures on: decodes the next one when none waits, and delivers the waiting one
    // once it is due, one picture a turn. A picture whose time is over when a newer one is due as
    // well is dropped without being converted: a slow machine shows fewer pictures. A waiting
    // picture far ahead of the clock is checked against the one after it, which proves its time
    // false when it is stamped earlier; once no sound plays, a gap longer than the longest still
    // is passed over. False when nothing moved.
    bool service_video() {
        bool moved = false;
        while (!stopping && !pictures_stop) {
            const double now = realtime ? clock_position() : 0.0;
            if (realtime && info.duration > 0.0 && now >= info.duration) {
                // The clock has reached the end: after the grace, what is still undecoded is not
                // shown, only the newest picture decoded.
                if (end_seen < 0.0) end_seen = wall_seconds();
                if (wall_seconds() - end_seen >= end_grace) {
                    if (next_waiting) take_next(now);
                    if (picture_waiting && !pictures_past_end()) deliver_picture();
                    end_pictures();
                    return true;
                }
            }
            if (!picture_waiting) {
                if (!decode_picture(video_frame, moved)) return moved;
                picture_waiting = time_picture(video_frame, picture_stated);
                if (picture_waiting) place_waiting(now);
                continue;
            }
            if (pictures_past_end()) {
                end_pictures();
                return true;
            }
            if (realtime) {
                const double before = picture_time;
                picture_time = pacing.pass_over(now);
                if (picture_time != before) publish_timeline();
            }
            if (realtime && !next_waiting && picture_time - now > longest_picture_step) {
                if (!decode_picture(next_frame, moved)) return moved;
                next_stated = picture_stated;
                next_waiting = time_picture(next_frame, next_stated);
                // Shown in order, pictures never go back in time: the waiting one's time was false.
                if (next_waiting && next_stated < picture_stated) take_next(now);
                continue;
            }
            double due = picture_time - lead();
            if (info.duration > 0.0) due = std::min(due, info.duration);
            if (realtime) {
                if (now < due) return moved;
                if (now >= picture_time + frame_length()) {
                    if (!next_waiting && decode_picture(next_frame, moved)) {
                        next_stated = picture_stated;
                        next_waiting = time_picture(next_frame, next_stated);
                    }
                    // Decoding ahead may have refused the stream: the waiting picture went with it.
                    if (!picture_waiting) return true;
                    // The late picture is dropped for the due one: a machine that decodes slower
                    // than the movie runs falls behind with its pictures. It still shows a picture
                    // every so often.
                    if (next_waiting && next_stated + pacing.picture_offset() - lead() <= now &&
                        now - shown_at < longest_unshown) {
                        take_next(now);
                        return true;
                    }
                }
                shown_at = now;
            }
            deliver_picture();
            if (next_waiting) take_next(now);
            return true;
        }
        return moved;
    }

    // Places the waiting picture on the timeline.
    void place_waiting(double now) {
        picture_time = pacing.place_picture(picture_stated, realtime ? now : MoviePacing::unknown);
        publish_timeline();
    }
    void publish_timeline() {
        picture_offset = pacing.picture_offset();
        times_false = pacing.pictures_false();
    }

    // How long before its time a picture is handed over: never so long that the frame queue, which
    // keeps its newest pictures, pushes out one that is due before the next comes due.
    double lead() const {
        const double frame = frame_length();
        return frame > 0.0 ? std::min(delivery_lead, (MovieFrames::max_queued - 1) * frame) : delivery_lead;
    }

    // The pictures' own interval once two have been timed, else the header's; 0 when neither knows.
    double frame_length() const {
        const double interval = picture_interval;
        const double guess = interval > 0.0 ? interval : claimed_frame_length(info);
        return guess > 0.0 ? std::clamp(guess, shortest_picture_length, longest_picture_length) : 0.0;
    }
    static double claimed_frame_length(const MovieInfo& info) { return claimed_picture_length(info.frames_per_second); }

    // The decoded next picture takes the waiting one's place; the waiting one is dropped.
    void take_next(double now) {
        if (picture_time <= now) reach(picture_time);
        av_frame_unref(video_frame);
        std::swap(video_frame, next_frame);
        picture_stated = next_stated;
        picture_waiting = true;
        next_waiting = false;
        place_waiting(now);
    }

    // Decodes until into holds a picture; false when the decoder needs packets not read yet, when
    // the turn's time is up, or when the pictures have ended. Before each packet the late ones are
    // skipped, and the decoder is told how much of the next picture it may leave out.
    bool decode_picture(AVFrame* into, bool& moved) {
        const double turn_start = wall_seconds();
        while (!stopping && !pictures_stop && !video_done) {
            if (wall_seconds() - turn_start > decode_turn_seconds) return false;
            if (avcodec_receive_frame(video, into) == 0) {
                moved = true;
                if (into->decode_error_flags == 0 && !(into->flags & AV_FRAME_FLAG_CORRUPT)) {
                    refused_packets = 0;
                    return true;
                }
                // A picture the decoder hands back broken counts as refused, and is not shown.
                av_frame_unref(into);
                if (++refused_packets >= refused_packets_limit) {
                    refuse_pictures("Bilder nicht dekodierbar (" + av_text(AVERROR_INVALIDDATA) + ")");
                    return false;
                }
                continue;
            }
            if (video_draining) {
                // What the decoder held is out: it starts again at the key picture that follows.
                avcodec_flush_buffers(video);
                video_draining = false;
                sent_since_flush = false;
                continue;
            }
            if (video_flushing) {
                video_done = true;
                continue;
            }
            AVPacket* packet = nullptr;
            MovieSkip skip = MovieSkip::nothing;
            std::string refused;
            bool flush = false;
            bool drain = false;
            {
                std::lock_guard feed(feed_lock);
                const double now = clock_position();
                if (realtime) drop_late_packets(now);
                drain = std::exchange(skipped_since_sent, false) && sent_since_flush;
                if (drain) {
                    // Pictures were skipped up to a key picture: the decoder first hands out the
                    // pictures it holds back (a key picture waiting for the pictures shown before
                    // it), so that none it has decoded is lost.
                } else if (!video_packets.packets.empty()) {
                    packet = video_packets.pop();
                    skip = realtime ? late_skip(packet, now) : MovieSkip::nothing;
                } else if (!oversize.empty()) {
                    refused = oversize;
                } else if (read_all || read_failed) {
                    flush = true;
                } else {
                    return false;
                }
            }
            if (!refused.empty()) {
                refuse_pictures(refused);
                return false;
            }
            if (flush || drain) {
                avcodec_send_packet(video, nullptr);
                (flush ? video_flushing : video_draining) = true;
                moved = true;
                continue;
            }
            // Late, the pictures no later one depends on are left out, undecoded where the packet
            // shows it; far behind, the decoder also leaves out its loop filter, so that it catches
            // up while the picture keeps moving.
            if (skip != MovieSkip::nothing &&
                picture_unreferenced(picture_codec, packet->data, static_cast<std::size_t>(std::max(packet->size, 0)),
                                     nal_length_size)) {
                reach(packet_time(packet));
                av_packet_free(&packet);
                packets_dropped = true;
                moved = true;
                continue;
            }
            video->skip_frame = skip == MovieSkip::nothing ? AVDISCARD_DEFAULT : AVDISCARD_NONREF;
            video->skip_loop_filter = skip == MovieSkip::far_behind ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
            const int result = avcodec_send_packet(video, packet);
            av_packet_free(&packet);
            sent_since_flush = true;
            if (const double delay = picture_decode_delay; delay > 0.0) rest(delay);
            refused_packets = result < 0 && result != AVERROR(EAGAIN) ? refused_packets + 1 : 0;
            if (refused_packets >= refused_packets_limit) {
                refuse_pictures("Bilder nicht dekodierbar (" + av_text(result) + ")");
                return false;
            }
            moved = true;
        }
        return false;
    }

    // Waits `seconds` of the wall clock unless playback stops first.
    void rest(double seconds) {
        std::unique_lock feed(feed_lock);
        feed_signal.wait_for(feed, std::chrono::duration<double>(seconds),
                             [this] { return stopping || pictures_stop; });
    }

    // The time a queued packet's picture is shown at, in the movie's time; NaN when it has none.
    double packet_time(const AVPacket* packet) const {
        const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (pts == AV_NOPTS_VALUE) return std::numeric_limits<double>::quiet_NaN();
        return static_cast<double>(pts) / placed_units + picture_offset;
    }

    // How late a packet's picture is. The pictures before a sought position are late from the start,
    // but the one sought may depend on them: they are only late, never far behind.
    MovieSkip late_skip(const AVPacket* packet, double now) const {
        const double time = packet_time(packet);
        const MovieSkip skip = movie_skip(now - time, frame_length());
        return skip == MovieSkip::far_behind && time < decode_from ? MovieSkip::unreferenced : skip;
    }

    // Drops, undecoded, the queued pictures the clock has overtaken that no picture still to be
    // shown needs: every picture before the newest key picture that is due, and, far behind, every
    // picture up to a key picture that is near. Once the file is read and the last picture is far
    // behind, all of them. Under feed_lock; answers how many were dropped.
    std::size_t drop_late_packets(double now) {
        std::deque<AVPacket*>& queue = video_packets.packets;
        if (!realtime || queue.empty()) return 0;
        std::size_t drop = 0;
        if (read_all && movie_skip(now - packet_time(queue.back()), frame_length()) == MovieSkip::far_behind) {
            // A stream whose key pictures are not marked (or not due) ends here all the same, and the
            // movie with its sound.
            drop = queue.size();
        } else if (keys_marked) {
            const bool far = late_skip(queue.front(), now) == MovieSkip::far_behind;
            for (std::size_t i = 1; i < queue.size(); ++i) {
                const double time = packet_time(queue[i]);
                if (!(time <= now + (far ? movie_near_key : 0.0))) break;
                if (queue[i]->flags & AV_PKT_FLAG_KEY) drop = i;
            }
        }
        drop_pictures(drop);
        return drop;
    }

    // Past the cap, while the sound still needs reading: the next pictures go, up to the next key
    // picture (until it is read, when none is queued). Under feed_lock.
    void shed_pictures() {
        const std::deque<AVPacket*>& queue = video_packets.packets;
        std::size_t drop = 1;
        while (keys_marked && drop < queue.size() && !(queue[drop]->flags & AV_PKT_FLAG_KEY)) ++drop;
        awaiting_key = keys_marked && drop >= queue.size();
        drop_pictures(std::min(drop, queue.size()));
    }

    // Drops the first count queued pictures undecoded. The decoder keeps what it holds: a picture it
    // already decoded and holds back for the ones before it is still shown. Under feed_lock.
    void drop_pictures(std::size_t count) {
        if (count == 0) return;
        for (std::size_t i = 0; i < count; ++i) {
            AVPacket* packet = video_packets.pop();
            if (const double t = packet_time(packet); t <= clock_position()) reach(t);
            av_packet_free(&packet);
        }
        // The time from the last picture to the next is no picture's length.
        packets_dropped = true;
        skipped_since_sent = true;
    }

    // The sound read ahead of the clock: what reaches past it, nothing of what is already late.
    double sound_lead(double now) const { return std::max(newest_sound - sound_shift - now, 0.0); }

    // Ends the picture stream early; the sound plays on, and the reason is the player's error text.
    void refuse_pictures(const std::string& why) {
        end_pictures();
        post(event_pictures_refused, 0, "Bildstrom von " + shown_path + " beendet: " + why);
    }
    void end_pictures() {
        picture_waiting = false;
        next_waiting = false;
        av_frame_unref(video_frame);
        av_frame_unref(next_frame);
        std::lock_guard feed(feed_lock);
        video_done = true;
        video_packets.clear();
    }

    // Times a decoded picture from the one before it (stated holds that one's time and becomes this
    // one's), by its packet's time in the movie. Pictures that end before the sought position only
    // fill the decoder, like preroll samples: they are dropped and give false.
    bool time_picture(AVFrame* frame, double& stated) {
        if (packets_dropped.exchange(false)) timed_one = false;
        const std::int64_t pts = frame->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            const double before = stated;
            stated = static_cast<double>(pts) / placed_units;
            if (timed_one && stated > before) picture_interval = stated - before;
            timed_one = true;
        } else {
            stated += frame_length();
        }
        if (stated + picture_offset - decode_from + frame_length() < 1e-6) {
            av_frame_unref(frame);
            return false;
        }
        return true;
    }

    // Converts the waiting picture at its own size, whatever the header claims (the screen fits
    // it to the window). A picture larger than the bound is not converted: the pictures end.
    void deliver_picture() {
        picture_waiting = false;
        const AVFrame* frame = video_frame;
        MovieFrameSize size;
        if (std::int64_t{frame->width} * frame->height > max_movie_pixels ||
            !movie_frame_size(frame->width, frame->height, size)) {
            // Only a decoder that ignores the bound it was given comes here.
            refuse_pictures("Bild " + std::to_string(frame->width) + "x" + std::to_string(frame->height) +
                            " größer als 3840 x 2160 Bildpunkte");
            return;
        }
        size.bottom_up = false;  // the scaler writes rows top-down
        scaler =
            sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 size.width, size.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler) {
            const std::size_t stride = static_cast<std::size_t>(size.width) * 4;
            picture.resize(stride * static_cast<std::size_t>(size.height));
            std::uint8_t* planes[1] = {picture.data()};
            const int strides[1] = {static_cast<int>(stride)};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            if (const double delay = picture_convert_delay; delay > 0.0) {
                std::this_thread::sleep_for(std::chrono::duration<double>(delay));
            }
            frames.set_size(size);
            frames.deliver(picture.data(), picture.size(), picture_time - decode_from);
            std::lock_guard guard(state_lock);
            last_time = picture_time;
        }
        av_frame_unref(video_frame);
    }

    // Moves the sound on as far as the sound queue has room: the converted sound first, then the
    // rest of the decoded frame, then the next packet. False when nothing moved.
    bool service_sound() {
        if (!sound) return false;
        bool moved = false;
        while (!stopping) {
            if (converted_left > 0) {
                const std::size_t took =
                    sound->offer(sound_buffer.data() + converted_from * 2, converted_left, converted_at);
                if (took == 0) return moved;
                converted_from += took;
                converted_left -= took;
                converted_at += static_cast<std::int64_t>(took);
                moved = true;
                continue;
            }
            if (sound_frame_waiting) {
                convert_slice();
                moved = true;
                continue;
            }
            if (sound_done) return moved;
            const int result = avcodec_receive_frame(audio, sound_frame);
            if (result == 0) {
                take_sound_frame();
            } else if (sound_flushing) {
                // What the resampler still holds ends the sound.
                convert(nullptr, 0);
                sound_done = true;
            } else if (!sound_packets.packets.empty()) {
                AVPacket* packet = sound_packets.pop();
                avcodec_send_packet(audio, packet);
                av_packet_free(&packet);
            } else if (sound_input_over()) {
                avcodec_send_packet(audio, nullptr);
                sound_flushing = true;
            } else {
                return moved;
            }
            moved = true;
        }
        return moved;
    }

    // Places a decoded frame of sound. It continues the sound before it without a seam; only a
    // time stamp further off than the tolerance is a real gap (silence up to the frame's time)
    // or an overlap (the frame's start, which was played already, is passed over). A frame timed
    // past the cut is dropped and leaves the sound where it was, so that one absurd time stamp
    // does not throw away the sound after it.
    void take_sound_frame() {
        const AVFrame* frame = sound_frame;
        if (frame->format != static_cast<int>(sound_format) || frame->ch_layout.nb_channels != sound_channels ||
            frame->sample_rate != sound_input_rate || frame->nb_samples <= 0) {
            av_frame_unref(sound_frame);
            return;
        }
        sound_frame_used = 0;
        const std::int64_t stamp = frame->best_effort_timestamp;
        double t = stamp == AV_NOPTS_VALUE
                       ? -1.0
                       : static_cast<double>(stamp) * av_q2d(format->streams[audio_index]->time_base) - origin;
        if (stamp != AV_NOPTS_VALUE && t >= sound_cut()) {
            av_frame_unref(sound_frame);
            return;
        }
        // Sound stamped past the longest silence after everything before it (the sound before, the
        // pictures read) follows on at once, and the times count as false.
        if (stamp != AV_NOPTS_VALUE) {
            t = pacing.place_sound(t, static_cast<double>(frame->nb_samples) / sound_input_rate, newest_picture);
            sound_shift = pacing.sound_shift();
        }
        if (!sound_run) {
            start_run(stamp == AV_NOPTS_VALUE ? decode_from : t);
        } else if (stamp != AV_NOPTS_VALUE) {
            const double expected = run_time + static_cast<double>(run_samples) / sound_input_rate;
            if (t - expected > sound_seam_tolerance) {
                // The resampler's last samples belong before the gap.
                convert(nullptr, 0);
                swr_init(resampler);
                start_run(t);
            } else if (expected - t > sound_seam_tolerance) {
                const auto overlap = saturate_cast<std::int64_t>((expected - t) * sound_input_rate);
                if (overlap >= frame->nb_samples) {
                    av_frame_unref(sound_frame);
                    return;
                }
                sound_frame_used = static_cast<int>(overlap);
            }
        }
        sound_frame_waiting = true;
    }

    void start_run(double t) {
        sound_run = true;
        run_time = t;
        run_samples = 0;
        sound_next = saturate_cast<std::int64_t>((t - decode_from) * sound_rate);
    }

    // Converts the next slice of the waiting frame.
    void convert_slice() {
        const AVFrame* frame = sound_frame;
        const bool planar = av_sample_fmt_is_planar(sound_format) != 0;
        const auto step = static_cast<std::size_t>(av_get_bytes_per_sample(sound_format)) *
                          static_cast<std::size_t>(planar ? 1 : sound_channels);
        sound_input.resize(planar ? static_cast<std::size_t>(sound_channels) : 1);
        for (std::size_t p = 0; p < sound_input.size(); ++p) {
            sound_input[p] = frame->extended_data[p] + static_cast<std::size_t>(sound_frame_used) * step;
        }
        const int count = std::min(sound_slice, frame->nb_samples - sound_frame_used);
        convert(sound_input.data(), count);
        sound_frame_used += count;
        run_samples += count;
        // Past the cut nothing of the frame is kept.
        if (sound_frame_used >= frame->nb_samples || sound_next >= sound_cut_frame()) {
            sound_frame_waiting = false;
            av_frame_unref(sound_frame);
        }
    }

    // Converts count input samples (in null: what the resampler still holds) to the frames from
    // sound_next on, cut at the end bound; they wait in sound_buffer to be queued.
    void convert(const std::uint8_t** in, int count) {
        const int capacity = swr_get_out_samples(resampler, count);
        if (capacity <= 0) return;
        sound_buffer.resize(static_cast<std::size_t>(capacity) * 2);
        std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(sound_buffer.data())};
        const int got = swr_convert(resampler, out, capacity, in, count);
        if (got <= 0) return;
        const std::int64_t at = sound_next;
        sound_next += got;
        const std::int64_t keep = std::min<std::int64_t>(got, sound_cut_frame() - at);
        if (keep <= 0) return;
        converted_from = 0;
        converted_left = static_cast<std::size_t>(keep);
        converted_at = at;
        sound_end = std::max(sound_end, at + keep);
    }

    void run() {
        video_frame = av_frame_alloc();
        next_frame = av_frame_alloc();
        sound_frame = av_frame_alloc();
        read_all = false;
        read_failed = false;
        sound_read_all = false;
        picture_waiting = false;
        next_waiting = false;
        timed_one = false;
        refused_packets = 0;
        keys_marked = false;
        awaiting_key = false;
        shown_at = 0.0;
        video_flushing = false;
        video_draining = false;
        sent_since_flush = false;
        skipped_since_sent = false;
        video_done = false;
        oversize.clear();
        skip_to_key = false;
        sound_frame_waiting = false;
        sound_flushing = false;
        sound_done = false;
        converted_left = 0;
        sound_run = false;
        sound_end = 0;
        const bool usable = video_frame && next_frame && sound_frame;
        if (usable && sound) {
            // The sound is queued before the clock starts, as a graph cues its renderers before
            // it runs: a slow start of the decoder costs no sound. Sound that is only dropped (timed
            // past the end) ends the cueing soon, so that it never reads a hostile file through.
            // However much the pictures weigh, a second of sound is cued, so that a first picture
            // that is slow to decode costs no sound.
            std::size_t queued = 0;
            cueing = true;
            cue_read = 0;
            for (int idle = 0; idle < 8;) {
                read_ahead();
                // The sound's own reader may pass over many pictures before it reaches the sound.
                const bool scanned = read_sound();
                if ((!service_sound() && !scanned) || stopping) break;
                const std::size_t now = sound->queued();
                idle = now > queued || scanned ? 0 : idle + 1;
                queued = now;
            }
            cueing = false;
            voice = mixer->play_stream(sound, 1.0f, false, 0.0f);
        }
        {
            std::lock_guard guard(state_lock);
            run_start = platform::clock_seconds();
            clock_started = true;
        }
        if (usable) picture_worker = std::thread([this] { run_pictures(); });
        double end_reached = -1.0;
        while (usable && !stopping && !read_failed) {
            const bool more = read_ahead();
            const bool scanned = read_sound();
            const bool moved = service_sound() || scanned || more;
            publish_sound_end();
            const bool sound_over = !sound || (sound_done && converted_left == 0);
            if (sound_over && pictures_over) break;
            // Once the clock has reached the end, the pictures are waited for only as long as their
            // grace, not for a picture still decoding.
            if (realtime && info.duration > 0.0 && clock_position() >= info.duration) {
                if (end_reached < 0.0) end_reached = wall_seconds();
                if (sound_over && wall_seconds() - end_reached > 1.5 * end_grace) break;
            }
            // Nothing can move before the mixer takes sound or the pictures need packets.
            if (!moved && !pause_for(0.05)) break;
        }
        {
            std::lock_guard feed(feed_lock);
            pictures_stop = true;
        }
        feed_signal.notify_all();
        if (picture_worker.joinable()) picture_worker.join();
        if (usable && !stopping && !read_failed) {
            // The movie ends when its pictures and its sound have both ended. The header's length
            // may cut that short but never draws it out: a hostile header claims hours of pictures
            // that never come.
            double end = 0.0;
            {
                std::lock_guard guard(state_lock);
                end = std::max(last_time, pictures_reach.load()) + frame_length();
            }
            if (sound) {
                sound->finish();
                end = std::max(end, decode_from + static_cast<double>(sound_end) / sound_rate);
            }
            if (info.duration > 0.0) end = std::min(end, info.duration);
            publish_sound_end();
            end = pacing.cut_end(end);
            // A clock that has already reached the header's end is not set back behind it: the
            // pictures it left undecoded there reach it all the same.
            if (realtime && info.duration > 0.0 && clock_position() >= info.duration) end = info.duration;
            {
                std::lock_guard guard(state_lock);
                stream_end = end;
            }
            // The movie is over once the sound device has taken its last sound, as a graph's end
            // waits for its audio renderer.
            if (!realtime || (wait_until(end) && sound_played())) post(event_complete, 0);
        }
        video_packets.clear();
        sound_packets.clear();
        av_frame_free(&video_frame);
        av_frame_free(&next_frame);
        av_frame_free(&sound_frame);
    }

    bool start() {
        if (!open) return false;
        if (running) return true;
        stopping = false;
        {
            std::lock_guard guard(state_lock);
            last_time = base_position;
            stream_end = std::numeric_limits<double>::infinity();
            clock_started = false;
            running = true;
        }
        newest_picture = base_position;
        newest_read = base_position;
        last_read = base_position;
        read_jumped = false;
        newest_sound = base_position;
        sound_shift = 0.0;
        pictures_stop = false;
        pictures_over = false;
        end_seen = -1.0;
        pictures_reach = base_position;
        packets_dropped = false;
        picture_stated = base_position;
        picture_time = base_position;
        picture_offset = 0.0;
        times_false = false;
        if (resampler && realtime) {
            // A fresh stream from the start or the sought position; the resampler forgets the old.
            if (swr_init(resampler) >= 0) sound = std::make_shared<MovieSound>(mixer->rate(), sound_queue_frames);
        }
        pacing.restart(base_position, sound != nullptr);
        worker = std::thread([this] { run(); });
        return true;
    }

    void stop() {
        {
            std::lock_guard feed(feed_lock);
            stopping = true;
        }
        feed_signal.notify_all();
        wake.notify_all();
        // A worker waiting for room in the sound queue stops waiting.
        if (sound) sound->cancel();
        if (worker.joinable()) worker.join();
        if (voice != 0) mixer->stop(voice);
        voice = 0;
        sound.reset();
        std::lock_guard guard(state_lock);
        if (running) base_position = clock_position_locked();
        running = false;
    }

    void release() {
        stop();
        close_sound_reader();
        drop_spare();
        sound_source_refused = false;
        sound_packets_read = 0;
        seek_target = AV_NOPTS_VALUE;
        sws_freeContext(scaler);
        scaler = nullptr;
        av_parser_close(size_parser);
        size_parser = nullptr;
        avcodec_free_context(&size_context);
        swr_free(&resampler);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
        if (file.handle != platform::no_file) platform::close_file(file.handle);
        file = MovieFile{};
        video_index = -1;
        audio_index = -1;
        stated_sound_end = 0.0;
        frames.clear();
        open = false;
        ended = false;
        std::lock_guard guard(state_lock);
        events.clear();
    }

    bool fail(const std::string& text, std::string* out) {
        release();
        if (out) *out = text;
        return false;
    }

    // Opens the stream's decoder; the reason in why on failure.
    static AVCodecContext* open_decoder(const AVStream* stream, std::string& why) {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) {
            why = "kein Decoder";
            return nullptr;
        }
        AVCodecContext* context = avcodec_alloc_context3(codec);
        int result = context ? avcodec_parameters_to_context(context, stream->codecpar) : AVERROR(ENOMEM);
        // Decoders that take the pictures' size from the header (WMV2) would make pictures of
        // whatever size it claims: a claim larger than a screen is not passed on, so such pictures
        // are not decoded, and streams that state their own size (MPEG-4) decode at that size.
        if (result >= 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (std::int64_t{context->width} * context->height > max_movie_pixels) {
                context->width = context->height = context->coded_width = context->coded_height = 0;
            }
            // Pictures that state a larger size of their own are refused by the decoder, before
            // it allocates for them.
            context->max_pixels = max_movie_pixels;
        }
        if (result >= 0) result = avcodec_open2(context, codec, nullptr);
        if (result < 0) {
            why = av_text(result);
            avcodec_free_context(&context);
            return nullptr;
        }
        return context;
    }

    // The converter from the decoder's output to the mixer's 16-bit stereo, and the mixer; false
    // with the audio note set when the sound cannot be played.
    bool open_resampler(const std::string& tag) {
        if (audio->sample_rate < lowest_sound_rate || audio->sample_rate > highest_sound_rate) {
            info.audio_note = "Ton (Formatkennung " + tag + ") nicht abspielbar: Abtastrate " +
                              std::to_string(audio->sample_rate) + " Hz außerhalb " +
                              std::to_string(lowest_sound_rate) + " bis " + std::to_string(highest_sound_rate) + " Hz";
            return false;
        }
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        int result = swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(sound_rate),
                                         &audio->ch_layout, audio->sample_fmt, audio->sample_rate, 0, nullptr);
        if (result >= 0) result = swr_init(resampler);
        if (result < 0) {
            swr_free(&resampler);
            info.audio_note = "Ton (Formatkennung " + tag + ") nicht abspielbar: " + av_text(result);
            return false;
        }
        sound_format = audio->sample_fmt;
        sound_channels = audio->ch_layout.nb_channels;
        sound_input_rate = audio->sample_rate;
        if (!mixer) mixer = std::make_unique<SoundMixer>(nullptr, sound_rate, false);
        if (!mixer->device_active()) {
            swr_free(&resampler);
            info.audio_note = "kein Tongerät";
            return false;
        }
        return true;
    }

    void open_sound(std::uint8_t mode) {
        if (mode == 0) return;
        if (audio_index < 0) {
            info.audio_note = "kein Tonstrom";
            return;
        }
        const AVStream* stream = format->streams[audio_index];
        std::string why;
        audio = open_decoder(stream, why);
        const std::string tag = wave_tag_text(stream->codecpar->codec_tag);
        if (!audio) {
            info.audio_note = mode == 1 ? "Ton (Formatkennung " + tag + ") nicht abspielbar: " + why
                                        : "kein Decoder für Ton (Formatkennung " + tag + "): " + why;
            return;
        }
        if (mode == 1 && !open_resampler(tag)) {
            avcodec_free_context(&audio);
            return;
        }
        info.sound_on = true;
        if (mode == 2) {
            info.audio_sample_rate = static_cast<std::uint32_t>(std::max(audio->sample_rate, 0));
            info.audio_channels = static_cast<std::uint32_t>(std::max(audio->ch_layout.nb_channels, 0));
        }
    }
};

MoviePlayer::MoviePlayer() : impl_(std::make_unique<Impl>()) {
    // The libraries' own messages would go to stderr past the log; the player reports its
    // failures itself.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
}
MoviePlayer::~MoviePlayer() = default;

bool MoviePlayer::available(std::string* error) {
    if (error) error->clear();
    return true;
}

bool MoviePlayer::open(const std::string& path, MovieOptions options, std::string* error) {
    Impl& p = *impl_;
    if (options.audio_mode == 1 && background_mode()) options.audio_mode = 0;
    p.release();
    p.realtime = options.realtime;
    p.info = MovieInfo{};
    p.ended = false;
    p.error.clear();

    p.open_path = path;
    p.shown_path = shown_name(path);
    p.file.handle = platform::open_file_read(path);
    if (p.file.handle == platform::no_file || !platform::file_size(p.file.handle, p.file.size)) {
        return p.fail("kein Leser für " + p.shown_path + " (Datei nicht lesbar)", error);
    }
    constexpr int io_buffer_size = 65536;
    auto* buffer = static_cast<unsigned char*>(av_malloc(io_buffer_size));
    if (buffer) {
        p.io = avio_alloc_context(buffer, io_buffer_size, 0, &p.file, MovieFile::read, nullptr, MovieFile::seek);
        if (!p.io) av_free(buffer);
    }
    p.format = p.io ? avformat_alloc_context() : nullptr;
    if (!p.format) return p.fail("kein Leser für " + p.shown_path + " (" + av_text(AVERROR(ENOMEM)) + ")", error);
    p.format->pb = p.io;
    // The sound's own reader, should the sound need one, reads its header beside this one.
    if (options.audio_mode == 1 && options.realtime) p.open_spare();
    // On failure the library frees the context, not the reader of our own.
    p.file.header = true;
    int result = avformat_open_input(&p.format, path.c_str(), nullptr, nullptr);
    // The sizes the headers state: where the pictures' own are too large to be learnt, the movie
    // still opens, so that its sound plays.
    std::vector<std::pair<int, int>> stated;
    if (result >= 0) {
        for (unsigned i = 0; i < p.format->nb_streams; ++i) {
            stated.emplace_back(p.format->streams[i]->codecpar->width, p.format->streams[i]->codecpar->height);
        }
        // Learning the streams decodes a few pictures: no larger ones than playing decodes.
        std::vector<AVDictionary*> bounds(p.format->nb_streams, nullptr);
        for (AVDictionary*& d : bounds) av_dict_set_int(&d, "max_pixels", max_movie_pixels, 0);
        result = avformat_find_stream_info(p.format, bounds.data());
        for (AVDictionary*& d : bounds) av_dict_free(&d);
    }
    p.file.header = false;
    if (result < 0) return p.fail("kein Leser für " + p.shown_path + " (" + av_text(result) + ")", error);

    for (unsigned i = 0; i < p.format->nb_streams; ++i) {
        const AVStream* stream = p.format->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && p.video_index < 0 && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            p.video_index = static_cast<int>(i);
        } else if (type == AVMEDIA_TYPE_AUDIO && p.audio_index < 0) {
            p.audio_index = static_cast<int>(i);
        }
    }
    if (p.video_index < 0) return p.fail("kein Videostrom in " + p.shown_path, error);

    const AVStream* stream = p.format->streams[p.video_index];
    std::string why;
    p.video = Impl::open_decoder(stream, why);
    // Streams found while learning the others have no stated size.
    const auto index = static_cast<std::size_t>(p.video_index);
    const std::int64_t stated_pixels =
        index < stated.size() ? std::int64_t{stated[index].first} * stated[index].second : 0;
    if (!p.video &&
        std::max(std::int64_t{stream->codecpar->width} * stream->codecpar->height, stated_pixels) > max_movie_pixels) {
        return p.fail("Bildgröße unbekannt", error);  // a decoder that needs the header's claim
    }
    if (!p.video) {
        return p.fail("kein Decoder für Video " + tag_text(stream->codecpar->codec_tag) + " nach RGB32 (" + why + ")",
                      error);
    }
    const AVCodecParameters* pictures = stream->codecpar;
    p.picture_codec = pictures->codec_id == AV_CODEC_ID_H264    ? PictureCodec::h264
                      : pictures->codec_id == AV_CODEC_ID_MPEG4 ? PictureCodec::mpeg4
                                                                : PictureCodec::other;
    // An avcC header (version 1) gives the length of the units' length fields.
    p.nal_length_size = pictures->extradata && pictures->extradata_size >= 7 && pictures->extradata[0] == 1
                            ? (pictures->extradata[4] & 3) + 1
                            : 0;
    p.size_parser = av_parser_init(stream->codecpar->codec_id);
    if (p.size_parser) {
        // Whole packets: the parser reads each one's headers and holds nothing back.
        p.size_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
        p.size_context = avcodec_alloc_context3(nullptr);
        if (!p.size_context || avcodec_parameters_to_context(p.size_context, stream->codecpar) < 0) {
            av_parser_close(p.size_parser);
            p.size_parser = nullptr;
            avcodec_free_context(&p.size_context);
        }
    }
    MovieFrameSize size;
    if (!movie_frame_size(stream->codecpar->width, stream->codecpar->height, size) &&
        !(index < stated.size() && movie_frame_size(stated[index].first, stated[index].second, size))) {
        return p.fail("Bildgröße unbekannt", error);
    }
    size.bottom_up = false;  // the scaler writes rows top-down
    p.frames.set_size(size);
    p.info.width = size.width;
    p.info.height = size.height;
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) p.info.frames_per_second = av_q2d(rate);
    // The file's own timeline, as the system's player keeps it: the pictures and the sound at the
    // times the file gives them, so that sound before the first picture plays before it. Only a
    // start that every stream leaves unused (a container that counts from a late origin) is taken
    // off.
    double earliest = std::numeric_limits<double>::infinity();
    for (const int index : {p.video_index, p.audio_index}) {
        if (index < 0) continue;
        const AVStream* s = p.format->streams[index];
        if (s->start_time != AV_NOPTS_VALUE) {
            earliest = std::min(earliest, static_cast<double>(s->start_time) * av_q2d(s->time_base));
        }
    }
    p.origin = std::isfinite(earliest) && earliest > 0.0 ? earliest : 0.0;
    // The video's own length first: the file's also counts the sound's encoder delay before the
    // first picture.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        p.info.duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    } else if (p.format->duration != AV_NOPTS_VALUE && p.format->duration > 0) {
        p.info.duration = static_cast<double>(p.format->duration) / AV_TIME_BASE;
    }
    // The sound may outlast the pictures: its own header's length counts too, where the container
    // has one per stream, or else its count of samples. Both from the stream's origin: some
    // containers give every stream the file's length, so its first sound's time is not added.
    if (p.audio_index >= 0) {
        const AVStream* sound = p.format->streams[p.audio_index];
        const std::int64_t units = sound->duration != AV_NOPTS_VALUE && sound->duration > 0 ? sound->duration
                                   : sound->nb_frames > 0                                   ? sound->nb_frames
                                                                                            : 0;
        const double end = static_cast<double>(units) * av_q2d(sound->time_base);
        if (units > 0 && std::isfinite(end)) {
            p.info.duration = std::max(p.info.duration, end);
            p.stated_sound_end = end;
        }
    }
    p.open_sound(options.audio_mode);
    if (!p.info.sound_on) p.drop_spare();

    p.frames.set_offset(0.0);
    p.base_position = 0.0;
    p.decode_from = 0.0;
    p.open = true;
    return true;
}

void MoviePlayer::close() { impl_->release(); }

bool MoviePlayer::play() { return impl_->start(); }

bool MoviePlayer::is_open() const { return impl_->open; }
const MovieInfo& MoviePlayer::info() const { return impl_->info; }
const std::string& MoviePlayer::error() const { return impl_->error; }

bool MoviePlayer::ended() {
    Impl& p = *impl_;
    std::deque<Event> events;
    {
        std::lock_guard guard(p.state_lock);
        events.swap(p.events);
    }
    for (const Event& e : events) {
        if (e.code == event_complete) {
            p.ended = true;
        } else if (e.code == event_pictures_refused) {
            p.error = e.text;
        } else {
            p.ended = true;
            p.error = "Wiedergabe abgebrochen (Ereignis " + std::to_string(e.code) + ", " + hresult_text(e.param) + ")";
        }
    }
    return p.ended;
}

double MoviePlayer::position() {
    if (!impl_->open) return 0.0;
    return impl_->clock_position();
}

bool MoviePlayer::seek(double seconds) {
    Impl& p = *impl_;
    if (!p.open) return false;
    const bool was_running = p.running;
    p.stop();
    seconds = movie_seek_time(seconds, p.info.duration);
    const auto target = saturate_cast<std::int64_t>(seconds * AV_TIME_BASE);
    std::int64_t sought = target;
    int result = avformat_seek_file(p.format, -1, INT64_MIN, target, target, AVSEEK_FLAG_BACKWARD);
    // Without a usable index the movie is read again from its start; the frames before the
    // target are passed over as preroll.
    if (result < 0) {
        sought = INT64_MIN;
        result = avformat_seek_file(p.format, -1, INT64_MIN, INT64_MIN, INT64_MIN, AVSEEK_FLAG_BACKWARD);
    }
    if (result < 0) {
        if (was_running) p.start();
        return false;
    }
    // The sound's own reader starts again where the file's reader now stands, when it is needed.
    p.shelve_sound_reader();
    p.seek_target = sought;
    p.sound_packets_read = 0;
    avcodec_flush_buffers(p.video);
    if (p.audio) avcodec_flush_buffers(p.audio);
    {
        std::lock_guard guard(p.state_lock);
        p.base_position = seconds;
        p.decode_from = seconds;
        p.events.clear();
    }
    p.frames.restart_at(seconds);
    p.ended = false;
    if (was_running) p.start();
    return true;
}

bool MoviePlayer::take_frame(Image& out, double* time) {
    if (!impl_->open) return false;
    const double now = impl_->realtime ? position() + 0.005 : 1e30;
    return impl_->frames.take_due(out, now, time);
}

bool MoviePlayer::grab_frame_at(double seconds, Image& out, double* time, std::string* error,
                                std::uint32_t timeout_ms) {
    Impl& p = *impl_;
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (!p.open) return fail("kein Film offen");
    if (p.realtime) return fail("grab_frame_at nur ohne Uhr (realtime = false)");
    p.stop();
    p.frames.clear();
    const double claimed = Impl::claimed_frame_length(p.info);
    const double half = claimed > 0.0 ? 0.5 * claimed : 0.02;
    p.frames.begin_grab(seconds - half);
    if (!seek(seconds) || !play()) {
        p.stop();
        p.frames.end_grab(false, out, time);
        return fail("Spulen oder Starten fehlgeschlagen");
    }
    const std::uint32_t start = platform::tick_count_ms();
    bool got = false;
    std::string why;
    for (;;) {
        if (p.frames.wait_grab(10)) {
            got = true;
            break;
        }
        if (ended()) {
            why = p.error.empty() ? "Filmende vor der gesuchten Stelle" : p.error;
            break;
        }
        if (platform::tick_count_ms() - start > timeout_ms) {
            why = "Zeitüberschreitung beim Dekodieren";
            break;
        }
    }
    p.stop();
    if (!p.frames.end_grab(got, out, time)) return fail(why);
    return true;
}

}  // namespace orvane
