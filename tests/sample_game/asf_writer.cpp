/*
 * Builds a complete ASF file in memory. Pictures and sound first become EncodedStream units, from
 * the encoders or from the raw fallbacks below, so that the later steps handle both alike. The
 * units are then given their shifted times, merged in send order and cut into packets of one fixed
 * size. The header objects are put together after the packets because they state the packet count
 * and the preroll, yet they stand ahead of them in the file. The file size inside the header is
 * known last and is patched in at the end.
 */
#include "sample_game/asf_writer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "sample_game/byte_sink.hpp"
#include "sample_game/movie_encoder.hpp"

namespace orvane::sample {
namespace {

struct Guid {
    std::uint32_t d1;
    std::uint16_t d2;
    std::uint16_t d3;
    std::array<std::uint8_t, 8> d4;
};

constexpr Guid header_object{0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr Guid data_object{0x75B22636, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr Guid file_properties{0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr Guid stream_properties{0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr Guid header_extension{0x5FBF03B5, 0xA92E, 0x11CF, {0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr Guid reserved_1{0xABD3D211, 0xA9BA, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr Guid audio_media{0xF8699E40, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr Guid video_media{0xBC19EFC0, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr Guid no_error_correction{0x20FB5700, 0x5B55, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
// Goes into both the file properties and the data object, which have to carry the same id to
// belong together.
constexpr Guid file_id{0x4F52564E, 0x4D4F, 0x5649, {0x45, 0x53, 0x41, 0x4D, 0x50, 0x4C, 0x45, 0x31}};

constexpr std::uint32_t packet_size = 4096;
constexpr std::uint32_t packet_header_size = 3 + 2 + 2 + 4 + 2;   // error correction .. duration
constexpr std::uint32_t payload_header_size = 1 + 1 + 4 + 1 + 8;  // single payload with replicated data
// 4096 - 13 - 15 = 4068 bytes of media data fit in one packet. The two header sizes have to match
// the fields write_asf emits, or the packets stop being exactly packet_size long.
constexpr std::uint32_t payload_room = packet_size - packet_header_size - payload_header_size;

void guid(ByteSink& out, const Guid& g) {
    out.u32(g.d1);
    out.u16(g.d2);
    out.u16(g.d3);
    for (std::uint8_t b : g.d4) out.u8(b);
}

void u64(ByteSink& out, std::uint64_t v) {
    out.u32(static_cast<std::uint32_t>(v));
    out.u32(static_cast<std::uint32_t>(v >> 32));
}

// An object: its GUID, its whole size and its body.
void object(ByteSink& out, const Guid& id, const std::vector<unsigned char>& body) {
    guid(out, id);
    // The size counts the object's own head, 16 bytes of GUID and 8 of size, so an empty body
    // gives 24.
    u64(out, 24 + body.size());
    out.append(body);
}

std::vector<unsigned char> stream_object(const Guid& type, std::uint32_t number,
                                         const std::vector<unsigned char>& specific) {
    ByteSink b;
    guid(b, type);
    guid(b, no_error_correction);
    u64(b, 0);  // time offset
    b.u32(static_cast<std::uint32_t>(specific.size()));
    b.u32(0);  // error correction data length
    b.u16(number);
    b.u32(0);
    b.append(specific);
    return b.bytes;
}

// One unit of either stream on its way into packets. bytes points into the units of write_asf's
// two EncodedStream locals, so those vectors must not change while the objects are in use.
struct MediaObject {
    std::uint32_t stream = 0;
    std::uint32_t number = 0;  // per stream
    std::int64_t time_ms = 0;
    // Decides the place in the file, while time_ms says when the piece is shown. The two differ
    // only for sound shifted with audio_gap_sent_in_place.
    std::int64_t send_ms = 0;
    bool key = true;
    const std::vector<unsigned char>* bytes = nullptr;
};

// The uncompressed streams of a build without encoders: I420 pictures and 16-bit PCM, cut into
// one piece per frame time.
void raw_video(const AsfMovie& movie, EncodedStream& out) {
    out.tag = 0x30323449;  // "I420"
    out.bits_per_sample = 12;
    for (std::size_t f = 0; f < movie.frames.size(); ++f) {
        out.units.push_back({static_cast<std::int64_t>(f * movie.frame_ms), true, movie.frames[f]});
    }
}

void raw_sound(const AsfMovie& movie, EncodedStream& out) {
    out.tag = 1;  // PCM
    out.bits_per_sample = 16;
    out.block_align = movie.audio_channels * 2u;
    out.bit_rate = movie.audio_rate * out.block_align * 8;
    const std::uint32_t piece_ms = movie.audio_piece_ms != 0 ? movie.audio_piece_ms : movie.frame_ms;
    // The division comes before the channel count so that a piece holds whole sample frames: 22050
    // Hz at 16 ms gives 352 frames or 704 stereo samples, where multiplying first would give 705
    // and split a pair.
    const std::size_t samples_per_piece =
        static_cast<std::size_t>(movie.audio_rate) * piece_ms / 1000 * movie.audio_channels;
    // Without a piece length of its own the sound ends with the frames, as an encoder's would.
    const std::size_t pieces = movie.audio_piece_ms != 0 ? movie.audio.size() : movie.frames.size();
    std::size_t next_sample = 0;
    // With audio_piece_ms set, pieces is just an upper bound and the loop ends when the samples
    // run out. The last piece may be shorter than the others.
    for (std::size_t f = 0; f < pieces && next_sample < movie.audio.size(); ++f) {
        const std::size_t n = std::min(samples_per_piece, movie.audio.size() - next_sample);
        ByteSink piece;
        for (std::size_t i = 0; i < n; ++i) piece.i16(movie.audio[next_sample + i]);
        next_sample += n;
        out.units.push_back({static_cast<std::int64_t>(f * piece_ms), true, std::move(piece.bytes)});
    }
}

}  // namespace

std::vector<unsigned char> write_asf(const AsfMovie& movie) {
    const bool sound = movie.audio_rate != 0 && movie.audio_channels != 0;
    const std::uint32_t video_stream = 1;
    const std::uint32_t audio_stream = 2;

    EncodedStream video;
    // The raw fallbacks append without clearing, so an encoder that returns false has to leave the
    // units empty.
    if (!encode_movie_video(movie, video)) raw_video(movie, video);
    EncodedStream audio;
    if (sound && (movie.audio_piece_ms != 0 || !encode_movie_sound(movie, audio))) raw_sound(movie, audio);

    // Interleaved by time, sound first at equal times, as a muxer does.
    std::vector<MediaObject> objects;
    for (std::size_t i = 0; i < audio.units.size(); ++i) {
        const EncodedStream::Unit& u = audio.units[i];
        // With a gap of 500 ms at 1000, the piece of 1000 ms is shown at 1500. Sent in place, it
        // still sorts at 1000.
        const std::int64_t time = u.time_ms >= movie.audio_gap_at_ms ? u.time_ms + movie.audio_gap_ms : u.time_ms;
        const std::int64_t send = movie.audio_gap_sent_in_place ? u.time_ms : time;
        objects.push_back({audio_stream, static_cast<std::uint32_t>(i), time, send, u.key, &u.bytes});
    }
    for (std::size_t i = 0; i < video.units.size(); ++i) {
        const EncodedStream::Unit& u = video.units[i];
        const std::int64_t time = u.time_ms >= movie.video_gap_at_ms ? u.time_ms + movie.video_gap_ms : u.time_ms;
        objects.push_back({video_stream, static_cast<std::uint32_t>(i), time, time, u.key, &u.bytes});
    }
    // The sort has to be stable: the sound was pushed first, and that alone puts it ahead of a
    // picture with the same send time.
    std::stable_sort(objects.begin(), objects.end(),
                     [](const MediaObject& a, const MediaObject& b) { return a.send_ms < b.send_ms; });
    // The sound encoder's delay starts before the pictures; the preroll keeps every time positive.
    std::int64_t preroll_ms = 0;
    // A first unit at -46 ms gives a preroll of 46, which moves it to 0. Send times count too,
    // since both are cast to unsigned below.
    for (const MediaObject& o : objects) preroll_ms = std::max({preroll_ms, -o.time_ms, -o.send_ms});

    std::vector<std::vector<unsigned char>> packets;
    for (const MediaObject& o : objects) {
        const std::vector<unsigned char>& bytes = *o.bytes;
        const auto time = static_cast<std::uint32_t>(o.time_ms + preroll_ms);
        const auto send = static_cast<std::uint32_t>(o.send_ms + preroll_ms);
        std::size_t offset = 0;
        // Runs at least once, so an empty unit still gets a packet. 10000 bytes take three: 4068
        // at offset 0, 4068 at 4068 and 1864 at 8136, the last with 2204 bytes of padding.
        do {
            const std::size_t n = std::min<std::size_t>(payload_room, bytes.size() - offset);
            ByteSink p;
            p.u8(0x82);  // two bytes of error correction data follow
            p.u8(0);
            p.u8(0);
            p.u8(0x10);  // one payload, padding length as a WORD, fixed packet length
            p.u8(0x5D);  // replicated data length BYTE, offset DWORD, object number BYTE, stream BYTE
            p.u16(static_cast<std::uint32_t>(payload_room - n));
            p.u32(send);  // send time
            p.u16(movie.frame_ms);
            p.u8(o.stream | (o.key ? 0x80u : 0u));
            p.u8(o.number & 0xFF);
            p.u32(static_cast<std::uint32_t>(offset));
            // Eight bytes of replicated data: the size of the whole object, which tells a reader
            // when its pieces are complete, and its presentation time.
            p.u8(8);
            p.u32(static_cast<std::uint32_t>(bytes.size()));
            p.u32(time);  // presentation time, the preroll included
            p.bytes.insert(p.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                           bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
            p.zeros(payload_room - n);
            packets.push_back(std::move(p.bytes));
            offset += n;
        } while (offset < bytes.size());
    }

    // In units of 100 ns, 10000 to the millisecond: 25 frames of 40 ms give 10000000. no_length
    // wins over claimed_ms.
    const std::uint64_t duration_100ns = movie.no_length ? 0
                                         : movie.claimed_ms > 0
                                             ? movie.claimed_ms * 10000
                                             : static_cast<std::uint64_t>(movie.frames.size()) * movie.frame_ms * 10000;
    const std::uint64_t data_size = 50 + static_cast<std::uint64_t>(packets.size()) * packet_size;

    const auto video_extra = static_cast<std::uint32_t>(video.extra.size());
    const std::uint32_t header_width = movie.claimed_width != 0 ? movie.claimed_width : movie.width;
    const std::uint32_t header_height = movie.claimed_height != 0 ? movie.claimed_height : movie.height;
    ByteSink video_specific;
    video_specific.u32(header_width);
    video_specific.u32(header_height);
    video_specific.u8(2);
    video_specific.u16(40 + video_extra);
    video_specific.u32(40 + video_extra);  // the bitmap header, the codec's data after it
    video_specific.u32(header_width);
    video_specific.u32(header_height);
    video_specific.u16(1);
    video_specific.u16(video.bits_per_sample);
    video_specific.u32(video.tag);
    video_specific.u32(movie.width * movie.height * 3 / 2);
    video_specific.u32(0);
    video_specific.u32(0);
    video_specific.u32(0);
    video_specific.u32(0);
    video_specific.append(video.extra);

    ByteSink audio_specific;
    audio_specific.u16(audio.tag);
    audio_specific.u16(movie.audio_channels);
    audio_specific.u32(movie.audio_rate);
    audio_specific.u32(audio.bit_rate / 8);
    audio_specific.u16(audio.block_align);
    audio_specific.u16(audio.bits_per_sample);
    audio_specific.u16(static_cast<std::uint32_t>(audio.extra.size()));
    audio_specific.append(audio.extra);

    ByteSink extension;
    guid(extension, reserved_1);
    extension.u16(6);
    extension.u32(0);

    ByteSink headers;
    std::uint32_t header_count = 0;
    const auto add = [&](const Guid& id, const std::vector<unsigned char>& body) {
        object(headers, id, body);
        ++header_count;
    };
    ByteSink props;
    guid(props, file_id);
    const std::size_t file_size_at = props.size();
    u64(props, 0);  // file size, filled in below
    u64(props, 0);  // creation date
    u64(props, packets.size());
    // The play duration includes the preroll and the send duration does not: 1000 ms of frames
    // with a preroll of 46 give 1046 and 1000.
    u64(props, movie.no_length ? 0 : duration_100ns + static_cast<std::uint64_t>(preroll_ms) * 10000);  // play duration
    u64(props, duration_100ns);                                                                         // send duration
    u64(props, static_cast<std::uint64_t>(preroll_ms));
    props.u32(0x02);  // seekable
    props.u32(packet_size);
    props.u32(packet_size);
    // Bits per second at one packet per frame time: 4096 * 8 * 1000 / 40 = 819200. A frame_ms of 0
    // counts as 1 to keep the division defined.
    props.u32(static_cast<std::uint32_t>(std::min<std::uint64_t>(
        0xFFFFFFFFu, static_cast<std::uint64_t>(packet_size) * 8 * 1000 / std::max<std::uint32_t>(movie.frame_ms, 1))));
    // Has to be taken before the first add, while headers is still empty, and file_properties has
    // to be the first object added: 30 + 24 = 54.
    const std::size_t props_at = headers.size() + 30 + 24;  // within the file: header object, then this body
    add(file_properties, props.bytes);
    add(stream_properties, stream_object(video_media, video_stream, video_specific.bytes));
    if (sound) add(stream_properties, stream_object(audio_media, audio_stream, audio_specific.bytes));
    add(header_extension, extension.bytes);

    ByteSink file;
    guid(file, header_object);
    u64(file, 30 + headers.size());
    file.u32(header_count);
    file.u8(1);
    file.u8(2);
    file.append(headers.bytes);
    guid(file, data_object);
    u64(file, data_size);
    guid(file, file_id);
    u64(file, packets.size());
    file.u16(0x0101);
    for (const auto& p : packets) file.append(p);

    const std::uint64_t file_size = file.size();
    // 54 + 16 = 70, just behind the file id. Patching overwrites in place, so the size read above
    // stays right.
    const std::size_t at = props_at + file_size_at;
    file.put_u32_at(at, static_cast<std::uint32_t>(file_size));
    file.put_u32_at(at + 4, static_cast<std::uint32_t>(file_size >> 32));
    return file.bytes;
}

}  // namespace orvane::sample
