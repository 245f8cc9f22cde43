#include "data/inflate.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace orvane {
namespace {

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

// A decode table entry, 32 bits:
//   bits 0..4   bits the entry consumes (the code length, or the root bits for a link)
//   bits 5..7   kind
//   bits 8..15  extra bits to read after the code (for a link: the sub-table's index bits)
//   bits 16..31 value: literal, base length, base distance, code-length symbol, sub-table start
// An entry of 0 means that no code starts with these bits.
enum Kind : std::uint32_t {
    k_none = 0,
    k_literal = 1,  // also: a plain symbol (code-length codes)
    k_length = 2,   // also: a distance
    k_end = 3,
    k_link = 4,
    k_bad_length = 5,
    k_bad_distance = 6,
};

constexpr std::uint32_t make_entry(std::uint32_t bits, std::uint32_t kind, std::uint32_t extra, std::uint32_t value) {
    return bits | (kind << 5) | (extra << 8) | (value << 16);
}
constexpr std::uint32_t entry_bits(std::uint32_t e) { return e & 31; }
constexpr std::uint32_t entry_kind(std::uint32_t e) { return (e >> 5) & 7; }
constexpr std::uint32_t entry_extra(std::uint32_t e) { return (e >> 8) & 0xFF; }
constexpr std::uint32_t entry_value(std::uint32_t e) { return e >> 16; }

constexpr std::array<std::uint16_t, 29> length_base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> distance_base = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> distance_extra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, 19> code_length_order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr unsigned litlen_root = 10;
constexpr unsigned distance_root = 8;
constexpr unsigned code_length_root = 7;
// Root table plus the largest possible sub-tables: at most one per symbol, each at most
// 2^(15 - root) entries.
constexpr std::size_t litlen_table_size = (1u << litlen_root) + 288 * (1u << (15 - litlen_root));
constexpr std::size_t distance_table_size = (1u << distance_root) + 32 * (1u << (15 - distance_root));

enum class TableKind { litlen, distance, code_length };

std::uint32_t symbol_entry(TableKind kind, unsigned symbol, unsigned bits) {
    switch (kind) {
        case TableKind::litlen:
            if (symbol < 256) return make_entry(bits, k_literal, 0, symbol);
            if (symbol == 256) return make_entry(bits, k_end, 0, 0);
            if (symbol <= 285) return make_entry(bits, k_length, length_extra[symbol - 257], length_base[symbol - 257]);
            return make_entry(bits, k_bad_length, 0, 0);
        case TableKind::distance:
            if (symbol < 30) return make_entry(bits, k_length, distance_extra[symbol], distance_base[symbol]);
            return make_entry(bits, k_bad_distance, 0, 0);
        case TableKind::code_length:
            break;
    }
    return make_entry(bits, k_literal, 0, symbol);
}

unsigned reverse_bits(unsigned code, unsigned length) {
    unsigned r = 0;
    for (unsigned i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// Builds a canonical Huffman decode table from code lengths (0 = symbol unused). Codes of
// up to root bits decode with one lookup; longer ones through a sub-table linked from the
// root entry of their first root bits. An incomplete code is accepted; its unused bit
// patterns stay 0.
void build_table(const std::uint8_t* lengths, unsigned n, unsigned root, TableKind kind, std::uint32_t* table) {
    std::array<unsigned, 16> counts{};
    for (unsigned s = 0; s < n; ++s) ++counts[lengths[s]];
    counts[0] = 0;
    int left = 1;
    for (unsigned len = 1; len <= 15; ++len) {
        left = left * 2 - static_cast<int>(counts[len]);
        if (left < 0) fail("inflate: übervoller Huffman-Code");
    }
    std::array<unsigned, 16> offsets{};
    for (unsigned len = 1; len < 15; ++len) offsets[len + 1] = offsets[len] + counts[len];
    std::array<std::uint16_t, 288> symbols{};
    unsigned total = 0;
    for (unsigned s = 0; s < n; ++s) {
        if (lengths[s] != 0) {
            symbols[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
            ++total;
        }
    }

    // Canonical codes in order, with their bit-reversed form (the stream sends codes
    // most significant bit first, the bit buffer is read least significant bit first).
    std::array<std::uint16_t, 288> reversed{};
    std::array<std::uint8_t, 288> code_lengths{};
    {
        unsigned code = 0;
        unsigned i = 0;
        for (unsigned len = 1; len <= 15; ++len) {
            for (unsigned k = 0; k < counts[len]; ++k, ++i) {
                reversed[i] = static_cast<std::uint16_t>(reverse_bits(code++, len));
                code_lengths[i] = static_cast<std::uint8_t>(len);
            }
            code <<= 1;
        }
    }

    const unsigned root_size = 1u << root;
    std::fill(table, table + root_size, 0u);
    std::size_t next_free = root_size;
    const unsigned root_mask = root_size - 1;
    unsigned current_prefix = ~0u;
    std::size_t sub_start = 0;
    unsigned sub_bits = 0;
    for (unsigned i = 0; i < total; ++i) {
        const unsigned len = code_lengths[i];
        const std::uint32_t value = symbol_entry(kind, symbols[i], len);
        if (len <= root) {
            for (unsigned at = reversed[i]; at < root_size; at += 1u << len) table[at] = value;
            continue;
        }
        const unsigned prefix = reversed[i] & root_mask;
        if (prefix != current_prefix) {
            // Codes sharing a prefix are neighbours in canonical order; the longest decides
            // the size of their sub-table.
            unsigned longest = len;
            for (unsigned j = i + 1; j < total && (reversed[j] & root_mask) == prefix; ++j) {
                longest = std::max<unsigned>(longest, code_lengths[j]);
            }
            current_prefix = prefix;
            sub_bits = longest - root;
            sub_start = next_free;
            next_free += std::size_t{1} << sub_bits;
            std::fill(table + sub_start, table + next_free, 0u);
            table[prefix] = make_entry(root, k_link, sub_bits, static_cast<std::uint32_t>(sub_start));
        }
        const unsigned sub_len = len - root;
        const std::uint32_t sub_value = (value & ~31u) | sub_len;
        for (unsigned at = reversed[i] >> root; at < (1u << sub_bits); at += 1u << sub_len) {
            table[sub_start + at] = sub_value;
        }
    }
}

struct FixedTables {
    std::array<std::uint32_t, litlen_table_size> litlen{};
    std::array<std::uint32_t, distance_table_size> distance{};
    FixedTables() {
        std::array<std::uint8_t, 288> lengths{};
        for (unsigned s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        build_table(lengths.data(), 288, litlen_root, TableKind::litlen, litlen.data());
        std::array<std::uint8_t, 30> dist{};
        dist.fill(5);
        build_table(dist.data(), 30, distance_root, TableKind::distance, distance.data());
    }
};

const FixedTables& fixed_tables() {
    static const FixedTables tables;
    return tables;
}

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

class Inflater {
public:
    // Output into a vector of its own, grown as needed.
    Inflater(const std::uint8_t* input, std::size_t input_size, std::size_t expected, std::size_t limit)
        : in_(input), end_(input + input_size), begin_(input), limit_(limit), bounded_(limit != 0) {
        // The hint may come from an untrusted header: never reserve more than the input
        // could possibly produce (a deflate code of 2 bits yields at most 258 bytes).
        std::size_t cap = expected;
        const std::size_t most = input_size > (SIZE_MAX - 1024) / 1032 ? SIZE_MAX : input_size * 1032 + 1024;
        cap = std::min(cap, most);
        if (limit_ != 0) cap = std::min(cap, limit_);
        owned_.resize(cap);
        out_ = owned_.data();
        cap_ = owned_.size();
    }

    // Output into the caller's buffer; decoding stops quietly when it is full.
    Inflater(const std::uint8_t* input, std::size_t input_size, std::uint8_t* out, std::size_t capacity)
        : in_(input),
          end_(input + input_size),
          begin_(input),
          limit_(capacity),
          bounded_(true),
          stop_when_full_(true),
          out_(out),
          cap_(capacity) {}

    // Decodes up to the final block, or until a caller's buffer is full.
    void run(std::size_t* used) {
        bool final_block = false;
        try {
            while (!final_block) {
                final_block = bits(1) != 0;
                const std::uint32_t type = bits(2);
                if (type == 0) {
                    stored_block();
                } else if (type == 1) {
                    const FixedTables& f = fixed_tables();
                    huffman_block(f.litlen.data(), f.distance.data());
                } else if (type == 2) {
                    dynamic_block();
                } else {
                    fail("inflate: Blocktyp 3 gibt es nicht");
                }
            }
        } catch (const OutputFull&) {
            full_ = true;
        }
        if (used != nullptr) *used = static_cast<std::size_t>(in_ - begin_) - bitcount_ / 8;
    }

    std::vector<std::uint8_t> take_output() {
        owned_.resize(pos_);
        return std::move(owned_);
    }
    std::size_t size() const { return pos_; }
    bool full() const { return full_; }

private:
    // Thrown when a caller's buffer is full and more output follows; ends the decoding quietly.
    struct OutputFull {};

    // Tops the bit buffer up to at least 56 bits where 8 input bytes remain, else byte by byte.
    inline void refill() {
        if (end_ - in_ >= 8) {
            buffer_ |= load64(in_) << bitcount_;
            in_ += (63 - bitcount_) >> 3;
            bitcount_ |= 56;
        } else {
            while (bitcount_ < 56 && in_ < end_) {
                buffer_ |= std::uint64_t{*in_++} << bitcount_;
                bitcount_ += 8;
            }
        }
    }

    inline std::uint32_t bits(unsigned n) {
        if (bitcount_ < n) {
            refill();
            if (bitcount_ < n) fail("inflate: Eingabe zu kurz");
        }
        const auto v = static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
        buffer_ >>= n;
        bitcount_ -= n;
        return v;
    }

    // Decodes one code with full checks; returns its (leaf) entry with the code consumed.
    std::uint32_t decode(const std::uint32_t* table, unsigned root) {
        if (bitcount_ < 15) refill();
        std::uint32_t e = table[buffer_ & ((1u << root) - 1)];
        if (entry_kind(e) == k_link) {
            const std::uint32_t sub = table[entry_value(e) + ((buffer_ >> root) & ((1u << entry_extra(e)) - 1))];
            e = sub == 0 ? 0 : (sub & ~31u) | (entry_bits(sub) + root);
        }
        if (e == 0) {
            // Matching bit by bit would read 15 bits before giving up.
            if (bitcount_ < 15) fail("inflate: Eingabe zu kurz");
            fail("inflate: ungültiger Huffman-Code");
        }
        const unsigned n = entry_bits(e);
        if (bitcount_ < n) fail("inflate: Eingabe zu kurz");
        buffer_ >>= n;
        bitcount_ -= n;
        return e;
    }

    // Makes room for n more bytes. Past the limit it fails, or, for a caller's buffer, answers
    // false: the caller then stores what still fits and stops.
    bool make_room(std::size_t n) {
        if (bounded_ && n > limit_ - pos_) {
            if (!stop_when_full_) fail("inflate: mehr Ausgabe als erlaubt");
            return false;
        }
        if (cap_ - pos_ >= n) return true;
        std::size_t want = std::max({pos_ + n, cap_ * 2, std::size_t{1} << 16});
        if (bounded_) want = std::min(want, limit_);
        owned_.resize(want);
        out_ = owned_.data();
        cap_ = owned_.size();
        return true;
    }

    // Fills a caller's buffer to the end with the first bytes of a match and stops.
    [[noreturn]] void fill_and_stop(std::size_t dist) {
        std::uint8_t* o = out_ + pos_;
        const std::uint8_t* s = o - dist;
        const std::size_t n = cap_ - pos_;
        for (std::size_t k = 0; k < n; ++k) o[k] = s[k];
        pos_ = cap_;
        throw OutputFull{};
    }

    void stored_block() {
        // The bits left in the current byte are dropped, whole buffered bytes go back.
        in_ -= bitcount_ / 8;
        buffer_ = 0;
        bitcount_ = 0;
        if (end_ - in_ < 4) fail("inflate: Eingabe zu kurz");
        const unsigned len = in_[0] | (in_[1] << 8);
        const unsigned nlen = in_[2] | (in_[3] << 8);
        in_ += 4;
        if (len != (~nlen & 0xFFFF)) fail("inflate: gespeicherter Block mit falscher Länge");
        if (static_cast<std::size_t>(end_ - in_) < len) fail("inflate: Eingabe zu kurz");
        if (len == 0) return;
        if (!make_room(len)) {
            std::memcpy(out_ + pos_, in_, cap_ - pos_);
            pos_ = cap_;
            throw OutputFull{};
        }
        std::memcpy(out_ + pos_, in_, len);
        pos_ += len;
        in_ += len;
    }

    void dynamic_block() {
        const unsigned hlit = bits(5) + 257;
        const unsigned hdist = bits(5) + 1;
        const unsigned hclen = bits(4) + 4;
        if (hlit > 286 || hdist > 30) fail("inflate: zu viele Codelängen");
        std::array<std::uint8_t, 19> cl_lengths{};
        for (unsigned i = 0; i < hclen; ++i) cl_lengths[code_length_order[i]] = static_cast<std::uint8_t>(bits(3));
        std::array<std::uint32_t, 1u << code_length_root> cl_table{};
        build_table(cl_lengths.data(), 19, code_length_root, TableKind::code_length, cl_table.data());

        std::array<std::uint8_t, 286 + 30> lengths{};
        const unsigned total = hlit + hdist;
        unsigned i = 0;
        while (i < total) {
            const unsigned symbol = entry_value(decode(cl_table.data(), code_length_root));
            if (symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t value = 0;
            unsigned repeat;
            if (symbol == 16) {
                if (i == 0) fail("inflate: Wiederholung ohne Vorgänger");
                value = lengths[i - 1];
                repeat = 3 + bits(2);
            } else if (symbol == 17) {
                repeat = 3 + bits(3);
            } else {
                repeat = 11 + bits(7);
            }
            if (repeat > total - i) fail("inflate: zu viele Codelängen");
            std::fill_n(lengths.begin() + i, repeat, value);
            i += repeat;
        }
        if (lengths[256] == 0) fail("inflate: kein Blockende-Code");
        build_table(lengths.data(), hlit, litlen_root, TableKind::litlen, litlen_.data());
        build_table(lengths.data() + hlit, hdist, distance_root, TableKind::distance, distance_.data());
        huffman_block(litlen_.data(), distance_.data());
    }

    void huffman_block(const std::uint32_t* litlen, const std::uint32_t* distance) {
        constexpr std::uint32_t litlen_mask = (1u << litlen_root) - 1;
        constexpr std::uint32_t distance_mask = (1u << distance_root) - 1;
        for (;;) {
            // Fast loop: one refill covers a whole length/distance pair (at most 48 bits),
            // and there is room for the longest match plus an 8-byte overrun.
            while (end_ - in_ >= 8 && cap_ - pos_ >= 258 + 8) {
                refill();
                std::uint32_t e = litlen[buffer_ & litlen_mask];
                if (entry_kind(e) == k_literal) {
                    buffer_ >>= entry_bits(e);
                    bitcount_ -= entry_bits(e);
                    out_[pos_++] = static_cast<std::uint8_t>(entry_value(e));
                    e = litlen[buffer_ & litlen_mask];
                    if (entry_kind(e) == k_literal) {
                        buffer_ >>= entry_bits(e);
                        bitcount_ -= entry_bits(e);
                        out_[pos_++] = static_cast<std::uint8_t>(entry_value(e));
                        continue;
                    }
                    if (bitcount_ < 48) continue;  // refill before a pair
                }
                if (entry_kind(e) == k_link) {
                    const std::uint32_t sub =
                        litlen[entry_value(e) + ((buffer_ >> litlen_root) & ((1u << entry_extra(e)) - 1))];
                    if (sub == 0) break;  // let the careful path report it
                    e = (sub & ~31u) | (entry_bits(sub) + litlen_root);
                    if (entry_kind(e) == k_literal) {
                        buffer_ >>= entry_bits(e);
                        bitcount_ -= entry_bits(e);
                        out_[pos_++] = static_cast<std::uint8_t>(entry_value(e));
                        continue;
                    }
                }
                if (entry_kind(e) != k_length) break;  // end of block and errors: careful path
                buffer_ >>= entry_bits(e);
                bitcount_ -= entry_bits(e);
                const unsigned extra = entry_extra(e);
                const std::size_t length = entry_value(e) + (buffer_ & ((1u << extra) - 1));
                buffer_ >>= extra;
                bitcount_ -= extra;

                std::uint32_t d = distance[buffer_ & distance_mask];
                if (entry_kind(d) == k_link) {
                    const std::uint32_t sub =
                        distance[entry_value(d) + ((buffer_ >> distance_root) & ((1u << entry_extra(d)) - 1))];
                    d = sub == 0 ? 0 : (sub & ~31u) | (entry_bits(sub) + distance_root);
                }
                if (entry_kind(d) != k_length) {
                    pending_length_ = length;
                    distance_symbol(distance);
                    continue;
                }
                buffer_ >>= entry_bits(d);
                bitcount_ -= entry_bits(d);
                const unsigned dextra = entry_extra(d);
                const std::size_t dist = entry_value(d) + (buffer_ & ((1u << dextra) - 1));
                buffer_ >>= dextra;
                bitcount_ -= dextra;
                if (dist > pos_) fail("inflate: Distanz vor dem Anfang");
                copy_match(dist, length);
            }

            // Careful path: one symbol with every check.
            const std::uint32_t e = decode(litlen, litlen_root);
            switch (entry_kind(e)) {
                case k_literal:
                    if (!make_room(1)) throw OutputFull{};
                    out_[pos_++] = static_cast<std::uint8_t>(entry_value(e));
                    break;
                case k_end:
                    return;
                case k_length: {
                    pending_length_ = entry_value(e) + bits(entry_extra(e));
                    distance_symbol(distance);
                    break;
                }
                default:
                    fail("inflate: ungültiges Längensymbol");
            }
        }
    }

    // Decodes the distance of a pair whose length is pending and copies it, with every check.
    void distance_symbol(const std::uint32_t* distance) {
        const std::uint32_t d = decode(distance, distance_root);
        if (entry_kind(d) != k_length) fail("inflate: ungültiges Distanzsymbol");
        const std::size_t dist = entry_value(d) + bits(entry_extra(d));
        if (dist > pos_) fail("inflate: Distanz vor dem Anfang");
        const std::size_t length = pending_length_;
        if (!make_room(length)) fill_and_stop(dist);
        if (cap_ - pos_ >= length + 8) {
            copy_match(dist, length);
        } else {
            // Near the end of the buffer: byte by byte, the source taken once before the output.
            std::uint8_t* o = out_ + pos_;
            const std::uint8_t* s = o - dist;
            for (std::size_t k = 0; k < length; ++k) o[k] = s[k];
            pos_ += length;
        }
    }

    // Copies a match; the buffer has at least 8 bytes of room behind it.
    inline void copy_match(std::size_t dist, std::size_t length) {
        std::uint8_t* o = out_ + pos_;
        const std::uint8_t* s = o - dist;
        pos_ += length;
        if (dist >= 8) {
            std::uint8_t* const stop = o + length;
            do {
                std::memcpy(o, s, 8);
                o += 8;
                s += 8;
            } while (o < stop);
        } else if (dist == 1) {
            std::memset(o, *s, length);
        } else {
            for (std::size_t k = 0; k < length; ++k) o[k] = s[k];
        }
    }

    const std::uint8_t* in_;
    const std::uint8_t* end_;
    const std::uint8_t* begin_;
    std::uint64_t buffer_ = 0;
    unsigned bitcount_ = 0;
    std::size_t limit_;
    bool bounded_;
    bool stop_when_full_ = false;
    bool full_ = false;
    std::vector<std::uint8_t> owned_;
    std::uint8_t* out_ = nullptr;
    std::size_t cap_ = 0;
    std::size_t pos_ = 0;
    std::size_t pending_length_ = 0;
    // Filled by build_table before use; left uninitialised to keep small streams cheap.
    std::array<std::uint32_t, litlen_table_size> litlen_;
    std::array<std::uint32_t, distance_table_size> distance_;
};

}  // namespace

std::vector<std::uint8_t> inflate(const std::uint8_t* input, std::size_t input_size, std::size_t expected_size,
                                  std::size_t* used_bytes, std::size_t output_limit) {
    auto inflater = std::make_unique<Inflater>(input, input_size, expected_size, output_limit);
    inflater->run(used_bytes);
    return inflater->take_output();
}

std::uint32_t adler32(const std::uint8_t* data, std::size_t size, std::uint32_t previous) {
    constexpr std::uint32_t base = 65521;
    constexpr std::size_t nmax = 5552;  // the most bytes before s2 could pass 32 bits
    std::uint32_t s1 = previous & 0xFFFF;
    std::uint32_t s2 = previous >> 16;
    while (size > 0) {
        std::size_t n = std::min(size, nmax);
        size -= n;
        // Blocks of 32 bytes: the block's sum and position-weighted sum are independent
        // of each other, so the compiler can vectorise them.
        while (n >= 32) {
            std::uint32_t sum = 0;
            std::uint32_t weighted = 0;
            for (std::uint32_t k = 0; k < 32; ++k) {
                sum += data[k];
                weighted += (32 - k) * data[k];
            }
            s2 += 32 * s1 + weighted;
            s1 += sum;
            data += 32;
            n -= 32;
        }
        while (n--) {
            s1 += *data++;
            s2 += s1;
        }
        s1 %= base;
        s2 %= base;
    }
    return (s2 << 16) | s1;
}

namespace {

// Checks the two header bytes of a zlib stream; the deflate data follows them.
void check_zlib_header(const std::uint8_t* input, std::size_t input_size) {
    if (input_size < 6) fail("zlib: Eingabe zu kurz");
    const unsigned cmf = input[0];
    const unsigned flg = input[1];
    if ((cmf & 0x0F) != 8 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20) != 0) fail("zlib: kein Deflate-Kopf");
}

// Tests the Adler-32 trailer behind used bytes of deflate data, when it is there.
void check_adler(const std::uint8_t* input, std::size_t input_size, std::size_t used, const std::uint8_t* out,
                 std::size_t size) {
    if (input_size - 2 - used < 4) return;
    const std::uint8_t* t = input + 2 + used;
    const std::uint32_t stored =
        (std::uint32_t{t[0]} << 24) | (std::uint32_t{t[1]} << 16) | (std::uint32_t{t[2]} << 8) | std::uint32_t{t[3]};
    if (adler32(out, size) != stored) fail("zlib: Adler-32 stimmt nicht");
}

}  // namespace

std::vector<std::uint8_t> zlib_decompress(const std::uint8_t* input, std::size_t input_size, std::size_t expected_size,
                                          std::size_t output_limit) {
    check_zlib_header(input, input_size);
    std::size_t used = 0;
    std::vector<std::uint8_t> out = inflate(input + 2, input_size - 2, expected_size, &used, output_limit);
    check_adler(input, input_size, used, out.data(), out.size());
    return out;
}

std::size_t zlib_decompress_into(const std::uint8_t* input, std::size_t input_size, std::uint8_t* out,
                                 std::size_t capacity) {
    check_zlib_header(input, input_size);
    auto inflater = std::make_unique<Inflater>(input + 2, input_size - 2, out, capacity);
    std::size_t used = 0;
    inflater->run(&used);
    if (!inflater->full()) check_adler(input, input_size, used, out, inflater->size());
    return inflater->size();
}

}  // namespace orvane
