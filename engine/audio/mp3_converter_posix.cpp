/*
 * Decodes MP3 through libmpg123 in feed mode, where the caller pushes bytes in and pulls PCM out.
 * open sets up a handle that may deliver only the one format asked for, and codec_ is filled only
 * once that has worked, so a non-null codec_ is what "open" means. convert then feeds the input
 * and drains whatever has become decodable. Input for frames still incomplete stays inside the
 * handle between calls, so calls must follow stream order.
 */
#include <mpg123.h>

#include <algorithm>
#include <iterator>

#include "audio/mp3_converter.hpp"
#include "data/byte_view.hpp"
#include "data/log.hpp"

namespace orvane {

struct Mp3Converter::Codec {
    mpg123_handle* handle = nullptr;
    std::vector<unsigned char> output = std::vector<unsigned char>(65536);
    std::uint8_t header_b2 = 0;
    std::uint8_t header_b3 = 0;
    // Belongs to the handle, so reopen, which builds a new Codec, allows the closing header to be
    // fed again.
    bool flushed = false;
    ~Codec() {
        if (handle) mpg123_delete(handle);
    }
};

bool mp3_codec_available() {
    // A function-local static is initialised once even when several threads arrive together, so
    // the probe runs and logs a single time and later calls return the stored answer.
    static const bool available = [] {
        // Only needed by old library versions; harmless otherwise.
        const int init = mpg123_init();
        int error = MPG123_OK;
        mpg123_handle* probe = init == MPG123_OK ? mpg123_new(nullptr, &error) : nullptr;
        if (!probe) {
            log_line(LogLevel::error, "Ton: kein MP3-Decoder (mpg123: %s), MP3 bleibt stumm",
                     mpg123_plain_strerror(init != MPG123_OK ? init : error));
            return false;
        }
        mpg123_delete(probe);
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
    // Stored before anything can fail, so reopen can try the same format again after an
    // unsuccessful open. The old codec is already gone by then, and a failure leaves the converter
    // closed.
    info_ = info;
    if (info.sample_rate == 0 || !mp3_codec_available()) return false;
    auto codec = std::make_unique<Codec>();
    int error = MPG123_OK;
    codec->handle = mpg123_new(nullptr, &error);
    const int encoding = MPG123_ENC_SIGNED_16;
    const int channels = info.channels == 1 ? MPG123_MONO : MPG123_STEREO;
    if (codec->handle) {
        mpg123_param(codec->handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // Frames of another rate or channel count than the first one are not resampled.
        error = mpg123_format_none(codec->handle);
        if (error == MPG123_OK)
            error = mpg123_format(codec->handle, static_cast<long>(info.sample_rate), channels, encoding);
        if (error == MPG123_OK) error = mpg123_open_feed(codec->handle);
    }
    if (!codec->handle || error != MPG123_OK) {
        log_line(LogLevel::error, "Ton: mpg123 für MP3 %u Hz, %u Kanäle nicht startbar (%s)", info.sample_rate,
                 static_cast<unsigned>(info.channels), mpg123_plain_strerror(error));
        // Leaving here destroys the local Codec, whose destructor deletes the handle if there is
        // one.
        return false;
    }
    // The header bytes of this format, for the end of the input (see convert).
    const std::uint32_t kbits = info.bit_rate / 1000;
    constexpr std::uint32_t kbit_table[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const auto* slot = std::find(std::begin(kbit_table), std::end(kbit_table), kbits);
    // The position in the table is the header's bit rate index and goes into the upper four bits,
    // the sample rate code into the two below. 128 kbit/s is entry 9, which gives 0x90 at 44100 Hz
    // and 0x94 at 48000 Hz.
    codec->header_b2 =
        static_cast<std::uint8_t>((slot - std::begin(kbit_table)) << 4 | (info.sample_rate == 48000   ? 1
                                                                          : info.sample_rate == 32000 ? 2
                                                                                                      : 0)
                                                                             << 2);
    codec->header_b3 = info.channels == 1 ? 0xC0 : 0x00;
    codec_ = std::move(codec);
    return true;
}

std::uint32_t Mp3Converter::convert(const std::uint8_t* bytes, std::uint32_t count, bool final,
                                    std::vector<std::int16_t>& out) {
    if (!codec_) return count;
    mpg123_handle* h = codec_->handle;
    // The decoder keeps what it was fed until frames are complete, so every byte counts as consumed.
    if (count > 0 && mpg123_feed(h, bytes, count) != MPG123_OK) {
        log_line(LogLevel::error, "Ton: mpg123_feed fehlgeschlagen (%s)", mpg123_strerror(h));
        return count;
    }
    if (final && !codec_->flushed) {
        // The decoder trusts a lone first frame only once a following header confirms it; a
        // header of the same format after the end lets a one-frame sound decode too.
        codec_->flushed = true;
        // 0xFF 0xFB is the sync pattern with MPEG-1, Layer III and no checksum; the other two
        // bytes were worked out in open.
        const std::uint8_t tail[4] = {0xFF, 0xFB, codec_->header_b2, codec_->header_b3};
        mpg123_feed(h, tail, sizeof tail);
    }
    for (;;) {
        std::size_t done = 0;
        const int result = mpg123_read(h, codec_->output.data(), codec_->output.size(), &done);
        const ByteView produced(codec_->output.data(), done);
        for (std::size_t i = 0; i + 1 < done; i += 2) out.push_back(produced.read<std::int16_t>(i));
        // A new format is announced without ending the data, so reading goes on, as it does while
        // samples keep coming. The samples were appended before the result is looked at, so a last
        // portion delivered together with NEED_MORE or DONE is kept. OK with no bytes also stops,
        // or the loop could spin.
        if (result == MPG123_NEW_FORMAT || (result == MPG123_OK && done > 0)) continue;
        if (result == MPG123_NEED_MORE || result == MPG123_DONE || result == MPG123_OK) break;
        log_line(LogLevel::error, "Ton: MP3-Dekodierung fehlgeschlagen (%s)", mpg123_strerror(h));
        break;
    }
    return count;
}

}  // namespace orvane
