/*
 * Encodes numbered test pictures and optional sound with FFmpeg's encoders and writes them through
 * one of its muxers into a file held in memory. Each run of pictures gets an encoder of its own,
 * and its packets are joined in decoding order before the container is opened, because the
 * stream's header needs what the encoders put out. Then the streams are declared, with sizes and
 * rates that may differ from what was encoded, the header is written, the packets follow with
 * their times, and the trailer closes the file. A failure on the way leaves as an exception, while
 * owning pointers free the library objects.
 */
#include "sample_game/movie_muxer.hpp"

// Movies muxed by FFmpeg's own muxers, so that the player meets each container's headers as other
// tools write them, claims included.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace orvane::sample {
namespace {

// Turns a library error code into an exception that names the step in what. av_strerror fills in a
// generic text for codes it does not know, so the message has an ending either way.
[[noreturn]] void mux_fail(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    throw std::runtime_error(std::string("Filmmuxer: ") + what + ": " + text);
}

// The file, built in memory: the muxers seek back to fill in their headers.
struct MuxFile {
    std::vector<unsigned char> bytes;
    // Where the next write lands. It may lie before the end, when a muxer goes back to patch a
    // header, or past it after a seek.
    std::size_t position = 0;

    // The muxer's output callback; opaque is the MuxFile given to avio_alloc_context. A write
    // inside the file overwrites and one at the end appends. After a seek past the end, resize
    // fills the gap with zeros.
    static int write(void* opaque, std::uint8_t* data, int count) {
        auto& f = *static_cast<MuxFile*>(opaque);
        const auto n = static_cast<std::size_t>(std::max(count, 0));
        if (f.bytes.size() < f.position + n) f.bytes.resize(f.position + n);
        std::memcpy(f.bytes.data() + f.position, data, n);
        f.position += n;
        return count;
    }
    // The muxer's seek callback: gives the new position, or a negative error code that leaves the
    // old position as it was.
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto& f = *static_cast<MuxFile*>(opaque);
        // AVSEEK_FORCE is a flag that may be added to any whence, so it is masked out before the
        // comparison. AVSEEK_SIZE asks for the file's length and must not move the position.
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

// One compressed picture. The two numbers differ when pictures are held back: with one picture
// between references, packets may come as shown 0, 2, 1 while decoded counts 0, 1, 2. Both count
// through the whole movie, not within a run.
struct MuxPacket {
    std::int64_t shown = 0;    // the picture's number in the order pictures are shown
    std::int64_t decoded = 0;  // its number in the order the decoder takes them
    bool key = false;
    std::vector<unsigned char> bytes;
};

// The picture numbered n of the movie: the sample pattern's picture, tiled over a larger size, with
// the number divided by 256 in the second tile.
void fill_picture(AVFrame& frame, std::int64_t n, const std::vector<std::vector<unsigned char>>& pattern) {
    const std::size_t luma = std::size_t{sample_movie_width} * sample_movie_height;
    const std::vector<unsigned char>& low = pattern[static_cast<std::size_t>(n)];
    // The number divided by 256 is never above n, so this index is in range whenever n is. Picture
    // 300 has pattern 300 in its other tiles and pattern 1 in the second.
    const std::vector<unsigned char>& high = pattern[static_cast<std::size_t>(n >> 8)];
    for (int p = 0; p < 3; ++p) {
        // In 4:2:0 pictures the two colour planes have half the width and half the height, so
        // tiles and picture shrink alike and the tiles line up in all three planes.
        const int shift = p == 0 ? 0 : 1;
        const int tile_w = static_cast<int>(sample_movie_width) >> shift;
        const int tile_h = static_cast<int>(sample_movie_height) >> shift;
        // The pattern's planes lie one after the other without gaps: brightness, then two colour
        // planes of a quarter of its size each. The frame's rows may be padded, which is why they
        // are found by linesize instead.
        const std::size_t plane = p == 0 ? 0 : p == 1 ? luma : luma + luma / 4;
        const int w = frame.width >> shift;
        const int h = frame.height >> shift;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = frame.data[p] + static_cast<std::ptrdiff_t>(y) * frame.linesize[p];
            for (int x = 0; x < w; x += tile_w) {
                // The second tile of the top row only; the rows of tiles below repeat the low
                // pattern throughout.
                const std::vector<unsigned char>& tile = x == tile_w && y < tile_h ? high : low;
                const unsigned char* from = tile.data() + plane + static_cast<std::size_t>(y % tile_h) * tile_w;
                // The last tile of a row is cut off at the picture's edge when the width is no
                // multiple of the tile's.
                std::memcpy(row + x, from, static_cast<std::size_t>(std::min(tile_w, w - x)));
            }
        }
    }
}

// Compresses the pictures of one run, numbered from first, in decoding order: the first
// `encoded` of them, their packets repeated for the rest.
std::vector<MuxPacket> encode_run(const MuxedMovie& movie, const MuxedMovie::Run& run, std::int64_t first,
                                  const std::vector<std::vector<unsigned char>>& pattern,
                                  std::vector<unsigned char>& extra) {
    // A run's encoder starts afresh, so its first picture is a key picture and the size may change
    // from run to run. first is the number of pictures in the runs before, and pattern must reach
    // up to the last picture encoded here.
    const bool h264 = movie.codec == "h264";
    const char* name = h264 ? "H.264" : "MPEG-4";
    const AVCodec* codec = h264 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) throw std::runtime_error(std::string("Filmmuxer: ") + name + " fehlt");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) mux_fail(name, AVERROR(ENOMEM));
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> owner(
        c, [](AVCodecContext* p) { avcodec_free_context(&p); });
    // A flat run needs one compressed picture whatever its count. Otherwise encoded is held to
    // count, so that the result is not longer than the run.
    const std::uint32_t encoded = run.flat ? 1 : run.encoded != 0 ? std::min(run.encoded, run.count) : run.count;
    c->width = static_cast<int>(run.width);
    c->height = static_cast<int>(run.height);
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, so the picture's index within the run serves as its pts, and the
    // packets' pts can be added to first without conversion.
    c->time_base = AVRational{static_cast<int>(movie.frame_ms), 1000};
    c->framerate = AVRational{1000, static_cast<int>(movie.frame_ms)};
    // With key_every 0 the interval is one longer than the run, so no second key picture falls due
    // within it.
    c->gop_size = movie.key_every != 0 ? static_cast<int>(movie.key_every) : static_cast<int>(run.count) + 1;
    c->keyint_min = c->gop_size;
    c->max_b_frames = static_cast<int>(movie.b_frames);
    c->thread_count = 1;
    // Each key interval stands on its own, so that repeated packets decode as the first ones did.
    c->flags |= AV_CODEC_FLAG_CLOSED_GOP | AV_CODEC_FLAG_BITEXACT;
    AVDictionary* options = nullptr;
    if (h264) {
        // The parameter sets in the stream's header, as Matroska keeps them.
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_dict_set(&options, "preset", "superfast", 0);
        // Without this x264 would put in key pictures of its own where the content changes
        // sharply, and they would no longer be key_every apart.
        av_dict_set(&options, "x264-params", "scenecut=0", 0);
    } else {
        // A closed key interval without the encoder's own choice of further key pictures.
        av_dict_set(&options, "sc_threshold", "1000000000", 0);
        // A fixed quantiser in place of a bit rate: 3 for pictures up to the sample's size, 6 for
        // larger ones and 31, the coarsest of MPEG-4, for flat ones. FF_QP2LAMBDA converts it to
        // the unit global_quality is kept in.
        const bool small = run.width * run.height <= sample_movie_width * sample_movie_height;
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * (run.flat ? 31 : small ? 3 : 6);
    }
    int result = avcodec_open2(c, codec, &options);
    // avcodec_open2 leaves options it did not use in the dictionary, so it is freed before the
    // result is looked at; mux_fail does not return.
    av_dict_free(&options);
    if (result < 0) mux_fail(name, result);
    // The movie has one picture stream with one header, so the first run that yields codec data
    // sets it and later runs leave it alone.
    if (c->extradata && c->extradata_size > 0 && extra.empty()) {
        extra.assign(c->extradata, c->extradata + c->extradata_size);
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Both are given owners before the check for null, so that when one allocation fails the other
    // is still freed.
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame_owner(frame, [](AVFrame* p) { av_frame_free(&p); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet_owner(packet, [](AVPacket* p) { av_packet_free(&p); });
    if (!frame || !packet) mux_fail(name, AVERROR(ENOMEM));
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = c->width;
    frame->height = c->height;
    result = av_frame_get_buffer(frame, 0);
    if (result < 0) mux_fail(name, result);

    std::vector<MuxPacket> out;
    // Takes every packet that is ready. The encoder may have none yet or several at once, and any
    // result but 0 ends the loop; pictures lost that way show up in the count after the last
    // drain.
    const auto drain = [&] {
        while (avcodec_receive_packet(c, packet) == 0) {
            // The packet's pts gives back the index set when the picture was sent, while the
            // number of packets so far gives its place in decoding order. The bytes are copied,
            // since the packet is reused.
            out.push_back({first + packet->pts, first + static_cast<std::int64_t>(out.size()),
                           (packet->flags & AV_PKT_FLAG_KEY) != 0,
                           std::vector<unsigned char>(packet->data, packet->data + packet->size)});
            av_packet_unref(packet);
        }
    };
    for (std::uint32_t i = 0; i < encoded; ++i) {
        // The encoder may still hold the last picture's buffer, above all when it delays pictures.
        // This gives the frame a buffer of its own in that case; without it, drawing the next
        // picture would change one not yet compressed.
        result = av_frame_make_writable(frame);
        if (result < 0) mux_fail(name, result);
        if (run.flat) {
            for (int p = 0; p < 3; ++p) {
                const int rows = p == 0 ? frame->height : frame->height / 2;
                // 128 in both colour planes means no colour, so brightness 96 alone makes the
                // grey. Whole rows are filled, their padding included.
                std::memset(frame->data[p], p == 0 ? 96 : 128, static_cast<std::size_t>(frame->linesize[p]) * rows);
            }
        } else {
            fill_picture(*frame, first + i, pattern);
        }
        frame->pts = i;
        // The frame is used again and again, so the type is cleared to leave the choice of key and
        // other pictures to the encoder.
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        if ((result = avcodec_send_frame(c, frame)) < 0) mux_fail(name, result);
        drain();
    }
    // A null frame ends the input and makes the encoder give out the pictures it held back; it
    // takes no more pictures afterwards.
    if ((result = avcodec_send_frame(c, nullptr)) < 0) mux_fail(name, result);
    drain();
    // The repeats below pick packets by i % encoded, which holds only if exactly that many came
    // out.
    if (out.size() != encoded) throw std::runtime_error("Filmmuxer: Bilder fehlen");
    for (std::uint32_t i = encoded; i < run.count; ++i) {
        const MuxPacket& from = out[i % encoded];
        // The start of the repetition that i falls in. With 50 encoded, i = 70 copies packet 20
        // and moves its shown number on by 50, so the order within the interval is kept, held back
        // pictures included. For a flat run it is i itself.
        const std::int64_t round = i / encoded * encoded;
        // The braces build a complete copy before push_back may move the vector, so from is not
        // read after it has become invalid.
        out.push_back({from.shown + round, first + i, from.key, from.bytes});
    }
    for (MuxPacket& p : out) {
        if (p.bytes.size() < run.padded_bytes) p.bytes.resize(run.padded_bytes, 0);
    }
    return out;
}

// The sound compressed as MPEG audio layer II: each frame's time in ms and its bytes.
struct SoundFrame {
    std::int64_t ms = 0;
    // Whole milliseconds, rounded down: 1,152 samples at 44,100 Hz last 26.
    std::int64_t length_ms = 0;
    std::vector<unsigned char> bytes;
};

// Needs a rate and a channel count above 0, which the caller checks: both are used as divisors.
// The samples go in frame by frame, with a last flush for what the encoder still holds.
std::vector<SoundFrame> encode_mp2(const MuxedMovie& movie, std::vector<unsigned char>& extra) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!codec) throw std::runtime_error("Filmmuxer: MP2 fehlt");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) mux_fail("MP2", AVERROR(ENOMEM));
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> owner(
        c, [](AVCodecContext* p) { avcodec_free_context(&p); });
    c->sample_rate = static_cast<int>(movie.audio_rate);
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&c->ch_layout, movie.audio_channels);
    c->bit_rate = 64000 * movie.audio_channels;
    // One tick is one sample, so pts and durations are sample counts and become milliseconds by
    // 1000 / sample_rate.
    c->time_base = AVRational{1, static_cast<int>(movie.audio_rate)};
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    int result = avcodec_open2(c, codec, nullptr);
    if (result < 0) mux_fail("MP2", result);
    if (c->extradata && c->extradata_size > 0) extra.assign(c->extradata, c->extradata + c->extradata_size);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame_owner(frame, [](AVFrame* p) { av_frame_free(&p); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet_owner(packet, [](AVPacket* p) { av_packet_free(&p); });
    if (!frame || !packet) mux_fail("MP2", AVERROR(ENOMEM));
    frame->format = AV_SAMPLE_FMT_S16;
    // frame_size is set by avcodec_open2, so the frame can be laid out only after the encoder is
    // open.
    frame->nb_samples = c->frame_size;
    frame->sample_rate = c->sample_rate;
    if ((result = av_channel_layout_copy(&frame->ch_layout, &c->ch_layout)) < 0) mux_fail("MP2", result);
    if ((result = av_frame_get_buffer(frame, 0)) < 0) mux_fail("MP2", result);
    std::vector<SoundFrame> out;
    const auto drain = [&] {
        while (avcodec_receive_packet(c, packet) == 0) {
            // Each time is worked out from the frame's own sample position and not by adding up
            // rounded lengths, so the rounding does not build up over a long movie.
            out.push_back({movie.audio_at_ms + packet->pts * 1000 / c->sample_rate,
                           packet->duration * 1000 / c->sample_rate,
                           std::vector<unsigned char>(packet->data, packet->data + packet->size)});
            av_packet_unref(packet);
        }
    };
    const std::size_t channels = movie.audio_channels;
    const std::size_t frames = movie.audio.size() / channels;
    for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(c->frame_size)) {
        if ((result = av_frame_make_writable(frame)) < 0) mux_fail("MP2", result);
        auto* samples = reinterpret_cast<std::int16_t*>(frame->data[0]);
        for (std::size_t i = 0; i < static_cast<std::size_t>(c->frame_size) * channels; ++i) {
            // The encoder gets full frames, so the last one is filled up with silence: 3,000
            // samples a channel make three frames, the third with 696 samples and 456 zeros.
            samples[i] = at * channels + i < movie.audio.size() ? movie.audio[at * channels + i] : 0;
        }
        frame->pts = static_cast<std::int64_t>(at);
        if ((result = avcodec_send_frame(c, frame)) < 0) mux_fail("MP2", result);
        drain();
    }
    if ((result = avcodec_send_frame(c, nullptr)) < 0) mux_fail("MP2", result);
    drain();
    return out;
}

}  // namespace

std::vector<unsigned char> write_muxed_movie(const MuxedMovie& movie) {
    // The log level belongs to the whole process, so it is set once, at the first call. Errors
    // still reach the caller through mux_fail.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    if (movie.runs.empty()) throw std::runtime_error("Filmmuxer: keine Bilder");
    std::uint32_t total = 0;
    for (const MuxedMovie::Run& run : movie.runs) total += run.count;
    SampleMovie pattern = movie.pattern;
    // One pattern picture for each picture of all runs together, since fill_picture looks them up
    // by the movie's own numbering. The pattern's sound is not used here.
    pattern.frames = total;
    pattern.sound = false;
    const std::vector<std::vector<unsigned char>> pictures = sample_movie_asf(pattern).frames;
    std::vector<MuxPacket> video;
    std::vector<unsigned char> extra;
    for (const MuxedMovie::Run& run : movie.runs) {
        std::vector<MuxPacket> more = encode_run(movie, run, static_cast<std::int64_t>(video.size()), pictures, extra);
        for (MuxPacket& p : more) video.push_back(std::move(p));
    }

    // Declared before the format's owner and so destroyed after it: the output context keeps this
    // object's address.
    MuxFile file;
    AVFormatContext* format = nullptr;
    int result = avformat_alloc_output_context2(&format, nullptr, movie.container.c_str(), nullptr);
    if (result < 0) mux_fail("Format", result);
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format_owner(format, [](AVFormatContext* f) {
        if (f->pb) {
            // The library may have replaced the buffer it was given, so the one now in pb is
            // freed. avformat_free_context does not free a pb supplied by the caller, so that
            // comes first.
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
        // Until a context exists the buffer still belongs to this function; afterwards the deleter
        // above frees it through pb.
        av_free(buffer);
        mux_fail("Ausgabe", AVERROR(ENOMEM));
    }
    format->flags |= AVFMT_FLAG_BITEXACT;
    // By time means strictly by time: a stream that starts a minute after the other waits for it,
    // rather than being written out after ten seconds, beside pictures a minute earlier.
    if (movie.by_time) format->max_interleave_delta = 0;

    const std::uint64_t claimed_ms = movie.claimed_frame_ms != 0 ? movie.claimed_frame_ms : movie.frame_ms;
    AVStream* pictures_stream = avformat_new_stream(format, nullptr);
    if (!pictures_stream) mux_fail("Bildstrom", AVERROR(ENOMEM));
    // AVI states the frame rate by its time base; Matroska counts in milliseconds whatever it is given.
    pictures_stream->time_base = AVRational{static_cast<int>(claimed_ms), 1000};
    pictures_stream->avg_frame_rate = AVRational{1000, static_cast<int>(claimed_ms)};
    AVCodecParameters* v = pictures_stream->codecpar;
    v->codec_type = AVMEDIA_TYPE_VIDEO;
    v->codec_id = movie.codec == "h264" ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4;
    v->width = static_cast<int>(movie.claimed_width != 0 ? movie.claimed_width : movie.runs[0].width);
    v->height = static_cast<int>(movie.claimed_height != 0 ? movie.claimed_height : movie.runs[0].height);
    v->format = AV_PIX_FMT_YUV420P;
    if (!extra.empty()) {
        // The codec parameters own this memory and free it with the format, so it must come from
        // FFmpeg's allocator. The zeroed padding is there because its bit readers may read past
        // the end.
        v->extradata = static_cast<std::uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!v->extradata) mux_fail("Bildstrom", AVERROR(ENOMEM));
        std::memcpy(v->extradata, extra.data(), extra.size());
        v->extradata_size = static_cast<int>(extra.size());
    }
    AVStream* sound_stream = nullptr;
    const bool mp2 = movie.audio_codec == "mp2";
    std::vector<unsigned char> sound_extra;
    const std::vector<SoundFrame> sound_frames = mp2 && movie.audio_rate != 0 && movie.audio_channels != 0
                                                     ? encode_mp2(movie, sound_extra)
                                                     : std::vector<SoundFrame>{};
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
        if (mp2) {
            a->codec_id = AV_CODEC_ID_MP2;
            a->frame_size = 1152;
            a->bit_rate = 64000 * movie.audio_channels;
        } else {
            a->block_align = 2 * movie.audio_channels;
            // block_align is the bytes of one sample in all channels. At 22,050 Hz in stereo that
            // is 4, and the rate 22,050 x 4 x 8 = 705,600 bits a second.
            a->bit_rate = std::int64_t{movie.audio_rate} * a->block_align * 8;
        }
    }
    if (movie.attachment_bytes > 0) {
        // extradata_size is an int; half its range also leaves room for the padding added below.
        if (movie.attachment_bytes > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2)) {
            throw std::runtime_error("Filmmuxer: Anhang zu groß");
        }
        AVStream* attached = avformat_new_stream(format, nullptr);
        if (!attached) mux_fail("Anhang", AVERROR(ENOMEM));
        AVCodecParameters* a = attached->codecpar;
        a->codec_type = AVMEDIA_TYPE_ATTACHMENT;
        a->codec_id = AV_CODEC_ID_BIN_DATA;
        a->extradata = static_cast<std::uint8_t*>(av_mallocz(movie.attachment_bytes + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!a->extradata) mux_fail("Anhang", AVERROR(ENOMEM));
        // Bytes that do not compress, as a picture's or a font's.
        std::uint32_t state = 1;
        for (std::size_t i = 0; i < movie.attachment_bytes; ++i) {
            // The unsigned product wraps round, as meant, and the fixed start gives the same bytes
            // in every file. The top eight bits are taken because the low ones of such a generator
            // repeat after a short period.
            state = state * 1664525u + 1013904223u;
            a->extradata[i] = static_cast<std::uint8_t>(state >> 24);
        }
        a->extradata_size = static_cast<int>(movie.attachment_bytes);
        av_dict_set(&attached->metadata, "filename", "cover.bin", 0);
        av_dict_set(&attached->metadata, "mimetype", "application/octet-stream", 0);
    }
    // The muxer may replace the time bases asked for above, so packet times can be converted only
    // after this call, by what the streams then hold.
    if ((result = avformat_write_header(format, nullptr)) < 0) mux_fail("Kopf", result);

    AVPacket* packet = av_packet_alloc();
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet_owner(packet, [](AVPacket* p) { av_packet_free(&p); });
    if (!packet) mux_fail("Paket", AVERROR(ENOMEM));
    const bool own_times = !movie.picture_ms.empty();
    if (own_times && movie.picture_ms.size() != video.size()) throw std::runtime_error("Filmmuxer: Bildzeiten");
    // Each picture's stated time, and the decoding times: rising, never past a picture's own, the
    // earliest time still to be shown less a millisecond for each picture that may be held back,
    // and one more.
    std::vector<std::int64_t> stated(video.size());
    std::vector<std::int64_t> decoding(video.size());
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    // Runs from the last packet to the first, so that earliest is the least time among this packet
    // and all that follow. With b_frames 1 and stated times 0, 80, 40 in decoding order it gives
    // -2, 38, 38; send then raises the last to 39, still before its own 40.
    for (std::size_t f = video.size(); f-- > 0;) {
        const auto shown = static_cast<std::size_t>(video[f].shown);
        stated[f] = own_times ? movie.picture_ms.at(shown) : static_cast<std::int64_t>(shown * movie.frame_ms);
        earliest = std::min(earliest, stated[f]);
        decoding[f] = earliest - static_cast<std::int64_t>(movie.b_frames) - 1;
    }
    // Pictures held back start decoding before 0, as encoders have it; the muxer moves every stream
    // on by as much.
    std::int64_t last_picture_dts = movie.b_frames > 0 ? std::numeric_limits<std::int64_t>::min() / 4 : -1;
    // Writes one packet with times given in milliseconds. decoded_ms counts for pictures only, so
    // the sound passes 0. Pictures must come in decoding order, since last_picture_dts carries
    // over from one call to the next.
    const auto send = [&](const AVStream* stream, std::int64_t ms, std::int64_t length_ms, bool key,
                          const unsigned char* data, std::size_t size, std::int64_t decoded_ms) {
        if ((result = av_new_packet(packet, static_cast<int>(size))) < 0) mux_fail("Paket", result);
        std::memcpy(packet->data, data, size);
        packet->stream_index = stream->index;
        // Converts to the stream's ticks, rounded to the nearest: with 40 ms to the tick, 80 ms
        // becomes 2.
        packet->pts = packet->dts = av_rescale_q(ms, AVRational{1, 1000}, stream->time_base);
        packet->duration = av_rescale_q(length_ms, AVRational{1, 1000}, stream->time_base);
        if (key) packet->flags |= AV_PKT_FLAG_KEY;
        if (stream == pictures_stream) {
            // The decoding times keep rising as the muxers require, and never pass the picture's own
            // time. ASF keeps only one time, the decoding time.
            packet->dts =
                movie.container == "asf"
                    ? packet->pts
                    : std::max(last_picture_dts + 1,
                               std::min(packet->pts, av_rescale_q(decoded_ms, AVRational{1, 1000}, stream->time_base)));
            last_picture_dts = packet->dts;
        }
        // ASF sends its payloads in the order of their times, whatever they are.
        const bool in_order = (own_times && !movie.by_time) || movie.pictures_first;
        // av_write_frame writes at once, in the order of the calls, while
        // av_interleaved_write_frame holds packets back and sorts them by decoding time across the
        // streams.
        result = in_order && movie.container != "asf" ? av_write_frame(format, packet)
                                                      : av_interleaved_write_frame(format, packet);
        if (result < 0) mux_fail("Schreiben", result);
        // av_write_frame leaves the data with the caller, so it is released here. The interleaving
        // call has already taken it and left the packet blank, for which this does nothing.
        av_packet_unref(packet);
    };
    // The values in one picture's time, all channels counted. The division comes before the
    // channels are multiplied in, so a piece holds whole groups of channels: 22,050 Hz at 40 ms in
    // stereo gives 882 x 2 = 1,764.
    const std::size_t piece = std::size_t{movie.audio_rate} * movie.frame_ms / 1000 * movie.audio_channels;
    std::size_t next_sample = 0;
    if (movie.pictures_first) {
        for (std::size_t f = 0; f < video.size(); ++f) {
            send(pictures_stream, stated[f], static_cast<std::int64_t>(claimed_ms), video[f].key, video[f].bytes.data(),
                 video[f].bytes.size(), decoding[f]);
        }
    }
    const std::size_t pictures_left = movie.pictures_first ? 0 : video.size();
    std::size_t next_frame = 0;
    const auto sound_left = [&] {
        return sound_stream && (mp2 ? next_frame < sound_frames.size() : next_sample < movie.audio.size());
    };
    // Goes on until pictures and sound are both used up, so f also counts places past the last
    // picture. At each place the sound goes before the picture.
    for (std::size_t f = 0; f < pictures_left || sound_left(); ++f) {
        const auto ms = static_cast<std::int64_t>(f * movie.frame_ms);
        // Compressed sound: every frame that starts before the next piece's time.
        while (sound_stream && mp2 && next_frame < sound_frames.size() &&
               sound_frames[next_frame].ms < ms + movie.audio_at_ms + static_cast<std::int64_t>(movie.frame_ms)) {
            const SoundFrame& s = sound_frames[next_frame++];
            send(sound_stream, s.ms, s.length_ms, true, s.bytes.data(), s.bytes.size(), 0);
        }
        if (sound_stream && !mp2 && next_sample < movie.audio.size()) {
            const std::size_t n = std::min(piece, movie.audio.size() - next_sample);
            std::vector<unsigned char> bytes;
            for (std::size_t i = 0; i < n; ++i) {
                // Made unsigned, so that the low byte and then the high byte come out the same on
                // any machine: -2 becomes FE FF, the little-endian order of PCM_S16LE.
                const auto s = static_cast<std::uint16_t>(movie.audio[next_sample + i]);
                bytes.push_back(static_cast<unsigned char>(s));
                bytes.push_back(static_cast<unsigned char>(s >> 8));
            }
            next_sample += n;
            send(sound_stream, ms + movie.audio_at_ms, movie.frame_ms, true, bytes.data(), bytes.size(), 0);
        }
        if (f < pictures_left) {
            send(pictures_stream, stated[f], static_cast<std::int64_t>(claimed_ms), video[f].key, video[f].bytes.data(),
                 video[f].bytes.size(), decoding[f]);
        }
    }
    // Writes out the packets still held for interleaving and lets the muxer go back to complete
    // its headers. The flush then passes the last buffered bytes to MuxFile; bytes copied before
    // it could lack the end of the file.
    if ((result = av_write_trailer(format)) < 0) mux_fail("Abschluss", result);
    avio_flush(format->pb);
    return file.bytes;
}

}  // namespace orvane::sample
