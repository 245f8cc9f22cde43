#include "data/inflate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sample_game/png_writer.hpp"
#include "support/error_text.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Deflate bits least significant first; Huffman codes most significant bit first.
struct Bits {
    Bytes bytes;
    unsigned count = 0;
    void put(std::uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i, ++count) {
            if (count % 8 == 0) bytes.push_back(0);
            bytes.back() = static_cast<std::uint8_t>(bytes.back() | (((value >> i) & 1u) << (count % 8)));
        }
    }
    void code(std::uint32_t code, unsigned length) {
        for (unsigned i = length; i-- > 0;) put((code >> i) & 1u, 1);
    }
    // A fixed-Huffman literal/length symbol.
    void fixed(unsigned s) {
        if (s < 144)
            code(0x30 + s, 8);
        else if (s < 256)
            code(0x190 + s - 144, 9);
        else if (s < 280)
            code(s - 256, 7);
        else
            code(0xC0 + s - 280, 8);
    }
    void header(unsigned final, unsigned type) {
        put(final, 1);
        put(type, 2);
    }
};

std::string inflate_error(const Bytes& in, std::size_t limit = 0) {
    return orvane::test::error_of<std::runtime_error>(
        [&] { orvane::inflate(in.data(), in.size(), 0, nullptr, limit); });
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A dynamic block header whose code-length code gives all 19 symbols length 5, so that
// code-length symbol s is sent as the 5-bit code s.
void dynamic_header(Bits& b, unsigned hlit, unsigned hdist, const std::vector<unsigned>& cl_symbols) {
    b.header(1, 2);
    b.put(hlit - 257, 5);
    b.put(hdist - 1, 5);
    b.put(19 - 4, 4);
    for (int i = 0; i < 19; ++i) b.put(5, 3);
    for (unsigned s : cl_symbols) b.code(s, 5);
}

// Code-length symbols for plain lengths (no repeats).
std::vector<unsigned> plain(const std::vector<unsigned>& lengths) { return lengths; }

TEST(Inflate, EmptyStoredBlockUsesFiveBytes) {
    const Bytes in = {0x01, 0x00, 0x00, 0xFF, 0xFF, 0xAA, 0xBB};
    std::size_t used = 0;
    EXPECT_TRUE(orvane::inflate(in.data(), in.size(), 0, &used).empty());
    EXPECT_EQ(used, 5u);
}

TEST(Inflate, StoredBlocksAfterHuffmanBitsRealign) {
    Bits b;
    b.header(0, 1);
    b.fixed('x');
    b.fixed(256);
    b.header(1, 0);  // stored: the rest of the byte is dropped
    Bytes in = b.bytes;
    for (int v : {0x02, 0x00, 0xFD, 0xFF, int{'y'}, int{'z'}}) in.push_back(static_cast<std::uint8_t>(v));
    in.push_back(0x99);  // behind the stream
    std::size_t used = 0;
    EXPECT_EQ(text(orvane::inflate(in.data(), in.size(), 0, &used)), "xyz");
    EXPECT_EQ(used, in.size() - 1);
}

TEST(Inflate, FixedBlockCopiesOverlappingMatches) {
    Bits b;
    b.header(1, 1);
    b.fixed('a');
    b.fixed('b');
    b.fixed(257);  // length 3
    b.code(1, 5);  // distance 2: equal to the output so far
    b.fixed(258);  // length 4
    b.code(0, 5);  // distance 1
    b.fixed(256);
    EXPECT_EQ(text(orvane::inflate(b.bytes.data(), b.bytes.size(), 0)), "ababaaaaa");
}

TEST(Inflate, LongestMatchAtDistanceOne) {
    Bits b;
    b.header(1, 1);
    b.fixed('q');
    b.fixed(285);  // length 258
    b.code(0, 5);
    b.fixed(256);
    EXPECT_EQ(text(orvane::inflate(b.bytes.data(), b.bytes.size(), 0)), std::string(259, 'q'));
}

TEST(Inflate, FixedBlockErrors) {
    struct Case {
        const char* name;
        Bytes in;
        const char* error;
    };
    std::vector<Case> cases;
    {
        Bits b;
        b.header(1, 1);
        b.fixed('a');
        b.fixed('b');
        b.fixed(257);
        b.code(2, 5);  // distance 3, one more than the output
        b.fixed(256);
        cases.push_back({"distance before start", b.bytes, "inflate: Distanz vor dem Anfang"});
    }
    {
        Bits b;
        b.header(1, 1);
        b.fixed(286);
        cases.push_back({"length symbol 286", b.bytes, "inflate: ungültiges Längensymbol"});
    }
    {
        Bits b;
        b.header(1, 1);
        b.fixed('a');
        b.fixed(257);
        b.code(30, 5);  // the fixed distance code has no symbol 30
        b.put(0, 16);
        cases.push_back({"distance code 30", b.bytes, "inflate: ungültiger Huffman-Code"});
        Bits c;
        c.header(1, 1);
        c.fixed('a');
        c.fixed(257);
        c.code(31, 5);
        cases.push_back({"distance code 31 at the end", c.bytes, "inflate: Eingabe zu kurz"});
    }
    {
        Bits b;
        b.header(1, 1);
        b.fixed('a');
        Bytes cut = b.bytes;
        cases.push_back({"no end of block", cut, "inflate: Eingabe zu kurz"});
        Bits c;
        c.header(1, 1);
        c.fixed(200);  // 9 bits
        c.fixed(284);  // 5 extra bits, of which the last byte holds 4
        cases.push_back({"extra bits missing", c.bytes, "inflate: Eingabe zu kurz"});
    }
    cases.push_back({"block type 3", {0x07}, "inflate: Blocktyp 3 gibt es nicht"});
    cases.push_back(
        {"stored NLEN", {0x01, 0x02, 0x00, 0xFD, 0xFE, 'a', 'b'}, "inflate: gespeicherter Block mit falscher Länge"});
    cases.push_back({"stored data cut", {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b'}, "inflate: Eingabe zu kurz"});
    cases.push_back({"stored header cut", {0x01, 0x03, 0x00}, "inflate: Eingabe zu kurz"});
    cases.push_back({"empty input", {}, "inflate: Eingabe zu kurz"});
    cases.push_back({"no final block", {0x00, 0x00, 0x00, 0xFF, 0xFF}, "inflate: Eingabe zu kurz"});
    for (const Case& c : cases) EXPECT_EQ(inflate_error(c.in), c.error) << c.name;
}

TEST(Inflate, OutputLimitIsExact) {
    Bits b;
    b.header(1, 1);
    b.fixed('a');
    b.fixed(285);
    b.code(0, 5);
    b.fixed(256);  // 259 bytes
    std::vector<std::uint8_t> out;
    EXPECT_EQ(orvane::inflate(b.bytes.data(), b.bytes.size(), 0, nullptr, 259).size(), 259u);
    EXPECT_EQ(inflate_error(b.bytes, 258), "inflate: mehr Ausgabe als erlaubt");
    EXPECT_EQ(inflate_error(b.bytes, 1), "inflate: mehr Ausgabe als erlaubt");

    const Bytes stored = {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'};
    EXPECT_EQ(text(orvane::inflate(stored.data(), stored.size(), 0, nullptr, 3)), "abc");
    EXPECT_EQ(inflate_error(stored, 2), "inflate: mehr Ausgabe als erlaubt");
}

TEST(Inflate, MatchNearTheEndOfTheBufferCopiesFromBeforeTheOutput) {
    // Nine literals and a match of 3 at distance 9: the output limit leaves fewer than 8 bytes
    // of room behind the match, so it is copied byte by byte from before the output position.
    Bits ok;
    ok.header(1, 1);
    for (char c : std::string("abcdefghi")) ok.fixed(static_cast<unsigned char>(c));
    ok.fixed(257);  // length 3
    ok.code(6, 5);
    ok.put(0, 2);  // distance 9
    ok.fixed(256);
    EXPECT_EQ(text(orvane::inflate(ok.bytes.data(), ok.bytes.size(), 0, nullptr, 12)), "abcdefghiabc");
}

TEST(Inflate, LimitHoldsAgainstABomb) {
    // One fixed block of 100000 matches of 258 bytes: about 25 MB from 100 kB.
    Bits b;
    b.header(1, 1);
    b.fixed(0);
    for (int i = 0; i < 100000; ++i) {
        b.fixed(285);
        b.code(0, 5);
    }
    b.fixed(256);
    EXPECT_EQ(inflate_error(b.bytes, 1 << 20), "inflate: mehr Ausgabe als erlaubt");
    // A huge size hint reserves no more than the input can produce.
    const Bytes tiny = {0x03, 0x00};  // fixed block, end of block only
    EXPECT_TRUE(orvane::inflate(tiny.data(), tiny.size(), SIZE_MAX).empty());
}

TEST(Inflate, DynamicBlockWithSingleDistanceCode) {
    // Literal 'a' length 1, end of block and symbol 257 (length 3) length 2; one distance
    // code of length 1.
    std::vector<unsigned> lengths(258, 0);
    lengths['a'] = 1;
    lengths[256] = 2;
    lengths[257] = 2;
    lengths.push_back(1);  // distance symbol 0
    Bits b;
    dynamic_header(b, 258, 1, plain(lengths));
    b.code(0, 1);  // 'a'
    b.code(3, 2);  // 257
    b.code(0, 1);  // distance 1
    b.code(2, 2);  // end of block
    EXPECT_EQ(text(orvane::inflate(b.bytes.data(), b.bytes.size(), 0)), "aaaa");
}

TEST(Inflate, DynamicBlockWithFifteenBitCodes) {
    // Lengths 1..14 for 'A'..'N', 15 for 'Z' and for the end of block: a complete code
    // whose long codes need more than one table lookup.
    std::vector<unsigned> lengths(257, 0);
    for (unsigned k = 0; k < 14; ++k) lengths['A' + k] = k + 1;
    lengths['Z'] = 15;
    lengths[256] = 15;
    lengths.push_back(1);
    // Canonical codes: length k+1 gets (2^(k+1) - 2); the two 15-bit codes 0x7FFE ('Z') and 0x7FFF.
    Bits b;
    dynamic_header(b, 257, 1, plain(lengths));
    std::string expected;
    for (int round = 0; round < 3; ++round) {
        for (unsigned k = 0; k < 14; ++k) {
            b.code((1u << (k + 1)) - 2, k + 1);
            expected += static_cast<char>('A' + k);
        }
        b.code(0x7FFE, 15);
        expected += 'Z';
    }
    b.code(0x7FFF, 15);
    EXPECT_EQ(text(orvane::inflate(b.bytes.data(), b.bytes.size(), 0)), expected);
}

TEST(Inflate, DynamicHeaderErrors) {
    struct Case {
        const char* name;
        Bytes in;
        const char* error;
    };
    std::vector<Case> cases;
    {
        Bits b;
        b.header(1, 2);
        b.put(30, 5);  // HLIT 287
        b.put(0, 5);
        b.put(0, 4);
        b.put(0, 32);
        cases.push_back({"HLIT 287", b.bytes, "inflate: zu viele Codelängen"});
        Bits c;
        c.header(1, 2);
        c.put(0, 5);
        c.put(30, 5);  // HDIST 31
        c.put(0, 4);
        c.put(0, 32);
        cases.push_back({"HDIST 31", c.bytes, "inflate: zu viele Codelängen"});
    }
    {
        Bits b;
        dynamic_header(b, 257, 1, {16});
        b.put(0, 2);
        b.put(0, 16);
        cases.push_back({"repeat first", b.bytes, "inflate: Wiederholung ohne Vorgänger"});
    }
    {
        Bits b;
        dynamic_header(b, 257, 1, {18});
        b.put(127, 7);  // 138 zeros
        b.code(18, 5);
        b.put(127, 7);  // 276 in all, 258 allowed
        b.put(0, 16);
        cases.push_back({"repeat past the end", b.bytes, "inflate: zu viele Codelängen"});
    }
    {
        std::vector<unsigned> lengths(258, 0);
        lengths['a'] = 1;
        lengths['b'] = 1;
        lengths.push_back(1);
        Bits b;
        dynamic_header(b, 258, 1, plain(lengths));
        b.put(0, 16);
        cases.push_back({"no end of block", b.bytes, "inflate: kein Blockende-Code"});
    }
    {
        std::vector<unsigned> lengths(258, 0);
        lengths['a'] = 1;
        lengths['b'] = 1;
        lengths[256] = 1;
        lengths.push_back(1);
        Bits b;
        dynamic_header(b, 258, 1, plain(lengths));
        b.put(0, 16);
        cases.push_back({"over-subscribed", b.bytes, "inflate: übervoller Huffman-Code"});
    }
    {
        Bits b;
        b.header(1, 2);
        b.put(0, 5);
        b.put(0, 5);
        b.put(0, 4);
        for (int i = 0; i < 4; ++i) b.put(1, 3);  // four code-length codes of length 1
        b.put(0, 16);
        cases.push_back({"over-subscribed code-length code", b.bytes, "inflate: übervoller Huffman-Code"});
    }
    {
        // Incomplete code: 'a' = 0, end of block = 10, and 11 has no symbol.
        std::vector<unsigned> lengths(257, 0);
        lengths['a'] = 1;
        lengths[256] = 2;
        lengths.push_back(1);
        Bits b;
        dynamic_header(b, 257, 1, plain(lengths));
        b.code(0, 1);
        b.code(3, 2);
        b.put(0, 16);
        cases.push_back({"bits of no code", b.bytes, "inflate: ungültiger Huffman-Code"});
    }
    for (const Case& c : cases) EXPECT_EQ(inflate_error(c.in), c.error) << c.name;
}

TEST(Inflate, RoundTripsWriterStreams) {
    Bytes data;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 300000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Runs, repeats and noise.
        data.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? seed >> 24 : (i / 64) % 13));
    }
    for (auto kind : {orvane::sample::DeflateKind::stored, orvane::sample::DeflateKind::fixed}) {
        const Bytes in = orvane::sample::deflate_stream(data, kind);
        std::size_t used = 0;
        EXPECT_EQ(orvane::inflate(in.data(), in.size(), 1000, &used), data);
        EXPECT_EQ(used, in.size());
        EXPECT_EQ(orvane::inflate(in.data(), in.size(), data.size(), nullptr, data.size()), data);
    }
}

std::string zlib_error(const Bytes& in) {
    return orvane::test::error_of<std::runtime_error>([&] { orvane::zlib_decompress(in.data(), in.size(), 0); });
}

TEST(ZlibDecompress, HeadersAndTrailer) {
    const Bytes payload = {'z', 'l', 'i', 'b', 'z', 'l', 'i', 'b'};
    Bytes good = orvane::sample::zlib_stream(payload, orvane::sample::DeflateKind::fixed);
    for (std::uint8_t flg : {0x9C, 0x01, 0xDA}) {
        good[1] = flg;
        EXPECT_EQ(orvane::zlib_decompress(good.data(), good.size(), 0), payload) << int{flg};
    }
    Bytes bad = good;
    bad[1] = 0x9D;
    EXPECT_EQ(zlib_error(bad), "zlib: kein Deflate-Kopf");
    bad[1] = 0xBB;  // preset dictionary
    EXPECT_EQ(zlib_error(bad), "zlib: kein Deflate-Kopf");
    bad = good;
    bad[0] = 0x79;
    bad[1] = 0x00;  // 0x7900 % 31 != 0 anyway; CM 9
    EXPECT_EQ(zlib_error(bad), "zlib: kein Deflate-Kopf");
    EXPECT_EQ(zlib_error({0x78, 0x01, 0x03, 0x00, 0x00}), "zlib: Eingabe zu kurz");

    Bytes cut(good.begin(), good.end() - 4);
    EXPECT_EQ(orvane::zlib_decompress(cut.data(), cut.size(), 0), payload);
    Bytes wrong = good;
    wrong.back() ^= 1;
    EXPECT_EQ(zlib_error(wrong), "zlib: Adler-32 stimmt nicht");
    Bytes extra = good;
    extra.push_back(0x42);
    EXPECT_EQ(orvane::zlib_decompress(extra.data(), extra.size(), 0), payload);
}

TEST(ZlibDecompress, PassesTheLimitToInflate) {
    const Bytes payload(1000, 7);
    const Bytes in = orvane::sample::zlib_stream(payload, orvane::sample::DeflateKind::fixed);
    EXPECT_EQ(orvane::zlib_decompress(in.data(), in.size(), 1000, 1000), payload);
    try {
        orvane::zlib_decompress(in.data(), in.size(), 1000, 999);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "inflate: mehr Ausgabe als erlaubt");
    }
}

std::size_t into(const Bytes& in, Bytes& out) {
    return orvane::zlib_decompress_into(in.data(), in.size(), out.data(), out.size());
}

TEST(ZlibDecompressInto, StopsQuietlyWhenTheBufferIsFull) {
    Bytes payload;
    for (int i = 0; i < 5000; ++i) payload.push_back(static_cast<std::uint8_t>(i * i / 7));
    for (auto kind : {orvane::sample::DeflateKind::stored, orvane::sample::DeflateKind::fixed}) {
        const Bytes in = orvane::sample::zlib_stream(payload, kind);
        // Exactly the size, one more, and buffers that end inside literals, matches and blocks.
        for (std::size_t capacity : {std::size_t{5000}, std::size_t{5001}, std::size_t{4999}, std::size_t{1000},
                                     std::size_t{1}, std::size_t{0}}) {
            // A guard byte behind the buffer shows that nothing is written past it.
            Bytes out(capacity + 1, 0xEE);
            const std::size_t got = orvane::zlib_decompress_into(in.data(), in.size(), out.data(), capacity);
            const std::size_t want = std::min<std::size_t>(capacity, payload.size());
            ASSERT_EQ(got, want) << static_cast<int>(kind) << " " << capacity;
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got), payload.begin()));
            EXPECT_EQ(out[capacity], 0xEE);
        }
        // A whole stream still has its trailer tested; a cut one has none to test.
        Bytes wrong = in;
        wrong.back() ^= 1;
        Bytes out(5000);
        EXPECT_EQ(orvane::test::error_of<std::runtime_error>([&] { into(wrong, out); }), "zlib: Adler-32 stimmt nicht");
        out.resize(4000);
        EXPECT_EQ(into(wrong, out), 4000u);
    }
    // A match of 258 at distance 1 cut after its first bytes repeats the last byte.
    Bits b;
    b.put(0x78, 8);
    b.put(0x01, 8);
    b.header(1, 1);
    b.fixed('q');
    b.fixed(285);
    b.code(0, 5);
    b.fixed(256);
    Bytes out(10);
    EXPECT_EQ(into(b.bytes, out), 10u);
    EXPECT_EQ(text(out), "qqqqqqqqqq");
    // Broken data still fails.
    Bytes bad = {0x78, 0x01, 0x07, 0, 0, 0};
    EXPECT_EQ(orvane::test::error_of<std::runtime_error>([&] { into(bad, out); }), "inflate: Blocktyp 3 gibt es nicht");
}

TEST(Adler32, KnownValuesAndLongInput) {
    const std::string w = "Wikipedia";
    EXPECT_EQ(orvane::adler32(reinterpret_cast<const std::uint8_t*>(w.data()), w.size()), 0x11E60398u);
    const Bytes ff(100000, 0xFF);  // sums that need the periodic reduction
    EXPECT_EQ(orvane::adler32(ff.data(), ff.size()), orvane::sample::writer_adler32(ff));
}

}  // namespace
