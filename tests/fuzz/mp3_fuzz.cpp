// MP3 sounds and music: our frame search and header check, then the whole decode and the
// streaming reader.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "audio/mp3_decoder.hpp"
#include "fuzz_support.hpp"

// Gives the same bytes to the frame search, the whole-clip decoder and the file-backed stream. The
// two decoders have separate try blocks, so a std::exception from the first does not keep the
// second from running.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto length = static_cast<std::uint32_t>(size);
    const std::int32_t sync = orvane::find_mp3_sync(data, length);
    if (sync >= 0) {
        orvane::Mp3FrameInfo info;
        (void)orvane::parse_mp3_header(data + sync, length - static_cast<std::uint32_t>(sync), info);
    }
    try {
        (void)orvane::decode_mp3_clip(data, length);
    } catch (const std::exception&) {
    }
    try {
        orvane::Mp3FileStream stream(orvane::fuzz::write_scratch("music.mp3", data, size));
        std::vector<std::int16_t> out(4096 * 2);
        // At most eight blocks are read, which bounds the work for a long input; the buffer has
        // room for two samples per unit asked for.
        for (int i = 0; i < 8 && stream.read(out.data(), 4096) > 0; ++i) {
        }
        if (stream.rewind()) (void)stream.read(out.data(), 1024);
    } catch (const std::exception&) {
    }
    return 0;
}
