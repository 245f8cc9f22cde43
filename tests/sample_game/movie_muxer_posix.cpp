#include "sample_game/movie_muxer.hpp"

// Movies muxed by FFmpeg's own muxers, so that the player meets each container's headers as other
// tools write them, claims included.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace orvane::sample {
namespace {

[[noreturn]] void mux_fail(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    throw std::runtime_error(std::string("Filmmuxer: ") + what + ": " + text);
}

// The file, built in memory: the muxers seek back to fill in their headers.
struct MuxFile {
    std::vector<unsigned char> bytes;
    std::size_t position = 0;

    static int write(void* opaque, std::uint8_t* data, int count) {
        auto& f = *static_cast<MuxFile*>(opaque);
        const auto n = static_cast<std::size_t>(std::max(count, 0));
        if (f.bytes.size() < f.position + n) f.bytes.resize(f.position + n);
        std::memcpy(f.bytes.data() + f.position, data, n);
        f.position += n;
        return count;
    }
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto& f = *static_cast<MuxFile*>(opaque);
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE:
                return static_cast<std::int64_t>(f.bytes.size());
            case SEEK_SET:
                break;
            case SEEK_CUR:
                offset += static_cast<std::int64_t>(f.position);
                break;
            case SEEK_END:
                offset += static_cast<std::int64_t>(f.bytes.size());
                break;
            default:
                return AVERROR(EINVAL);
        }
        if (offset < 0) return AVERROR(EINVAL);
        f.position = static_cast<std::size_t>(offset);
        return offset;
    }
};

struct MuxPacket {
    std::int64_t index = 0;  // the picture's number
    bool key = false;
    std::vector<unsigned char> bytes;
};

// Compresses pictures of one size; flat ones once, repeated count times.
std::vector<MuxPacket> encode_run(const MuxedMovie::Run& run, std::int64_t first,
                                  const std::vector<std::vector<unsigned char>>& pattern) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) throw std::runtime_error("Filmmuxer: MPEG-4 fehlt");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) mux_fail("MPEG-4", AVERROR(ENOMEM));
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> owner(
        c, [](AVCodecContext* p) { avcodec_free_context(&p); });
    const bool flat = run.width != sample_movie_width || run.height != sample_movie_height;
    c->width = static_cast<int>(run.width);
    c->height = static_cast<int>(run.height);
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, 25};
    c->gop_size = 25;
    c->max_b_frames = 0;
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
    c->global_quality = FF_QP2LAMBDA * (flat ? 31 : 3);
    int result = avcodec_open2(c, codec, nullptr);
    if (result < 0) mux_fail("MPEG-4", result);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame_owner(frame, [](AVFrame* p) { av_frame_free(&p); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet_owner(packet, [](AVPacket* p) { av_packet_free(&p); });
    if (!frame || !packet) mux_fail("MPEG-4", AVERROR(ENOMEM));
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = c->width;
    frame->height = c->height;
    result = av_frame_get_buffer(frame, 0);
    if (result < 0) mux_fail("MPEG-4", result);

    std::vector<MuxPacket> out;
    const auto drain = [&] {
        while (avcodec_receive_packet(c, packet) == 0) {
            out.push_back({first + static_cast<std::int64_t>(out.size()), (packet->flags & AV_PKT_FLAG_KEY) != 0,
                           std::vector<unsigned char>(packet->data, packet->data + packet->size)});
            av_packet_unref(packet);
        }
    };
    const std::uint32_t encoded = flat ? 1 : run.count;
    for (std::uint32_t i = 0; i < encoded; ++i) {
        result = av_frame_make_writable(frame);
        if (result < 0) mux_fail("MPEG-4", result);
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? c->width : c->width / 2;
            const int h = p == 0 ? c->height : c->height / 2;
            for (int y = 0; y < h; ++y) {
                std::uint8_t* row = frame->data[p] + static_cast<std::ptrdiff_t>(y) * frame->linesize[p];
                if (flat) {
                    std::memset(row, p == 0 ? 96 : 128, static_cast<std::size_t>(w));
                    continue;
                }
                const std::vector<unsigned char>& picture = pattern[static_cast<std::size_t>(first) + i];
                const std::size_t luma = std::size_t{sample_movie_width} * sample_movie_height;
                const std::size_t plane = p == 0 ? 0 : p == 1 ? luma : luma + luma / 4;
                std::memcpy(row, picture.data() + plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(w),
                            static_cast<std::size_t>(w));
            }
        }
        frame->pts = i;
        if ((result = avcodec_send_frame(c, frame)) < 0) mux_fail("MPEG-4", result);
        drain();
    }
    if ((result = avcodec_send_frame(c, nullptr)) < 0) mux_fail("MPEG-4", result);
    drain();
    if (out.empty()) throw std::runtime_error("Filmmuxer: kein Bild");
    while (out.size() < run.count) out.push_back({first + static_cast<std::int64_t>(out.size()), true, out[0].bytes});
    for (MuxPacket& p : out) {
        if (p.bytes.size() < run.padded_bytes) p.bytes.resize(run.padded_bytes, 0);
    }
    return out;
}

}  // namespace

std::vector<unsigned char> write_muxed_movie(const MuxedMovie& movie) {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    if (movie.runs.empty()) throw std::runtime_error("Filmmuxer: keine Bilder");
    std::uint32_t total = 0;
    for (const MuxedMovie::Run& run : movie.runs) total += run.count;
    SampleMovie pattern = movie.pattern;
    pattern.frames = total;
    pattern.sound = false;
    const std::vector<std::vector<unsigned char>> pictures = sample_movie_asf(pattern).frames;
    std::vector<MuxPacket> video;
    for (const MuxedMovie::Run& run : movie.runs) {
        std::vector<MuxPacket> more = encode_run(run, static_cast<std::int64_t>(video.size()), pictures);
        for (MuxPacket& p : more) video.push_back(std::move(p));
    }

    MuxFile file;
    AVFormatContext* format = nullptr;
    int result = avformat_alloc_output_context2(&format, nullptr, movie.container.c_str(), nullptr);
    if (result < 0) mux_fail("Format", result);
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format_owner(format, [](AVFormatContext* f) {
        if (f->pb) {
            av_freep(&f->pb->buffer);
            avio_context_free(&f->pb);
        }
        avformat_free_context(f);
    });
    constexpr int buffer_size = 65536;
    auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_size));
    format->pb =
        buffer ? avio_alloc_context(buffer, buffer_size, 1, &file, nullptr, MuxFile::write, MuxFile::seek) : nullptr;
    if (!format->pb) {
        av_free(buffer);
        mux_fail("Ausgabe", AVERROR(ENOMEM));
    }
    format->flags |= AVFMT_FLAG_BITEXACT;

    const std::uint64_t claimed_ms = movie.claimed_frame_ms != 0 ? movie.claimed_frame_ms : movie.frame_ms;
    AVStream* pictures_stream = avformat_new_stream(format, nullptr);
    if (!pictures_stream) mux_fail("Bildstrom", AVERROR(ENOMEM));
    // AVI states the frame rate by its time base; Matroska counts in milliseconds whatever it is given.
    pictures_stream->time_base = AVRational{static_cast<int>(claimed_ms), 1000};
    pictures_stream->avg_frame_rate = AVRational{1000, static_cast<int>(claimed_ms)};
    AVCodecParameters* v = pictures_stream->codecpar;
    v->codec_type = AVMEDIA_TYPE_VIDEO;
    v->codec_id = AV_CODEC_ID_MPEG4;
    v->width = static_cast<int>(movie.claimed_width != 0 ? movie.claimed_width : movie.runs[0].width);
    v->height = static_cast<int>(movie.claimed_height != 0 ? movie.claimed_height : movie.runs[0].height);
    v->format = AV_PIX_FMT_YUV420P;
    AVStream* sound_stream = nullptr;
    if (movie.audio_rate != 0 && movie.audio_channels != 0) {
        sound_stream = avformat_new_stream(format, nullptr);
        if (!sound_stream) mux_fail("Tonstrom", AVERROR(ENOMEM));
        sound_stream->time_base = AVRational{1, 1000};
        AVCodecParameters* a = sound_stream->codecpar;
        a->codec_type = AVMEDIA_TYPE_AUDIO;
        a->codec_id = AV_CODEC_ID_PCM_S16LE;
        a->sample_rate = static_cast<int>(movie.audio_rate);
        av_channel_layout_default(&a->ch_layout, movie.audio_channels);
        a->bits_per_coded_sample = 16;
        a->block_align = 2 * movie.audio_channels;
        a->bit_rate = std::int64_t{movie.audio_rate} * a->block_align * 8;
    }
    if ((result = avformat_write_header(format, nullptr)) < 0) mux_fail("Kopf", result);

    AVPacket* packet = av_packet_alloc();
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet_owner(packet, [](AVPacket* p) { av_packet_free(&p); });
    if (!packet) mux_fail("Paket", AVERROR(ENOMEM));
    const bool own_times = !movie.picture_ms.empty();
    if (own_times && movie.picture_ms.size() != video.size()) throw std::runtime_error("Filmmuxer: Bildzeiten");
    std::int64_t last_picture_dts = -1;
    const auto send = [&](const AVStream* stream, std::int64_t ms, std::int64_t length_ms, bool key,
                          const unsigned char* data, std::size_t size, std::int64_t stated_ms) {
        if ((result = av_new_packet(packet, static_cast<int>(size))) < 0) mux_fail("Paket", result);
        std::memcpy(packet->data, data, size);
        packet->stream_index = stream->index;
        packet->pts = packet->dts = av_rescale_q(ms, AVRational{1, 1000}, stream->time_base);
        packet->duration = av_rescale_q(length_ms, AVRational{1, 1000}, stream->time_base);
        if (key) packet->flags |= AV_PKT_FLAG_KEY;
        if (own_times && stream == pictures_stream) {
            // The stated time as the picture's time; the decoding times keep rising as the muxers
            // require, and never pass it. ASF keeps only one time, the decoding time.
            packet->pts = av_rescale_q(stated_ms, AVRational{1, 1000}, stream->time_base);
            packet->dts = movie.container == "asf" ? packet->pts
                                                   : std::max(last_picture_dts + 1, std::min(packet->pts, packet->dts));
            last_picture_dts = packet->dts;
        }
        // ASF sends its payloads in the order of their times, whatever they are.
        result = own_times && movie.container != "asf" ? av_write_frame(format, packet)
                                                       : av_interleaved_write_frame(format, packet);
        if (result < 0) mux_fail("Schreiben", result);
        av_packet_unref(packet);
    };
    const std::size_t piece = std::size_t{movie.audio_rate} * movie.frame_ms / 1000 * movie.audio_channels;
    std::size_t next_sample = 0;
    for (std::size_t f = 0; f < video.size() || (sound_stream && next_sample < movie.audio.size()); ++f) {
        const auto ms = static_cast<std::int64_t>(f * movie.frame_ms);
        if (sound_stream && next_sample < movie.audio.size()) {
            const std::size_t n = std::min(piece, movie.audio.size() - next_sample);
            std::vector<unsigned char> bytes;
            for (std::size_t i = 0; i < n; ++i) {
                const auto s = static_cast<std::uint16_t>(movie.audio[next_sample + i]);
                bytes.push_back(static_cast<unsigned char>(s));
                bytes.push_back(static_cast<unsigned char>(s >> 8));
            }
            next_sample += n;
            send(sound_stream, ms, movie.frame_ms, true, bytes.data(), bytes.size(), 0);
        }
        if (f < video.size()) {
            send(pictures_stream, ms, static_cast<std::int64_t>(claimed_ms), video[f].key, video[f].bytes.data(),
                 video[f].bytes.size(), own_times ? movie.picture_ms[f] : 0);
        }
    }
    if ((result = av_write_trailer(format)) < 0) mux_fail("Abschluss", result);
    avio_flush(format->pb);
    return file.bytes;
}

}  // namespace orvane::sample
