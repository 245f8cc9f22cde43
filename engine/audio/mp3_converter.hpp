#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace orvane {

// What one MPEG-1 Layer III frame header says.
struct Mp3FrameInfo {
    std::uint32_t bit_rate = 0;  // bits per second
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::uint8_t padding = 0;
    std::uint32_t frame_length = 0;  // bytes
};

// Whether the system can turn MPEG Layer-3 into PCM; probed once per process.
bool mp3_codec_available();

// The system's MP3 codec, converting a stream of one format to interleaved 16-bit PCM:
// the Audio Compression Manager on Windows, libmpg123 elsewhere.
class Mp3Converter {
public:
    Mp3Converter();
    ~Mp3Converter();
    Mp3Converter(const Mp3Converter&) = delete;
    Mp3Converter& operator=(const Mp3Converter&) = delete;

    bool open(const Mp3FrameInfo& info);
    bool reopen();
    void close();
    bool is_open() const;
    // Appends the samples decoded from bytes; returns how many bytes were consumed
    // (all of them when nothing is open or the codec failed). final: no more input follows.
    std::uint32_t convert(const std::uint8_t* bytes, std::uint32_t count, bool final, std::vector<std::int16_t>& out);

    const Mp3FrameInfo& info() const { return info_; }

private:
    struct Codec;
    Mp3FrameInfo info_;
    std::unique_ptr<Codec> codec_;
};

}  // namespace orvane
