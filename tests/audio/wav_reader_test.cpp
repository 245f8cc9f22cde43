/*
 * Builds small WAV files in memory and follows them from bytes to samples. decode() joins the two
 * stages: read_wav walks the chunks and yields a WavInfo, and wav_to_clip turns that into 16-bit
 * samples, interleaved for stereo. The table of broken files stops after the first stage, so those
 * errors have to come from the parse. The IMA ADPCM block decoder is also called directly, on
 * blocks small enough to work out by hand, before whole ADPCM files are read.
 */
#include "audio/wav_reader.hpp"

#include <gtest/gtest.h>

#include "sample_game/byte_sink.hpp"
#include "sample_game/wav_writer.hpp"
#include "support/error_text.hpp"

namespace orvane {
namespace {

using sample::WavChunk;
using Bytes = std::vector<unsigned char>;
using Samples = std::vector<std::int16_t>;

std::shared_ptr<SoundClip> decode(const Bytes& file) { return wav_to_clip(read_wav(ByteView(file))); }

TEST(WavReader, PcmEightAndSixteenBitMonoAndStereo) {
    struct Case {
        const char* name;
        std::uint16_t channels;
        std::uint16_t bits;
        Bytes data;
        Samples expected;
    };
    // Eight-bit PCM is unsigned with silence at 0x80, so a byte b becomes (b - 128) * 256: 0xFF
    // gives 127 * 256 = 32512 and 0x00 gives -32768. Sixteen-bit data is little-endian and keeps
    // its value. The last case also ends in a stray byte, 0x99, which must not become a sample.
    const Case cases[] = {
        {"8 bit mono", 1, 8, {0x80, 0xFF, 0x00, 0x81}, {0, 32512, -32768, 256}},
        // The odd last byte is no whole frame.
        {"8 bit stereo", 2, 8, {0x00, 0xFF, 0x7F, 0x80, 0x11}, {-32768, 32512, -256, 0}},
        {"16 bit mono", 1, 16, {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00}, {-32768, 32767, 1}},
        {"16 bit stereo", 2, 16, {0x34, 0x12, 0xFE, 0xFF, 0x00, 0x80, 0x05, 0x00, 0x99}, {0x1234, -2, -32768, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = decode(sample::wav_pcm_file(22050, c.channels, c.bits, c.data));
        EXPECT_EQ(clip->sample_rate, 22050u);
        EXPECT_EQ(clip->channels, c.channels);
        EXPECT_EQ(clip->samples, c.expected);
    }
}

TEST(WavReader, WalksChunksWithPaddingAndCutsAnOverlongDataChunk) {
    // An odd "junk" chunk is followed by a pad byte; the RIFF size claims more than the file holds.
    const Bytes file = sample::riff_wave_file({{"junk", {1, 2, 3}, {}},
                                               {"fmt ", sample::wav_fmt_body(1, 1, 8000, 2, 16), {}},
                                               {"data", {0x10, 0x00, 0x20, 0x00, 0x30}, 1000}},
                                              100000);
    const WavInfo info = read_wav(ByteView(file));
    EXPECT_EQ(info.chunk_ids, (std::vector<std::string>{"junk", "fmt ", "data"}));
    EXPECT_EQ(info.data.size, 6u);  // cut at the end of the file, which holds the pad byte
    // -1 stands for a file without a fact chunk.
    EXPECT_EQ(info.fact_samples, -1);
    // The data chunk has five bytes of its own, so the third sample is 0x30 joined with the zero
    // pad byte: 48.
    EXPECT_EQ(wav_to_clip(info)->samples, (Samples{16, 32, 48}));
}

TEST(WavReader, BrokenFilesFailWithTheirTexts) {
    const Bytes fmt_pcm = sample::wav_fmt_body(1, 1, 22050, 2, 16);
    auto with_fmt = [](Bytes fmt) { return sample::riff_wave_file({{"fmt ", fmt, {}}, {"data", {0, 0}, {}}}); };
    // ADPCM needs a longer fmt body than PCM: the common fields are followed by the extension
    // size, 2, and the frames per block.
    auto ima_fmt = [](std::uint16_t channels, std::uint16_t align, std::uint16_t bits, std::uint16_t per_block) {
        sample::ByteSink s;
        s.append(sample::wav_fmt_body(0x11, channels, 22050, align, bits));
        s.u16(2);
        s.u16(per_block);
        return s.bytes;
    };
    Bytes not_riff = sample::wav_pcm_file(22050, 1, 16, {0, 0});
    not_riff[0] = 'X';
    Bytes not_wave = sample::wav_pcm_file(22050, 1, 16, {0, 0});
    not_wave[8] = 'A';

    struct Case {
        const char* name;
        Bytes file;
        std::string error;
    };
    // A LIST chunk that claims three bytes and has two is an error, unlike the overlong data chunk
    // above, which is cut. A stereo ADPCM head takes 8 bytes, so a block of 7 is refused. A mono
    // block of 256 bytes holds (256 - 4) * 2 + 1 = 505 frames, so a header that says 504
    // contradicts its own block size.
    const Case cases[] = {
        {"no RIFF", not_riff, "kein RIFF/WAVE"},
        {"no WAVE", not_wave, "kein RIFF/WAVE"},
        {"too short", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}, "kein RIFF/WAVE"},
        {"long LIST", sample::riff_wave_file({{"fmt ", fmt_pcm, {}}, {"LIST", {1, 2}, 3}}),
         "WAV-Block LIST länger als die Datei"},
        {"short fmt", sample::riff_wave_file({{"fmt ", Bytes(14, 0), {}}, {"data", {0, 0}, {}}}), "fmt-Block zu kurz"},
        {"no data", sample::riff_wave_file({{"fmt ", fmt_pcm, {}}}), "WAV ohne fmt- oder data-Block"},
        {"no fmt", sample::riff_wave_file({{"data", {0, 0}, {}}}), "WAV ohne fmt- oder data-Block"},
        {"no chunk at all", sample::riff_wave_file({}), "WAV ohne fmt- oder data-Block"},
        {"three channels", with_fmt(sample::wav_fmt_body(1, 3, 22050, 6, 16)), "WAV mit 3 Kanälen"},
        {"no channel", with_fmt(sample::wav_fmt_body(1, 0, 22050, 0, 16)), "WAV mit 0 Kanälen"},
        {"rate too low", with_fmt(sample::wav_fmt_body(1, 1, 999, 2, 16)), "WAV mit Abtastrate 999"},
        {"rate too high", with_fmt(sample::wav_fmt_body(1, 1, 192001, 2, 16)), "WAV mit Abtastrate 192001"},
        {"24-bit PCM", with_fmt(sample::wav_fmt_body(1, 1, 22050, 3, 24)), "PCM mit 24 Bit"},
        {"8-bit ADPCM", with_fmt(ima_fmt(1, 256, 8, 0)), "IMA-ADPCM mit 8 Bit"},
        {"ADPCM block below its head", with_fmt(ima_fmt(2, 7, 4, 0)), "IMA-ADPCM-Block zu klein"},
        {"ADPCM frames per block", with_fmt(ima_fmt(1, 256, 4, 504)),
         "IMA-ADPCM: Abtastwerte je Block passen nicht zur Blockgröße"},
        {"float format", with_fmt(sample::wav_fmt_body(3, 1, 22050, 4, 32)), "WAV-Formatkennung 3 nicht unterstützt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::error_of([&] { read_wav(ByteView(c.file)); }), c.error);
    }
}

TEST(WavReader, DecodesHandComputedImaAdpcmBlocks) {
    // Mono: predictor 0, index 0; nibbles 7, 0, F, 8.
    //   7: step 7 -> diff 0+1+3+7 = 11, index 8;   0: step 16 -> +2 = 13, index 7;
    //   F: step 14 -> -(1+3+7+14) = -12, index 15; 8: step 31 -> -3 = -15, index 14.
    Samples out{99};
    const Bytes mono = {0x00, 0x00, 0x00, 0x00, 0x07, 0x8F};
    // The decoder appends, so the 99 already in the vector must survive. The low nibble of a byte
    // comes first, so 0x07 0x8F is read as 7, 0, F, 8. The head's predictor is itself the first
    // frame, which makes 1 + 4 = 5 frames.
    EXPECT_EQ(decode_ima_adpcm_block(mono.data(), 6, 1, 100, out), 5u);
    EXPECT_EQ(out, (Samples{99, 0, 11, 13, -12, -15}));

    // Clamping: predictor 32760 and an index byte of 100 (taken as 88, step 32767).
    out.clear();
    const Bytes loud = {0xF8, 0x7F, 100, 0x00, 0xF7};
    // Step 32767 gives a difference of 4095 + 8191 + 16383 + 32767 = 61436. Nibble 7 stops at the
    // upper limit, 32767, and nibble F then subtracts from that clamped value. The index cannot
    // rise past 88, so both nibbles use the same step.
    EXPECT_EQ(decode_ima_adpcm_block(loud.data(), 5, 1, 100, out), 3u);
    EXPECT_EQ(out, (Samples{32760, 32767, 32767 - 61436}));

    // Stereo: left 100 with nibbles 7 then zeros, right -100 with F then zeros; 16 bytes hold 9 frames.
    const Bytes stereo = {0x64, 0x00, 0x00, 0x00, 0x9C, 0xFF, 0x00, 0x00,  // heads
                          0x07, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00};
    out.clear();
    // After the two 4-byte heads the channels take turns in groups of 4 bytes, which are 8 nibbles
    // or 8 frames each. A zero nibble still adds an eighth of the step, rounded down, so both
    // channels creep up by 2 and then by 1 a frame.
    EXPECT_EQ(decode_ima_adpcm_block(stereo.data(), 16, 2, 100, out), 9u);
    const Samples left = {100, 111, 113, 114, 115, 116, 117, 118, 119};
    const Samples right = {-100, -111, -109, -108, -107, -106, -105, -104, -103};
    for (std::size_t f = 0; f < 9; ++f) {
        EXPECT_EQ(out[2 * f], left[f]) << f;
        EXPECT_EQ(out[2 * f + 1], right[f]) << f;
    }
    // Fewer frames wanted: nothing beyond them is written.
    out.clear();
    EXPECT_EQ(decode_ima_adpcm_block(stereo.data(), 16, 2, 4, out), 4u);
    EXPECT_EQ(out, (Samples{100, -100, 111, -111, 113, -109, 114, -108}));

    EXPECT_EQ(test::error_of([&] { decode_ima_adpcm_block(stereo.data(), 16, 3, 9, out); }),
              "IMA-ADPCM mit falscher Kanalzahl");
    EXPECT_EQ(test::error_of([&] { decode_ima_adpcm_block(stereo.data(), 7, 2, 9, out); }),
              "IMA-ADPCM-Block ohne Kopf");
}

TEST(WavReader, ImaAdpcmClipCountsBlocksRestAndFact) {
    // Mono: 252 bytes after the head hold 504 nibbles, plus the head's frame. Stereo: 504 bytes
    // shared by two channels give the same count. A block smaller than its head holds 0 frames.
    EXPECT_EQ(ima_samples_per_block(256, 1), 505u);
    EXPECT_EQ(ima_samples_per_block(512, 2), 505u);
    EXPECT_EQ(ima_samples_per_block(7, 2), 0u);

    // Two 6-byte blocks (5 frames each) and a 3-byte rest without a whole head.
    const Bytes blocks = {0x00, 0x00, 0x00, 0x00, 0x07, 0x8F,  // 0, 11, 13, -12, -15
                          0xE8, 0x03, 0x00, 0x00, 0x70, 0x00,  // 1000, +0, +11, +2, +1
                          0x01, 0x02, 0x03};
    // Predictor and index start afresh from each block's head, so the second block begins at 1000
    // although the first ended on -15. The rest gives no frames.
    const auto all = decode(sample::wav_ima_adpcm_file(8000, 1, 6, blocks));
    EXPECT_EQ(all->samples, (Samples{0, 11, 13, -12, -15, 1000, 1000, 1011, 1013, 1014}));

    // The last argument is the fact count: 7 frames cut the second block after two of its five.
    const auto cut = decode(sample::wav_ima_adpcm_file(8000, 1, 6, blocks, 7));
    EXPECT_EQ(cut->samples, (Samples{0, 11, 13, -12, -15, 1000, 1000}));

    // Encoder-made blocks of the usual sizes: 505 frames each.
    const Samples mono_pcm(1010, 500);
    const auto mono = decode(sample::wav_ima_adpcm_file(22050, 1, 256, sample::ima_adpcm_encode(mono_pcm, 1, 256)));
    EXPECT_EQ(mono->frame_count(), 1010u);
    const Samples stereo_pcm(2 * 505, -700);
    const auto stereo = decode(sample::wav_ima_adpcm_file(22050, 2, 512, sample::ima_adpcm_encode(stereo_pcm, 2, 512)));
    EXPECT_EQ(stereo->frame_count(), 505u);
    // The first sample of a block stands in its head without loss, so it can be compared exactly.
    EXPECT_EQ(stereo->samples.front(), -700);
}

}  // namespace
}  // namespace orvane
