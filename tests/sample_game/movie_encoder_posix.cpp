/*
 * Compresses a movie's pictures and sound with FFmpeg into packets with times in milliseconds.
 * Both entry points follow one path: open_encoder configures and opens the codec, one reusable
 * frame is filled and sent through encode for each picture or sound block, and a null frame drains
 * what the encoder still holds. Packets are appended to out.units, so the caller passes an empty
 * stream. Codec, frame and packet are held by owning pointers and are released when a step throws.
 */
#include "sample_game/movie_encoder.hpp"

// The sample movies compressed by FFmpeg's encoders, so that the players decode what the game's
// own movies hold rather than raw pictures.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace orvane::sample {
namespace {

// The quantiser of every video frame: fine enough that the sample pattern's edges and its code
// rows come through within a few steps of their colours, coarse enough that a whole white bar
// moving off a block still fits the codec's coefficient range (at 2 it leaves a grey ghost).
constexpr int video_quantiser = 3;
// Frames between key frames: a second at 25 frames a second, so seeking needs the preroll.
constexpr int key_frame_interval = 25;
// Bits per second for each channel; stereo asks for 64000.
constexpr std::int64_t sound_bit_rate = 32000;

// FFmpeg's free functions take the address of the pointer and set it to null. Here that is the
// deleter's own copy, which is enough because the owner is letting go of it.
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// Turns an FFmpeg error code into an exception carrying the failed step and FFmpeg's own text.
[[noreturn]] void fail(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    throw std::runtime_error(std::string("Filmkodierer: ") + what + ": " + text);
}

// setup must run before avcodec_open2, which reads the settings and derives others from them, such
// as the sound's frame size.
CodecPtr open_encoder(AVCodecID id, const char* name, const auto& setup) {
    // Runs once, on the first call, and silences FFmpeg's log for the whole process; errors reach
    // the caller as exceptions instead.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) throw std::runtime_error(std::string("Filmkodierer: ") + name + " fehlt");
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context) fail(name, AVERROR(ENOMEM));
    // One thread and the bit-exact paths: the same input gives the same bytes on every run.
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_BITEXACT;
    setup(*context);
    const int result = avcodec_open2(context.get(), codec, nullptr);
    if (result < 0) fail(name, result);
    return context;
}

// Sends one frame (null: the end) and collects the packets that come out.
void encode(AVCodecContext& codec, const AVFrame* frame, EncodedStream& out, AVRational unit_ms) {
    int result = avcodec_send_frame(&codec, frame);
    if (result < 0) fail("senden", result);
    PacketPtr packet(av_packet_alloc());
    if (!packet) fail("Paket", AVERROR(ENOMEM));
    for (;;) {
        result = avcodec_receive_packet(&codec, packet.get());
        // EAGAIN means the encoder wants another frame first, EOF that draining is finished.
        // Neither is a failure, and a frame may yield no packet at all.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        if (result < 0) fail("empfangen", result);
        EncodedStream::Unit unit;
        // Converts from codec ticks to milliseconds. With 40 ms frames a tick is 40/1000 s, so
        // picture 3 comes out at 120.
        unit.time_ms = av_rescale_q(packet->pts, codec.time_base, unit_ms);
        unit.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        // The bytes are copied because the packet gives up its buffer below and is used again in
        // the next round.
        unit.bytes.assign(packet->data, packet->data + packet->size);
        out.units.push_back(std::move(unit));
        av_packet_unref(packet.get());
    }
}

// Copies the codec's private data, which exists only once the encoder is open. Without any,
// out.extra stays as it was.
void take_extra(const AVCodecContext& codec, EncodedStream& out) {
    if (codec.extradata && codec.extradata_size > 0) {
        out.extra.assign(codec.extradata, codec.extradata + codec.extradata_size);
    }
}

}  // namespace

bool encode_movie_video(const AsfMovie& movie, EncodedStream& out) {
    const AVRational unit_ms{1, 1000};
    const int width = static_cast<int>(movie.width);
    const int height = static_cast<int>(movie.height);
    const char* name = movie.mpeg4_video ? "MPEG-4" : "WMV2";
    const AVCodecID id = movie.mpeg4_video ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_WMV2;
    CodecPtr codec = open_encoder(id, name, [&](AVCodecContext& c) {
        c.width = width;
        c.height = height;
        c.pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one picture, so the frame number serves directly as pts.
        c.time_base = AVRational{static_cast<int>(movie.frame_ms), 1000};
        c.framerate = AVRational{1000, static_cast<int>(movie.frame_ms)};
        c.gop_size = key_frame_interval;
        // Without B-frames the packets come out in display order, which is then also the decoding
        // order.
        c.max_b_frames = 0;
        // Each macroblock coded the way that comes closest, not the cheapest guess.
        c.mb_decision = FF_MB_DECISION_RD;
        c.flags |= AV_CODEC_FLAG_QSCALE;
        // A fixed quantiser instead of a target bit rate; FFmpeg expects it in lambda units, hence
        // the factor.
        c.global_quality = FF_QP2LAMBDA * video_quantiser;
    });
    FramePtr frame(av_frame_alloc());
    if (!frame) fail(name, AVERROR(ENOMEM));
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    int result = av_frame_get_buffer(frame.get(), 0);
    if (result < 0) fail(name, result);

    const std::size_t luma = static_cast<std::size_t>(movie.width) * movie.height;
    for (std::size_t f = 0; f < movie.frames.size(); ++f) {
        const std::vector<unsigned char>& picture = movie.frames[f];
        // 4:2:0 pictures hold a full luma plane and two chroma planes of a quarter each: 320 x 240
        // needs 76800 + 2 * 19200 = 115200 bytes. The plane pointers below rely on this size.
        if (picture.size() != luma * 3 / 2) throw std::runtime_error("Filmkodierer: Bildgröße passt nicht");
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a buffer of its own before it is overwritten.
        result = av_frame_make_writable(frame.get());
        if (result < 0) fail(name, result);
        const unsigned char* planes[3] = {picture.data(), picture.data() + luma, picture.data() + luma + luma / 4};
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? width : width / 2;
            const int h = p == 0 ? height : height / 2;
            for (int y = 0; y < h; ++y) {
                // Copied row by row because the frame's rows may be padded for alignment, while
                // the source rows lie close together.
                std::memcpy(frame->data[p] + static_cast<std::ptrdiff_t>(y) * frame->linesize[p],
                            planes[p] + static_cast<std::size_t>(y) * static_cast<std::size_t>(w),
                            static_cast<std::size_t>(w));
            }
        }
        frame->pts = static_cast<std::int64_t>(f);
        // With a fixed quantiser the encoder takes the quality from each frame, so setting it on
        // the codec alone is not enough.
        frame->quality = codec->global_quality;
        encode(*codec, frame.get(), out, unit_ms);
    }
    encode(*codec, nullptr, out, unit_ms);
    out.tag = movie.mpeg4_video ? 0x3253344D : 0x32564D57;  // "M4S2", "WMV2"
    take_extra(*codec, out);
    out.bit_rate = 0;
    out.bits_per_sample = 24;
    return true;
}

bool encode_movie_sound(const AsfMovie& movie, EncodedStream& out) {
    const AVRational unit_ms{1, 1000};
    const int channels = movie.audio_channels;
    CodecPtr codec = open_encoder(AV_CODEC_ID_WMAV2, "WMA2", [&](AVCodecContext& c) {
        c.sample_fmt = AV_SAMPLE_FMT_FLTP;
        c.sample_rate = static_cast<int>(movie.audio_rate);
        av_channel_layout_default(&c.ch_layout, channels);
        c.bit_rate = sound_bit_rate * channels;
        c.time_base = AVRational{1, static_cast<int>(movie.audio_rate)};
    });
    // Samples per channel in one block, chosen by the encoder on opening. It is also the step of
    // the loop below, which could not advance with 0.
    const int frame_size = codec->frame_size;
    if (frame_size <= 0) throw std::runtime_error("Filmkodierer: WMA2 ohne Blockgröße");
    FramePtr frame(av_frame_alloc());
    if (!frame) fail("WMA2", AVERROR(ENOMEM));
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->nb_samples = frame_size;
    frame->sample_rate = codec->sample_rate;
    int result = av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    if (result >= 0) result = av_frame_get_buffer(frame.get(), 0);
    if (result < 0) fail("WMA2", result);

    // Samples per channel; an incomplete last group of channel values is dropped.
    const std::size_t total = movie.audio.size() / static_cast<std::size_t>(channels);
    // The last block is filled up with silence: the encoder takes whole blocks only.
    for (std::size_t start = 0; start < total; start += static_cast<std::size_t>(frame_size)) {
        result = av_frame_make_writable(frame.get());
        if (result < 0) fail("WMA2", result);
        for (int c = 0; c < channels; ++c) {
            auto* plane = reinterpret_cast<float*>(frame->data[c]);
            for (int i = 0; i < frame_size; ++i) {
                const std::size_t at = start + static_cast<std::size_t>(i);
                // Splits the interleaved samples into one float plane per channel, scaled so that
                // 16384 becomes 0.5. In stereo, sample 5 of channel 1 is audio[11].
                plane[i] =
                    at < total
                        ? static_cast<float>(
                              movie.audio[at * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)]) /
                              32768.0f
                        : 0.0f;
            }
        }
        // Time is counted in samples, matching the time base of 1 / audio_rate.
        frame->pts = static_cast<std::int64_t>(start);
        encode(*codec, frame.get(), out, unit_ms);
    }
    encode(*codec, nullptr, out, unit_ms);
    out.tag = 0x0161;
    take_extra(*codec, out);
    // Read back from the codec rather than from the settings, since the encoder fixes its block
    // size and may adjust the rate on opening.
    out.bit_rate = static_cast<std::uint32_t>(codec->bit_rate);
    out.block_align = static_cast<std::uint32_t>(codec->block_align);
    out.bits_per_sample = 16;
    return true;
}

}  // namespace orvane::sample
