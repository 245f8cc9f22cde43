// WAVE sounds: the RIFF reader and the samples decoded (PCM and IMA ADPCM).
#include <cstddef>
#include <cstdint>
#include <exception>

#include "audio/wav_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const orvane::WavInfo info = orvane::read_wav(orvane::ByteView(data, size));
        (void)orvane::wav_to_clip(info);
    } catch (const std::exception&) {
    }
    return 0;
}
