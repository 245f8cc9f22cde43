/*
 * Finds MPEG-1 Layer III frames in raw bytes and turns them into PCM, either as a whole clip in
 * memory or piece by piece from a file. Both ways look for a confirmed first frame and open an
 * Mp3Converter with its format. In the stream, file bytes collect in input_, refill converts them
 * into samples_, and read copies from there, calling refill when no whole frame is left. Once
 * ended_ is set, only rewind gets new sound out of the stream.
 */
#include "audio/mp3_decoder.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "data/byte_view.hpp"
#include "data/log.hpp"
#include "data/shown_name.hpp"

namespace orvane {
namespace {

// The zeros mark index values that parse_mp3_header rejects: 0 and 15 here, 3 in the sample rates.
constexpr std::uint32_t layer3_kbits[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr std::uint32_t sample_rates[4] = {44100, 48000, 32000, 0};
constexpr std::uint32_t stream_read_bytes = 32768;
constexpr std::size_t stream_input_limit = 131071;

}  // namespace

bool parse_mp3_header(const std::uint8_t* bytes, std::uint32_t length, Mp3FrameInfo& out) {
    if (bytes == nullptr || length < 4) return false;
    const ByteView header(bytes, 4);
    const std::uint8_t b0 = header.read<std::uint8_t>(0);
    const std::uint8_t b1 = header.read<std::uint8_t>(1);
    const std::uint8_t b2 = header.read<std::uint8_t>(2);
    const std::uint8_t b3 = header.read<std::uint8_t>(3);
    // Wants the eleven sync bits, version bits for MPEG-1 and layer bits for Layer III. The
    // checksum bit is not looked at, so 0xFA and 0xFB both pass.
    if (b0 != 0xFF || b1 <= 0xDF || (b1 & 0x18) != 0x18 || (b1 & 0x06) != 0x02) return false;
    const std::uint32_t kbits = layer3_kbits[b2 >> 4];
    const std::uint32_t rate = sample_rates[(b2 >> 2) & 3];
    if (kbits == 0 || rate == 0 || (b3 & 3) == 2) return false;
    out.bit_rate = kbits * 1000;
    out.sample_rate = rate;
    out.channels = (b3 >> 6) == 3 ? 1 : 2;
    out.padding = (b2 >> 1) & 1;
    // A third byte of 0x90 means 128 kbit/s at 44100 Hz without padding: 128 * 144000 / 44100
    // gives 417 bytes. 0x92 sets the padding bit and gives 418.
    out.frame_length = kbits * 144000 / rate + out.padding;
    return true;
}

std::int32_t find_mp3_sync(const std::uint8_t* bytes, std::uint32_t length) {
    // Offsets are handed out as int32.
    const std::uint32_t limit = std::min<std::uint32_t>(length, std::numeric_limits<std::int32_t>::max());
    for (std::uint32_t p = 0; limit - p >= 4; ++p) {
        Mp3FrameInfo info;
        if (bytes[p] != 0xFF || !parse_mp3_header(bytes + p, length - p, info)) continue;
        // Sync bytes also turn up by chance in tags and sound data, so a hit counts only if
        // another header of the same rate and channel count stands where this frame ends. The bit
        // rate may differ, as it does in files with a variable one.
        const std::uint64_t q = std::uint64_t{p} + info.frame_length;
        if (q == length) return static_cast<std::int32_t>(p);
        Mp3FrameInfo next;
        if (q < length && parse_mp3_header(bytes + q, static_cast<std::uint32_t>(length - q), next) &&
            next.sample_rate == info.sample_rate && next.channels == info.channels) {
            return static_cast<std::int32_t>(p);
        }
    }
    return -1;
}

std::shared_ptr<SoundClip> decode_mp3_clip(const std::uint8_t* bytes, std::uint32_t count) {
    const std::int32_t first = find_mp3_sync(bytes, count);
    if (first < 0) throw std::runtime_error("kein MP3-Rahmen gefunden");
    const auto start = static_cast<std::uint32_t>(first);
    Mp3FrameInfo info;
    parse_mp3_header(bytes + start, count - start, info);
    Mp3Converter converter;
    // An empty pointer means there is no usable codec, which callers must tell apart from the
    // exception for data without frames.
    if (!converter.open(info)) return {};

    // The frames are counted only to reserve memory. The walk stops at the first thing that is no
    // complete frame, while decoding below still gets all the bytes.
    std::uint64_t frames = 0;
    for (std::uint32_t p = start;;) {
        Mp3FrameInfo frame;
        if (!parse_mp3_header(bytes + p, count - p, frame) || frame.frame_length > count - p) break;
        ++frames;
        p += frame.frame_length;
    }

    auto clip = std::make_shared<SoundClip>();
    clip->sample_rate = info.sample_rate;
    clip->channels = info.channels;
    // A frame holds 1152 samples per channel, so 100 stereo frames reserve 2 * 100 * 1152 + 4096 =
    // 234496.
    clip->samples.reserve(static_cast<std::size_t>(info.channels * frames * 1152 + 4096));

    const std::uint8_t* data = bytes + start;
    const std::uint32_t total = count - start;
    std::uint32_t done = 0;
    while (done < total) {
        const std::uint32_t used = converter.convert(data + done, total - done, false, clip->samples);
        if (used == 0) break;
        done += std::min(used, total - done);
    }
    // Needed even when no bytes are left, since only a final call makes the codec give out its
    // last samples.
    converter.convert(data + done, total - done, true, clip->samples);
    // Cuts off an incomplete last frame, so that the samples divide evenly among the channels.
    clip->samples.resize(clip->samples.size() / info.channels * info.channels);
    converter.close();
    return clip;
}

Mp3FileStream::Mp3FileStream(const std::string& path) : file_(path) {
    const std::vector<std::uint8_t> head = file_.read_up_to(0, 65536);
    const std::int32_t first = find_mp3_sync(head.data(), static_cast<std::uint32_t>(head.size()));
    if (first < 0) throw std::runtime_error("kein MP3-Rahmen in " + shown_name(path));
    parse_mp3_header(head.data() + first, static_cast<std::uint32_t>(head.size() - first), first_);
    first_offset_ = static_cast<std::uint64_t>(first);
    file_position_ = first_offset_;
    // Without a codec the stream exists but delivers nothing.
    converter_.open(first_);
}

std::uint32_t Mp3FileStream::read(std::int16_t* out, std::uint32_t frames) {
    const std::size_t ch = first_.channels;
    std::uint32_t copied = 0;
    while (copied < frames) {
        // read_index_ counts single samples, not frames: 10 stereo samples with 4 already read
        // leave 3 frames.
        const std::size_t available = (samples_.size() - read_index_) / ch;
        if (available == 0) {
            if (!refill()) break;
            continue;
        }
        const std::size_t n = std::min<std::size_t>(available, frames - copied);
        std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(read_index_), n * ch, out + copied * ch);
        read_index_ += n * ch;
        copied += static_cast<std::uint32_t>(n);
    }
    return copied;
}

bool Mp3FileStream::refill() {
    if (!converter_.is_open() || ended_) return false;
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(read_index_));
    read_index_ = 0;
    // Less than one frame can be left over here; only samples beyond it count as produced.
    const std::size_t before = samples_.size();
    bool force_read = false;
    for (;;) {
        if (file_position_ < file_.size && (input_.size() < stream_read_bytes || force_read)) {
            const std::vector<std::uint8_t> more = file_.read_up_to(file_position_, stream_read_bytes);
            input_.insert(input_.end(), more.begin(), more.end());
            file_position_ += more.size();
            // A file that shrank while open: what is left is the last piece.
            if (more.empty()) file_position_ = file_.size;
            force_read = false;
        }
        // Decided after the read above, so the piece that reaches the end of the file is itself
        // converted as final.
        const bool last = file_position_ >= file_.size;
        const std::uint32_t used =
            converter_.convert(input_.data(), static_cast<std::uint32_t>(input_.size()), last, samples_);
        input_.erase(input_.begin(),
                     input_.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(used, input_.size())));
        const bool produced = samples_.size() > before;
        if (last) {
            ended_ = true;
        } else if (used == 0 && !produced) {
            // The converter is stuck on what it has, so more is read although input_ may be full
            // enough already. If full reads never help, input_ grows from 32768 to 131072 bytes in
            // four passes and the stream gives up.
            force_read = true;
            if (input_.size() > stream_input_limit) ended_ = true;
        }
        // Samples from the final piece are still delivered; the call after that finds ended_ set
        // and returns false.
        if (produced) return true;
        if (ended_) return false;
    }
}

bool Mp3FileStream::rewind() {
    input_.clear();
    samples_.clear();
    file_position_ = first_offset_;
    read_index_ = 0;
    ended_ = false;
    // A fresh codec carries nothing over from the old position. Without one this returns false,
    // and read delivers nothing.
    return converter_.reopen();
}

}  // namespace orvane
