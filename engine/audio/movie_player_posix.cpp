// The movie player on FFmpeg's libraries: a decoding thread stands in for DirectShow's
// streaming thread, pacing itself to a clock when the movie plays in real time. The sound, where
// it plays, goes through a mixer of the player's own onto the sound device, as DirectShow's audio
// renderer plays it beside the game's own sound.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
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
#include <thread>
#include <vector>

#include "audio/movie_frames.hpp"
#include "audio/movie_player.hpp"
#include "audio/movie_sound.hpp"
#include "audio/sound_mixer.hpp"
#include "data/log.hpp"
#include "data/platform_files.hpp"
#include "data/platform_system.hpp"
#include "data/saturate_cast.hpp"

namespace orvane {
namespace {

// The graph events the player reacts to.
constexpr long event_complete = 1;
constexpr long event_error_abort = 3;

// Frames are handed over this much before they are due, as a renderer's queue would.
constexpr double delivery_lead = 0.05;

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
// While the sound plays, the demuxer reads this many seconds of video packets ahead of the
// picture being shown, so that the sound interleaved with them is decoded before the mixer
// needs it.
constexpr double sound_read_ahead = 0.5;
// Sound that does not fit the queue yet waits beside it, up to this much; more waits only while
// no picture is due, and is dropped then.
constexpr std::size_t sound_held_frames = sound_rate;
// Without a length in the header, sound this many seconds past the newest picture is cut.
constexpr double sound_overhang = 3.0;
// How often waits look at the sound queue again.
constexpr std::uint32_t sound_wait_ms = 10;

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

bool background_mode() {
    const auto value = platform::get_env("ORVANE_BACKGROUND");
    return value && !value->empty() && *value != "0";
}

struct Event {
    long code = 0;
    int param = 0;
};

// The file reaches the demuxer through the platform's own file functions: paths are the
// engine's (either separator, case-blind lookup), and no name is ever taken for a protocol.
struct MovieFile {
    platform::FileHandle handle = platform::no_file;
    std::uint64_t size = 0;
    std::uint64_t position = 0;

    static int read(void* opaque, std::uint8_t* buffer, int count) {
        auto& f = *static_cast<MovieFile*>(opaque);
        std::uint32_t got = 0;
        if (count <= 0 ||
            !platform::read_file_at(f.handle, f.position, buffer, static_cast<std::uint32_t>(count), got)) {
            return AVERROR(EIO);
        }
        if (got == 0) return AVERROR_EOF;
        f.position += got;
        return static_cast<int>(got);
    }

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

}  // namespace

struct MoviePlayer::Impl {
    MovieInfo info;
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
    double video_start = 0.0;  // the video stream's first time, taken as the movie's 0
    SwsContext* scaler = nullptr;
    std::vector<std::uint8_t> picture;

    // The sound of audio mode 1: converted by the resampler, played by the player's own mixer
    // (created on first use, kept for the player's life) while the movie runs with a clock.
    std::unique_ptr<SoundMixer> mixer;
    SwrContext* resampler = nullptr;
    std::shared_ptr<MovieSound> sound;
    std::uint32_t voice = 0;
    std::vector<std::int16_t> sound_buffer;
    std::vector<const std::uint8_t*> sound_input;
    std::int64_t next_sound_frame = 0;  // where sound without a time goes: after the last piece
    // Converted sound waiting for room in the queue, oldest first; frames counted in held_frames.
    struct HeldSound {
        std::int64_t at = 0;
        std::vector<std::int16_t> samples;
        std::size_t done = 0;  // frames already queued
    };
    std::deque<HeldSound> held;
    std::size_t held_frames = 0;
    std::int64_t sound_end = 0;  // the frame after the last one placed
    // What the resampler was set up for; frames of another shape are passed over.
    AVSampleFormat sound_format = AV_SAMPLE_FMT_NONE;
    int sound_channels = 0;
    int sound_input_rate = 0;

    // The decoding thread's own: video packets read ahead while the sound plays, each decoded
    // when its turn comes; the newest picture time read; whether the file is read to its end.
    std::deque<AVPacket*> ahead;
    std::size_t ahead_limit = 0;
    AVFrame* video_frame = nullptr;
    AVFrame* sound_frame = nullptr;
    double newest_picture = 0.0;
    bool read_all = false;

    // Playback; the clock values and the events under state_lock.
    std::thread worker;
    std::atomic<bool> stopping{false};
    std::mutex state_lock;
    std::condition_variable wake;
    std::deque<Event> events;
    bool running = false;
    double base_position = 0.0;  // where the clock stood when it last started or stopped
    double run_start = 0.0;      // clock_seconds at the start
    double last_time = 0.0;      // the newest decoded frame's time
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
        if (!running) return base_position;
        if (!realtime) return last_time;
        double p = base_position + (platform::clock_seconds() - run_start);
        if (info.duration > 0.0) p = std::min(p, info.duration);
        return std::min(p, stream_end);
    }

    void post(long code, int param) {
        std::lock_guard guard(state_lock);
        events.push_back({code, param});
    }

    // Sleeps until the clock reaches t, queueing held sound as room comes; false when playback is
    // being stopped. The clock stops at the movie's end, so a later time (a frame timed after the
    // end) is due there.
    bool wait_until(double t) {
        if (info.duration > 0.0) t = std::min(t, info.duration);
        for (;;) {
            feed_sound();
            std::unique_lock guard(state_lock);
            if (stopping) return false;
            const double left = t - clock_position_locked();
            if (left <= 0.0) return true;
            const double step = held.empty() ? 0.05 : sound_wait_ms / 1000.0;
            wake.wait_for(guard, std::chrono::duration<double>(std::min(left, step)));
        }
    }

    double frame_step() const { return info.frames_per_second > 0.0 ? 1.0 / info.frames_per_second : 0.04; }

    // Where the sound is cut, in the movie's time: at the header's length, or without one a few
    // seconds past the newest picture read.
    double sound_cut() const { return info.duration > 0.0 ? info.duration : newest_picture + sound_overhang; }

    // Queues as much held sound as the queue has room for.
    void feed_sound() {
        while (!held.empty()) {
            HeldSound& h = held.front();
            const std::size_t left = h.samples.size() / 2 - h.done;
            const std::size_t took =
                sound->offer(h.samples.data() + h.done * 2, left, h.at + static_cast<std::int64_t>(h.done));
            h.done += took;
            held_frames -= took;
            if (took < left) return;
            held.pop_front();
        }
    }

    // Decodes the next video packet read ahead; its picture waits for its own time.
    void decode_ahead() {
        AVPacket* next = ahead.front();
        ahead.pop_front();
        decode(video, next, video_frame, true);
        av_packet_free(&next);
    }

    // Queues frames of sound at frame at of the stream; what does not fit is held. The pictures
    // never wait on it: while too much is held, the pictures read ahead are shown in their time,
    // and when none is left and the next one may be due, what is held past the bound is dropped.
    void place_sound(const std::int16_t* samples, std::size_t frames, std::int64_t at) {
        sound_end = std::max(sound_end, at + static_cast<std::int64_t>(frames));
        if (held.empty()) {
            const std::size_t took = sound->offer(samples, frames, at);
            if (took == frames) return;
            samples += took * 2;
            frames -= took;
            at += static_cast<std::int64_t>(took);
        }
        held.push_back({at, std::vector<std::int16_t>(samples, samples + frames * 2), 0});
        held_frames += frames;
        while (held_frames > sound_held_frames && !stopping) {
            feed_sound();
            if (held_frames <= sound_held_frames) break;
            if (!ahead.empty()) {
                decode_ahead();
                continue;
            }
            double picture_due = 0.0;
            {
                std::lock_guard guard(state_lock);
                picture_due = last_time + frame_step() - delivery_lead;
            }
            if (!read_all && clock_position() >= picture_due) {
                drop_held_past_bound();
                break;
            }
            sound->wait_for_room(sound_wait_ms);
        }
    }

    // Drops the newest held sound until what is held is within the bound.
    void drop_held_past_bound() {
        while (held_frames > sound_held_frames) {
            HeldSound& h = held.back();
            const std::size_t left = h.samples.size() / 2 - h.done;
            const std::size_t cut = std::min(left, held_frames - sound_held_frames);
            h.samples.resize((h.samples.size() / 2 - cut) * 2);
            held_frames -= cut;
            if (cut == left) held.pop_back();
        }
    }

    void handle_video_frame(const AVFrame* frame) {
        const AVStream* stream = format->streams[video_index];
        double t = last_time;
        const std::int64_t pts = frame->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            t = static_cast<double>(pts) * av_q2d(stream->time_base) - video_start;
        } else if (info.frames_per_second > 0.0) {
            t = last_time + 1.0 / info.frames_per_second;
        }
        const double relative = t - decode_from;
        // Frames that end before the sought position only fill the decoder, like preroll
        // samples; the one whose display interval holds it is delivered.
        const double length = info.frames_per_second > 0.0 ? 1.0 / info.frames_per_second : 0.0;
        if (relative + length < 1e-6) return;
        if (realtime && !wait_until(t - delivery_lead)) return;
        scaler =
            sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 info.width, info.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return;
        const std::size_t stride = static_cast<std::size_t>(info.width) * 4;
        picture.resize(stride * static_cast<std::size_t>(info.height));
        std::uint8_t* planes[1] = {picture.data()};
        const int strides[1] = {static_cast<int>(stride)};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        frames.deliver(picture.data(), picture.size(), relative);
        std::lock_guard guard(state_lock);
        last_time = t;
    }

    // Converts count input samples (in null: what the resampler still holds) and queues them at
    // frame at of the stream, cut at frame cut.
    void convert_sound(const std::uint8_t** in, int count, std::int64_t at, std::int64_t cut) {
        const int capacity = swr_get_out_samples(resampler, count);
        if (capacity <= 0) return;
        sound_buffer.resize(static_cast<std::size_t>(capacity) * 2);
        std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(sound_buffer.data())};
        const int got = swr_convert(resampler, out, capacity, in, count);
        if (got <= 0) return;
        next_sound_frame = at + got;
        const std::int64_t keep = std::min<std::int64_t>(got, cut - at);
        if (keep > 0) place_sound(sound_buffer.data(), static_cast<std::size_t>(keep), at);
    }

    std::int64_t sound_cut_frame() const {
        return saturate_cast<std::int64_t>((sound_cut() - decode_from) * sound_rate);
    }

    // Passes a decoded frame's sound to the mixer (frame null: the end), placed by its time from
    // the start or the sought position, so that sound that starts late or has a gap keeps step
    // with the pictures. Sound before that position (the encoder's delay, a seek's preroll) and
    // past the movie's end is cut.
    void handle_sound_frame(const AVFrame* frame) {
        if (!sound || !resampler) return;
        const std::int64_t cut = sound_cut_frame();
        if (!frame) {
            convert_sound(nullptr, 0, next_sound_frame, cut);
            return;
        }
        if (frame->format != static_cast<int>(sound_format) || frame->ch_layout.nb_channels != sound_channels ||
            frame->sample_rate != sound_input_rate || frame->nb_samples <= 0) {
            return;
        }
        std::int64_t at = next_sound_frame;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
            const AVStream* stream = format->streams[audio_index];
            const double t =
                static_cast<double>(frame->best_effort_timestamp) * av_q2d(stream->time_base) - video_start;
            at = saturate_cast<std::int64_t>((t - decode_from) * sound_rate);
        }
        if (at >= cut) return;
        const bool planar = av_sample_fmt_is_planar(sound_format) != 0;
        const auto step = static_cast<std::size_t>(av_get_bytes_per_sample(sound_format)) *
                          static_cast<std::size_t>(planar ? 1 : sound_channels);
        sound_input.resize(planar ? static_cast<std::size_t>(sound_channels) : 1);
        for (int offset = 0; offset < frame->nb_samples && !stopping; offset += sound_slice) {
            const std::int64_t slice_at = offset == 0 ? at : next_sound_frame;
            if (slice_at >= cut) return;
            for (std::size_t p = 0; p < sound_input.size(); ++p) {
                sound_input[p] = frame->extended_data[p] + static_cast<std::size_t>(offset) * step;
            }
            const int count = std::min(sound_slice, frame->nb_samples - offset);
            convert_sound(sound_input.data(), count, slice_at, cut);
        }
    }

    // Sends one packet (null: the end) to a decoder and takes what comes out.
    void decode(AVCodecContext* codec, const AVPacket* packet, AVFrame* frame, bool is_video) {
        if (avcodec_send_packet(codec, packet) < 0 && packet) return;
        while (!stopping && avcodec_receive_frame(codec, frame) == 0) {
            if (is_video) {
                handle_video_frame(frame);
            } else {
                handle_sound_frame(frame);
            }
            av_frame_unref(frame);
        }
    }

    void run() {
        AVPacket* packet = av_packet_alloc();
        video_frame = av_frame_alloc();
        sound_frame = av_frame_alloc();
        read_all = false;
        sound_end = 0;
        ahead_limit = 0;
        if (sound) ahead_limit = saturate_cast<std::size_t>(1.0 / frame_step() * sound_read_ahead) + 1;
        while (!stopping && packet && video_frame && sound_frame) {
            feed_sound();
            if (!ahead.empty() && (read_all || ahead.size() > ahead_limit)) {
                decode_ahead();
                continue;
            }
            if (read_all) break;
            const int result = av_read_frame(format, packet);
            if (result == AVERROR_EOF) {
                read_all = true;
                continue;
            }
            if (result < 0) {
                post(event_error_abort, result);
                break;
            }
            if (packet->stream_index == video_index) {
                const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                if (pts != AV_NOPTS_VALUE) {
                    const double t = static_cast<double>(pts) * av_q2d(format->streams[video_index]->time_base);
                    newest_picture = std::max(newest_picture, t - video_start);
                }
                AVPacket* kept = ahead_limit > 0 ? av_packet_alloc() : nullptr;
                if (kept) {
                    av_packet_move_ref(kept, packet);
                    ahead.push_back(kept);
                } else {
                    decode(video, packet, video_frame, true);
                }
            } else if (audio && packet->stream_index == audio_index) {
                // Played in audio mode 1 with a clock; otherwise decoded and thrown away.
                decode(audio, packet, sound_frame, false);
            }
            av_packet_unref(packet);
        }
        for (AVPacket* left : ahead) av_packet_free(&left);
        ahead.clear();
        if (read_all && !stopping && video_frame && sound_frame) {
            decode(video, nullptr, video_frame, true);
            if (audio) decode(audio, nullptr, sound_frame, false);
            // The movie ends when its pictures and its sound have both ended. The header's length
            // may cut that short but never draws it out: a hostile header claims hours of pictures
            // that never come.
            double end = 0.0;
            {
                std::lock_guard guard(state_lock);
                end = last_time + (info.frames_per_second > 0.0 ? 1.0 / info.frames_per_second : 0.0);
            }
            if (sound) {
                handle_sound_frame(nullptr);
                // No picture is left to keep waiting: the held sound, cut at the end, waits its turn.
                for (feed_sound(); !held.empty() && !stopping; feed_sound()) sound->wait_for_room(sound_wait_ms);
                sound->finish();
                end = std::max(end, decode_from + static_cast<double>(sound_end) / sound_rate);
            }
            if (info.duration > 0.0) end = std::min(end, info.duration);
            {
                std::lock_guard guard(state_lock);
                stream_end = end;
            }
            if (!realtime || wait_until(end)) post(event_complete, 0);
        }
        held.clear();
        held_frames = 0;
        av_frame_free(&video_frame);
        av_frame_free(&sound_frame);
        av_packet_free(&packet);
    }

    bool start() {
        if (!open) return false;
        if (running) return true;
        stopping = false;
        {
            std::lock_guard guard(state_lock);
            run_start = platform::clock_seconds();
            last_time = base_position;
            stream_end = std::numeric_limits<double>::infinity();
            running = true;
        }
        newest_picture = base_position;
        if (resampler && realtime) {
            // A fresh stream from the start or the sought position; the resampler forgets the old.
            if (swr_init(resampler) >= 0) {
                sound = std::make_shared<MovieSound>(mixer->rate(), sound_queue_frames);
                next_sound_frame = 0;
                voice = mixer->play_stream(sound, 1.0f, false, 0.0f);
            }
        }
        worker = std::thread([this] { run(); });
        return true;
    }

    void stop() {
        stopping = true;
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
        sws_freeContext(scaler);
        scaler = nullptr;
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

    p.file.handle = platform::open_file_read(path);
    if (p.file.handle == platform::no_file || !platform::file_size(p.file.handle, p.file.size)) {
        return p.fail("kein Leser für " + path + " (Datei nicht lesbar)", error);
    }
    constexpr int io_buffer_size = 65536;
    auto* buffer = static_cast<unsigned char*>(av_malloc(io_buffer_size));
    if (buffer) {
        p.io = avio_alloc_context(buffer, io_buffer_size, 0, &p.file, MovieFile::read, nullptr, MovieFile::seek);
        if (!p.io) av_free(buffer);
    }
    p.format = p.io ? avformat_alloc_context() : nullptr;
    if (!p.format) return p.fail("kein Leser für " + path + " (" + av_text(AVERROR(ENOMEM)) + ")", error);
    p.format->pb = p.io;
    // On failure the library frees the context, not the reader of our own.
    int result = avformat_open_input(&p.format, path.c_str(), nullptr, nullptr);
    if (result >= 0) result = avformat_find_stream_info(p.format, nullptr);
    if (result < 0) return p.fail("kein Leser für " + path + " (" + av_text(result) + ")", error);

    for (unsigned i = 0; i < p.format->nb_streams; ++i) {
        const AVStream* stream = p.format->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && p.video_index < 0 && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            p.video_index = static_cast<int>(i);
        } else if (type == AVMEDIA_TYPE_AUDIO && p.audio_index < 0) {
            p.audio_index = static_cast<int>(i);
        }
    }
    if (p.video_index < 0) return p.fail("kein Videostrom in " + path, error);

    const AVStream* stream = p.format->streams[p.video_index];
    std::string why;
    p.video = Impl::open_decoder(stream, why);
    if (!p.video) {
        return p.fail("kein Decoder für Video " + tag_text(stream->codecpar->codec_tag) + " nach RGB32 (" + why + ")",
                      error);
    }
    MovieFrameSize size;
    if (!movie_frame_size(stream->codecpar->width, stream->codecpar->height, size)) {
        return p.fail("Bildgröße unbekannt", error);
    }
    size.bottom_up = false;  // the scaler writes rows top-down
    p.frames.set_size(size);
    p.info.width = size.width;
    p.info.height = size.height;
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) p.info.frames_per_second = av_q2d(rate);
    if (stream->start_time != AV_NOPTS_VALUE) {
        p.video_start = static_cast<double>(stream->start_time) * av_q2d(stream->time_base);
    }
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
        if (units > 0 && std::isfinite(end)) p.info.duration = std::max(p.info.duration, end);
    }
    p.open_sound(options.audio_mode);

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
    int result = avformat_seek_file(p.format, -1, INT64_MIN, target, target, AVSEEK_FLAG_BACKWARD);
    // Without a usable index the movie is read again from its start; the frames before the
    // target are passed over as preroll.
    if (result < 0) result = avformat_seek_file(p.format, -1, INT64_MIN, INT64_MIN, INT64_MIN, AVSEEK_FLAG_BACKWARD);
    if (result < 0) {
        if (was_running) p.start();
        return false;
    }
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
    const double half = p.info.frames_per_second > 0.0 ? 0.5 / p.info.frames_per_second : 0.02;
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
