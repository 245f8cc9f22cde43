// windows.h first: the other headers build on its types.
#include <windows.h>

#include <mmsystem.h>

#include <mmreg.h>

#include <msacm.h>

#include <algorithm>

#include "audio/mp3_converter.hpp"
#include "data/byte_view.hpp"
#include "data/log.hpp"

namespace orvane {
namespace {

// The most input one round of convert hands to the codec; longer input is split into several
// rounds.
constexpr DWORD source_buffer_bytes = 23056;
constexpr DWORD fallback_destination_bytes = 3326976;
constexpr DWORD destination_extra_bytes = 36864;

struct AcmFormats {
    MPEGLAYER3WAVEFORMAT source{};
    WAVEFORMATEX destination{};
};

// Describes both ends of the conversion for ACM. sample_rate must not be zero, since the block
// size divides by it; open checks that before calling.
AcmFormats acm_formats(const Mp3FrameInfo& info) {
    AcmFormats f;
    f.source.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    f.source.wfx.nChannels = info.channels;
    f.source.wfx.nSamplesPerSec = info.sample_rate;
    f.source.wfx.nAvgBytesPerSec = info.bit_rate / 8;
    f.source.wfx.nBlockAlign = 1;
    f.source.wfx.wBitsPerSample = 0;
    f.source.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    f.source.wID = MPEGLAYER3_ID_MPEG;
    f.source.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
    // Length of an unpadded frame in bytes: 128000 * 144 / 44100 gives 417, the fraction cut off.
    // The padding flag above tells the codec that some frames are one byte longer.
    f.source.nBlockSize = static_cast<WORD>(info.bit_rate * 144 / info.sample_rate);
    f.source.nFramesPerBlock = 1;
    f.source.nCodecDelay = 0;
    f.destination.wFormatTag = WAVE_FORMAT_PCM;
    f.destination.nChannels = info.channels;
    f.destination.nSamplesPerSec = info.sample_rate;
    f.destination.wBitsPerSample = 16;
    f.destination.nBlockAlign = static_cast<WORD>(2 * info.channels);
    f.destination.nAvgBytesPerSec = f.destination.nBlockAlign * info.sample_rate;
    f.destination.cbSize = 0;
    return f;
}

}  // namespace

struct Mp3Converter::Codec {
    HACMSTREAM stream = nullptr;
    std::vector<BYTE> source = std::vector<BYTE>(source_buffer_bytes);
    std::vector<BYTE> destination;
    ~Codec() {
        if (stream) acmStreamClose(stream, 0);
    }
};

bool mp3_codec_available() {
    static const bool available = [] {
        Mp3FrameInfo info;
        info.bit_rate = 128000;
        info.sample_rate = 44100;
        info.channels = 2;
        AcmFormats f = acm_formats(info);
        // The query flag only asks whether a codec would accept these formats. No stream is
        // opened, so there is nothing to close afterwards.
        const MMRESULT result =
            acmStreamOpen(nullptr, nullptr, &f.source.wfx, &f.destination, nullptr, 0, 0, ACM_STREAMOPENF_QUERY);
        if (result != 0) {
            log_line(LogLevel::error, "Ton: kein ACM-Codec für MPEG Layer-3 (MMRESULT %u), MP3 bleibt stumm",
                     static_cast<unsigned>(result));
            return false;
        }
        return true;
    }();
    return available;
}

Mp3Converter::Mp3Converter() = default;
Mp3Converter::~Mp3Converter() { close(); }

bool Mp3Converter::is_open() const { return codec_ != nullptr; }

void Mp3Converter::close() { codec_.reset(); }

bool Mp3Converter::reopen() { return open(info_); }

bool Mp3Converter::open(const Mp3FrameInfo& info) {
    close();
    info_ = info;
    if (info.sample_rate == 0 || !mp3_codec_available()) return false;
    AcmFormats f = acm_formats(info);
    auto codec = std::make_unique<Codec>();
    // Without the non-realtime flag a codec may refuse the conversion because it cannot promise to
    // keep up with playback.
    const MMRESULT result = acmStreamOpen(&codec->stream, nullptr, &f.source.wfx, &f.destination, nullptr, 0, 0,
                                          ACM_STREAMOPENF_NONREALTIME);
    if (result != 0) {
        // Keeps the destructor of Codec from closing a stream that was never opened.
        codec->stream = nullptr;
        log_line(LogLevel::error, "Ton: acmStreamOpen für MP3 %u Hz, %u Kanäle fehlgeschlagen (MMRESULT %u)",
                 info.sample_rate, static_cast<unsigned>(info.channels), static_cast<unsigned>(result));
        return false;
    }
    DWORD destination = 0;
    if (acmStreamSize(codec->stream, source_buffer_bytes, &destination, ACM_STREAMSIZEF_SOURCE) != 0 ||
        destination == 0) {
        destination = fallback_destination_bytes;
    }
    // The size ACM suggests for a full source buffer, plus a reserve. Both buffers keep their size
    // for the life of the stream, as convert prepares its header with them in each round.
    codec->destination.resize(std::size_t{destination} + destination_extra_bytes);
    codec_ = std::move(codec);
    return true;
}

// May return less than count: without the end flag the codec takes whole blocks only, and the
// caller must present the rest again in front of the following bytes. On a codec error it answers
// count, so that callers do not offer the same bytes forever; samples from earlier rounds stay in
// out.
std::uint32_t Mp3Converter::convert(const std::uint8_t* bytes, std::uint32_t count, bool final,
                                    std::vector<std::int16_t>& out) {
    if (!codec_) return count;
    Codec& c = *codec_;
    std::uint32_t done = 0;
    // The cap ends the loop even if a codec goes on reporting progress without ever finishing.
    for (int round = 0; round < 100000; ++round) {
        const std::uint32_t len = std::min<std::uint32_t>(source_buffer_bytes, count - done);
        // Only the round that reaches the end of the input carries the end flag. If each round is
        // used up, 50000 final bytes go as 23056, 23056 and 3888, and just the third is last. With
        // no bytes left a final call still runs, so that the codec can give out what it holds
        // back.
        const bool last = final && len == count - done;
        if (len == 0 && !last) break;
        if (len > 0) std::copy_n(bytes + done, len, c.source.begin());

        ACMSTREAMHEADER header{};
        header.cbStruct = sizeof header;
        header.pbSrc = c.source.data();
        header.cbSrcLength = static_cast<DWORD>(c.source.size());
        header.pbDst = c.destination.data();
        header.cbDstLength = static_cast<DWORD>(c.destination.size());
        if (acmStreamPrepareHeader(c.stream, &header, 0) != 0) {
            log_line(LogLevel::error, "Ton: acmStreamPrepareHeader fehlgeschlagen");
            return count;
        }
        // Prepared with the full buffer size, then narrowed to the bytes really filled in, so that
        // stale data behind them is not converted.
        header.cbSrcLength = len;
        const MMRESULT result =
            acmStreamConvert(c.stream, &header, last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN);
        // Unpreparing wants the lengths the header was prepared with.
        header.cbSrcLength = static_cast<DWORD>(c.source.size());
        acmStreamUnprepareHeader(c.stream, &header, 0);
        if (result != 0) {
            log_line(LogLevel::error, "Ton: acmStreamConvert fehlgeschlagen (MMRESULT %u)",
                     static_cast<unsigned>(result));
            return count;
        }
        const std::size_t produced = std::min<std::size_t>(header.cbDstLengthUsed, c.destination.size());
        const ByteView pcm(c.destination.data(), produced);
        for (std::size_t i = 0; i + 1 < produced; i += 2) out.push_back(pcm.read<std::int16_t>(i));
        // Clamped so that done cannot pass count; otherwise count - done would wrap round to a
        // huge length.
        const std::uint32_t used = std::min<std::uint32_t>(len, header.cbSrcLengthUsed);
        done += used;
        // Neither input taken nor output made: the codec needs more bytes than it was given, and
        // another round would change nothing.
        if (header.cbSrcLengthUsed == 0 && produced == 0) break;
        // At the end, rounds go on as long as samples appear, even after the last byte is taken.
        if (last && used == len && produced == 0) break;
    }
    return done;
}

}  // namespace orvane
