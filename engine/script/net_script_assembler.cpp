/*
 * Turns the text form of scripts into record bytes, grouped by function. assemble_net_script walks
 * the lines, opens and closes functions and hands record lines to assemble_record_line. That
 * splits a line into tokens, finds the opcode and builds the body: two opcodes have a layout of
 * their own, the others go operand by operand through parse_operand_value and encode_operand.
 * Failures come back as false with a German message, and the walk goes on, so one run can report
 * several bad lines.
 */
#include "script/net_script_assembler.hpp"

#include <cstdio>
#include <optional>

#include "data/file_io.hpp"
#include "data/shown_name.hpp"
#include "script/ascii_text.hpp"
#include "script/script_record.hpp"

namespace orvane::script {

namespace {

// Together these accept 32-bit values in signed or unsigned notation: -1 and 4294967295 both pass
// and both become FF FF FF FF.
constexpr std::int64_t i32_low = -2147483648LL;
constexpr std::int64_t i32_high = 4294967295LL;  // written as its 32-bit pattern
// Leading numbers that announce a name: encode_operand writes name_guard for kind 14 and
// variable_guard for kind 15, and refuses the same value as a plain number.
constexpr std::int32_t name_guard = -2;
constexpr std::int32_t variable_guard = -1234567;
// Both limits count bytes of the decoded name, so an umlaut in UTF-8 uses two.
constexpr std::size_t max_function_name = 63;
constexpr std::size_t max_dialog_name = 64;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string tag_prefix(std::uint8_t tag) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "Tag %02X: ", tag);
    return buffer;
}

// The range check of the encoder; the message names the value and the allowed range.
bool in_range(std::int64_t value, std::int64_t low, std::int64_t high, std::string& message) {
    if (value >= low && value <= high) return true;
    message = "Wert " + std::to_string(value) + " passt nicht in " + std::to_string(low) + ".." + std::to_string(high);
    return false;
}

// Keeps the low 8 bits. The wider writers build on this, low byte first: 0x1234 becomes 34 12.
void put_u8(std::vector<std::uint8_t>& out, std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u8(out, v);
    put_u8(out, v >> 8);
}
// The cast wraps modulo 2^32, so -2 and 4294967294 both give FE FF FF FF.
void put_i32(std::vector<std::uint8_t>& out, std::int64_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    put_u16(out, u);
    put_u16(out, u >> 16);
}
// The zero marks the end of the string, which works because parse_quoted lets no zero byte into
// the text.
void put_text(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Gives the value its 32 bits stand for: 4294967294 becomes -2. Guard and sign checks need this
// form, as comparing the 64-bit value would miss the unsigned notation.
std::int32_t as_i32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// A number filling the whole text, or nothing (message set when the number itself is bad).
std::optional<std::int64_t> whole_number(std::string_view text, std::string* message = nullptr) {
    std::int64_t value = 0;
    std::size_t used = 0;
    std::string m;
    if (!parse_number(text, value, used, m)) {
        if (message) *message = m;
        return std::nullopt;
    }
    // Trailing characters give nothing but leave the message alone, so for 12x the caller's own
    // wording stands.
    if (used != text.size()) return std::nullopt;
    return value;
}

// Known names are tried first, so one that itself begins with "op" is still found. Otherwise "op"
// plus a number is the raw opcode: op31 and op0x1F both give 31. It may lie beyond opcode_count,
// up to the 16 bits of the record header.
std::optional<std::uint16_t> opcode_of(const std::string& token) {
    for (std::uint32_t op = 0; op < opcode_count; ++op)
        if (equals_no_case(token, opcode_name(op))) return static_cast<std::uint16_t>(op);
    if (starts_with_no_case(token, "op") && token.size() > 2) {
        std::optional<std::int64_t> n = whole_number(std::string_view(token).substr(2));
        if (n && *n >= 0 && *n <= 65535) return static_cast<std::uint16_t>(*n);
    }
    return std::nullopt;
}

// Fixed layout of 80 bytes: -1, the name in 64 bytes, fn, bild and a final 0. The two fields may
// come in either order, and body stays untouched until every check has passed.
bool dialog_entry_body(const std::vector<std::string>& tokens, std::vector<std::uint8_t>& body, std::string& message) {
    const std::string usage = "erwartet DialogEintrag \"Name\" fn=<n> bild=<n>";
    std::string name;
    std::string parse_message;
    bool name_complete = false;
    if (tokens.size() >= 2) {
        std::size_t used = 0;
        // used must reach the end of the token, so that text glued behind the closing quote, as in
        // "a"b, is not accepted as a name.
        name_complete = parse_quoted(tokens[1], name, used, parse_message) && used == tokens[1].size();
    }
    std::optional<std::int64_t> fn;
    std::optional<std::int64_t> picture;
    bool fields_ok = tokens.size() == 4;
    for (std::size_t i = 2; i < tokens.size() && fields_ok; ++i) {
        std::optional<std::int64_t>* target = nullptr;
        std::string_view rest;
        if (tokens[i].rfind("fn=", 0) == 0) {
            target = &fn;
            rest = std::string_view(tokens[i]).substr(3);
        } else if (tokens[i].rfind("bild=", 0) == 0) {
            target = &picture;
            rest = std::string_view(tokens[i]).substr(5);
        }
        // *target is already set when the field came before. Refusing the repeat means four valid
        // tokens must hold both fn and bild.
        if (!target || *target) {
            fields_ok = false;
            break;
        }
        *target = whole_number(rest);
        if (!*target || **target < i32_low || **target > i32_high) fields_ok = false;
    }
    if (tokens.size() == 4 && name_complete && fields_ok && fn && picture && name.size() <= max_dialog_name) {
        put_i32(body, -1);
        body.insert(body.end(), name.begin(), name.end());
        // A name of exactly 64 bytes gets no padding and so no closing zero; only the field's
        // width bounds it.
        body.insert(body.end(), max_dialog_name - name.size(), 0);
        put_i32(body, *fn);
        put_i32(body, *picture);
        put_i32(body, 0);
        return true;
    }
    if (tokens.size() == 4 && name_complete) {
        message = usage + " (Name höchstens 64 Zeichen)";
    } else if (!parse_message.empty()) {
        message = parse_message;
    } else {
        message = usage;
    }
    return false;
}

bool block_choice_body(const std::vector<std::string>& tokens, std::vector<std::uint8_t>& body, std::string& message) {
    // Filled before the checks and left in place on success, so only the return value tells the
    // outcome.
    message = "erwartet BlockWahl <n>";
    if (tokens.size() != 2) return false;
    std::string number_message;
    std::optional<std::int64_t> n = whole_number(tokens[1], &number_message);
    if (!n) {
        if (!number_message.empty()) message = number_message;
        return false;
    }
    if (!in_range(*n, 0, 65535, message)) return false;
    put_u16(body, static_cast<std::uint32_t>(*n));
    return true;
}

}  // namespace

// Blanks and tabs separate only outside quotes, and quotes and escapes are kept for parse_quoted
// to decode: 0A:1,"a b" stays one token. Runs of blanks give no empty tokens, which is why callers
// may read token[0] without a check.
std::vector<std::string> split_tokens(std::string_view line) {
    std::vector<std::string> tokens;
    std::string current;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            current += c;
            // Takes the escaped character along unseen; otherwise an escaped quote would end the
            // quoted part and the next blank would split the token.
            if (c == '\\' && i + 1 < line.size()) {
                current += line[++i];
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == ' ' || c == '\t') {
            if (!current.empty()) tokens.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
            if (c == '"') quoted = true;
        }
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

// Decodes one string at the start of text. used counts source characters with both quotes, so
// "a\x41" gives used 7 and out aA. Whether anything may follow is for the caller to decide. After
// a failure out can hold a partial string.
bool parse_quoted(std::string_view text, std::string& out, std::size_t& used, std::string& message) {
    out.clear();
    if (text.empty() || text[0] != '"') {
        message = "Anführungszeichen erwartet";
        return false;
    }
    for (std::size_t i = 1; i < text.size();) {
        char c = text[i];
        if (c == '"') {
            used = i + 1;
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= text.size()) break;
            const char e = text[i + 1];
            if (e == '"' || e == '\\') {
                c = e;
                i += 2;
            } else if (e == 'x' && i + 3 < text.size() && hex_value(text[i + 2]) >= 0 && hex_value(text[i + 3]) >= 0) {
                // Exactly two hex digits are taken, so \x414 is the byte 41 followed by the
                // character 4.
                c = static_cast<char>(hex_value(text[i + 2]) * 16 + hex_value(text[i + 3]));
                i += 4;
            } else {
                message = "unbekanntes Escape \\" + shown_name(std::string_view(&e, 1));
                return false;
            }
        } else {
            ++i;
        }
        // Tested after decoding, so \x00 is caught like a raw zero byte. Either would cut the
        // string short in the form put_text writes.
        if (c == '\0') {
            message = "Nullbyte in Zeichenkette";
            return false;
        }
        out += c;
    }
    message = "Zeichenkette nicht geschlossen";
    return false;
}

// Reads an optional sign, an optional 0x and the digits of that base, then stops; used tells
// where. 12,5 gives 12 with used 2. The magnitude must stay below 2^32 on the negative side too,
// so callers still check their own range.
bool parse_number(std::string_view text, std::int64_t& out, std::size_t& used, std::string& message) {
    constexpr std::uint64_t limit = 1ULL << 32;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const bool hex = i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
    if (hex) i += 2;
    const std::size_t digits_start = i;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int d = hex ? hex_value(text[i]) : (is_digit(text[i]) ? text[i] - '0' : -1);
        if (d < 0) break;
        // Saturates so that any length of digits stays countable.
        magnitude = std::min<std::uint64_t>(magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(d), limit);
    }
    // digits_start lies behind sign and prefix, so a lone - or 0x is refused instead of read as 0.
    if (i == digits_start) {
        message = "Zahl erwartet bei \"" + shown_name(text) + "\"";
        return false;
    }
    if (magnitude >= limit) {
        message = "Zahl zu groß: " + shown_name(text.substr(0, i));
        return false;
    }
    out = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    used = i;
    return true;
}

// Accepts nothing, one name as @"..." or $"...", or a comma list. Numbers and strings land in
// separate lists, which loses their order relative to each other; hence a bare number after a
// string is refused. What the tag allows is left to encode_operand.
bool parse_operand_value(std::string_view text, OperandValue& out, std::string& message) {
    out = OperandValue{};
    // A token such as 0A: gets here. The empty value passes, and encode_operand then turns it
    // down.
    if (text.empty()) return true;
    if (text[0] == '@' || text[0] == '$') {
        out.named = true;
        out.sigil = text[0];
        std::string name;
        std::size_t used = 0;
        if (!parse_quoted(text.substr(1), name, used, message)) return false;
        if (1 + used < text.size()) {
            message = "Rest hinter dem Namen: " + shown_name(text.substr(1 + used));
            return false;
        }
        out.strings.push_back(std::move(name));
        return true;
    }
    std::size_t pos = 0;
    bool seen_text = false;
    for (;;) {
        // pos is below text.size() on every pass, since the checks at the end of the loop return
        // otherwise; rest[0] relies on that.
        const std::string_view rest = text.substr(pos);
        std::size_t used = 0;
        if (rest[0] == '"') {
            std::string s;
            if (!parse_quoted(rest, s, used, message)) return false;
            out.strings.push_back(std::move(s));
            seen_text = true;
            pos += used;
        } else if (rest[0] == '(') {
            // Parentheses only group: their numbers join the same flat list, so (1,2),3 equals
            // 1,2,3. An empty pair fails in parse_number.
            ++pos;
            for (;;) {
                std::int64_t n = 0;
                if (!parse_number(text.substr(pos), n, used, message)) return false;
                out.numbers.push_back(n);
                pos += used;
                if (pos < text.size() && text[pos] == ',') {
                    ++pos;
                } else if (pos < text.size() && text[pos] == ')') {
                    ++pos;
                    break;
                } else {
                    message = "\")\" erwartet";
                    return false;
                }
            }
        } else {
            std::int64_t n = 0;
            if (!parse_number(rest, n, used, message)) return false;
            if (seen_text) {
                message = "Zahl nach einer Zeichenkette";
                return false;
            }
            out.numbers.push_back(n);
            pos += used;
        }
        if (pos == text.size()) return true;
        if (text[pos] != ',') {
            message = "Komma erwartet bei \"" + shown_name(text.substr(pos)) + "\"";
            return false;
        }
        // A trailing comma has to fail here, before the next pass reads rest[0].
        if (++pos == text.size()) {
            message = "Wert fehlt nach dem Komma";
            return false;
        }
    }
}

// Checks one operand against the kind of its tag and appends both tag and value. After a failure
// body may already hold the tag, so the caller must discard it. last_operand matters for kind 13
// alone.
bool encode_operand(std::uint8_t tag, bool value_given, const OperandValue& value, bool last_operand,
                    std::vector<std::uint8_t>& body, std::string& message) {
    const std::uint8_t kind = argument_kind(tag);
    const std::string prefix = tag_prefix(tag);
    auto fail = [&](const std::string& text) {
        message = prefix + text;
        return false;
    };
    if (kind == 0) return fail("kein gültiger Tag");
    if (kind == 1) {
        if (value_given) return fail("Marke ohne Wert");
        body.push_back(tag);
        return true;
    }
    if (!value_given) return fail("Wert fehlt");
    body.push_back(tag);

    const auto& numbers = value.numbers;
    const auto& strings = value.strings;
    // A named value fails even where its single string would fit the count, so @"x" is no
    // substitute for the plain "x" of kind 10.
    auto shape = [&](std::size_t n, std::size_t s) {
        if (!value.named && numbers.size() == n && strings.size() == s) return true;
        message = prefix + "erwartet " + std::to_string(n) + " Zahl(en) und " + std::to_string(s) + " Zeichenkette(n)";
        return false;
    };
    auto all_in = [&](std::int64_t low, std::int64_t high) {
        for (std::int64_t n : numbers)
            if (!in_range(n, low, high, message)) return false;
        return true;
    };
    // The named branches use this without a check, because parse_operand_value gives a named value
    // exactly one string.
    const std::string& name = strings.empty() ? std::string() : strings[0];

    switch (kind) {
        case 2:
            if (!shape(1, 0) || !all_in(0, 255)) return false;
            put_u8(body, static_cast<std::uint32_t>(numbers[0]));
            return true;
        case 3:
        case 4:
        case 5:
            // Kinds 3, 4 and 5 take 1, 2 and 4 words. The range joins signed and unsigned
            // notation: -1 and 65535 both write FF FF.
            if (!shape(kind == 3 ? 1 : kind == 4 ? 2 : 4, 0) || !all_in(-32768, 65535)) return false;
            for (std::int64_t n : numbers) put_u16(body, static_cast<std::uint32_t>(n));
            return true;
        case 6:
        case 7:
        case 8:
        case 9:
            // The count follows from the kind: 6 to 9 take 1 to 4 numbers, so kind 8 adds 12 bytes
            // after the tag.
            if (!shape(static_cast<std::size_t>(kind - 5), 0) || !all_in(i32_low, i32_high)) return false;
            for (std::int64_t n : numbers) put_i32(body, n);
            return true;
        case 10:
            if (!shape(0, 1)) return false;
            put_text(body, strings[0]);
            return true;
        case 11:
            if (!shape(0, 2)) return false;
            put_text(body, strings[0]);
            put_text(body, strings[1]);
            return true;
        case 12:
            if (!shape(1, 1) || !all_in(i32_low, i32_high)) return false;
            put_i32(body, numbers[0]);
            put_text(body, strings[0]);
            return true;
        case 13: {
            // No count is written, so the sign has to tell whether a second string follows.
            // -1,"a","b" passes, 5,"a","b" does not, and -1,"a" passes only as the last operand.
            if (value.named || numbers.size() != 1 || strings.empty() || strings.size() > 2)
                return fail("erwartet Zahl,\"Name\" oder Zahl,\"Name\",\"Ausdruck\"");
            if (!all_in(i32_low, i32_high)) return false;
            // The reader sees the 32-bit form, so that is the one whose sign counts.
            const bool negative = as_i32(numbers[0]) < 0;
            if (strings.size() == 2 && !negative) return fail("zweite Zeichenkette nur bei negativer Zahl");
            if (strings.size() == 2 && strings[1].empty()) return fail("zweite Zeichenkette darf nicht leer sein");
            if (strings.size() == 1 && negative && !last_operand)
                return fail(
                    "negative Zahl ohne Ausdruck nur als letzter Operand (der Leser nähme den nächsten als Ausdruck)");
            put_i32(body, numbers[0]);
            put_text(body, strings[0]);
            if (strings.size() == 2) put_text(body, strings[1]);
            return true;
        }
        case 14:
            if (value.named) {
                if (value.sigil != '@') return fail("Positionsname mit @\"...\"");
                put_i32(body, name_guard);
                put_text(body, name);
                return true;
            }
            if (!shape(3, 0) || !all_in(i32_low, i32_high)) return false;
            // Only the first number can be mistaken for the guard. -2 and its unsigned twin
            // 4294967294 are refused there, while 5,-2,-2 is accepted.
            if (as_i32(numbers[0]) == name_guard) return fail("erste Zahl -2 ist der Wächter für Namen");
            for (std::int64_t n : numbers) put_i32(body, n);
            return true;
        case 15:
            if (value.named) {
                if (value.sigil != '$') return fail("Variablenname mit $\"...\"");
                put_i32(body, variable_guard);
                put_text(body, name);
                return true;
            }
            if (!shape(1, 0) || !all_in(i32_low, i32_high)) return false;
            if (as_i32(numbers[0]) == variable_guard) return fail("Zahl ist der Wächter für Variablennamen");
            put_i32(body, numbers[0]);
            return true;
        case 16:
            if (!value.named && numbers.size() == 1 && strings.size() <= 1) {
                if (!in_range(numbers[0], 0, 255, message)) return false;
                // The string belongs to 1 and to no other number: 1,"x" and 0 pass, 1 alone and
                // 0,"x" fail.
                if ((numbers[0] == 1) != (strings.size() == 1))
                    return fail("Zeichenkette genau dann, wenn die Zahl 1 ist");
                put_u8(body, static_cast<std::uint32_t>(numbers[0]));
                if (numbers[0] == 1) put_text(body, strings[0]);
                return true;
            }
            // The form is already wrong here; a number out of range is still reported in
            // preference to the general message.
            for (std::int64_t n : numbers)
                if (!in_range(n, 0, 255, message)) return false;
            return fail("erwartet Zahl oder 1,\"Text\"");
        case 17:
            if (value.named) {
                if (value.sigil != '$') return fail("Variablenverweis mit $\"...\"");
                body.insert(body.end(), {0x9F, 0xEF, 0xBE, 0xED, 0xFE});
                put_text(body, name);
                return true;
            }
            if (!shape(1, 0) || !all_in(i32_low, i32_high)) return false;
            put_i32(body, numbers[0]);
            return true;
        case 18:
            // Unlike kind 17 there is no number form, and the fixed bytes before the name lack the
            // leading 0x9F.
            if (!value.named || value.sigil != '$') return fail("Variablenverweis mit $\"...\"");
            body.insert(body.end(), {0xEF, 0xBE, 0xED, 0xFE});
            put_text(body, name);
            return true;
        default:
            return fail("kein gültiger Tag");
    }
}

bool assemble_record_line(std::string_view line, std::vector<std::uint8_t>& code, std::string& message) {
    const std::vector<std::string> tokens = split_tokens(trim(std::string(line)));
    if (tokens.empty()) {
        message = "leere Zeile";
        return false;
    }
    const std::optional<std::uint16_t> opcode = opcode_of(tokens[0]);
    if (!opcode) {
        message = "unbekannter Datensatztyp " + shown_name(tokens[0]);
        return false;
    }
    // Built apart from code and joined at the end, so a record that fails halfway leaves the
    // earlier ones in code intact.
    std::vector<std::uint8_t> body;
    if (*opcode == opcode_dialog_entry) {
        if (!dialog_entry_body(tokens, body, message)) return false;
    } else if (*opcode == opcode_block_choice) {
        if (!block_choice_body(tokens, body, message)) return false;
    } else {
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            const std::string& token = tokens[i];
            if (token[0] == '!') {
                message = "Datensatz mit Markierung " + shown_name(token) +
                          " (abgeschnitten oder Fehler-Tag) ist nicht übersetzbar";
                return false;
            }
            // Two hex digits, then the end or a colon: 0A and 0A:5 pass, A:5 and 0A5 do not.
            if (token.size() < 2 || hex_value(token[0]) < 0 || hex_value(token[1]) < 0 ||
                (token.size() > 2 && token[2] != ':')) {
                message = "Operand \"" + shown_name(token) + "\": erwartet TT oder TT:wert";
                return false;
            }
            const auto tag = static_cast<std::uint8_t>(hex_value(token[0]) * 16 + hex_value(token[1]));
            const bool value_given = token.size() > 2;
            OperandValue value;
            if (value_given && !parse_operand_value(std::string_view(token).substr(3), value, message)) {
                message = tag_prefix(tag) + message;
                return false;
            }
            if (!encode_operand(tag, value_given, value, i + 1 == tokens.size(), body, message)) return false;
        }
    }
    // The length word also counts the opcode and itself, 4 bytes in all. A body of 3 bytes is
    // written with length 7, and 65531 is the largest that fits.
    if (body.size() + 4 > 65535) {
        message = "Datensatz länger als 65.535 Byte";
        return false;
    }
    put_u16(code, *opcode);
    put_u16(code, static_cast<std::uint32_t>(body.size() + 4));
    code.insert(code.end(), body.begin(), body.end());
    return true;
}

// A function with a bad line stays in the result with ok cleared and still holds the records that
// did assemble, so look at ok before using its code. Errors outside a function show up in errors
// alone.
AssemblyResult assemble_net_script(std::string_view text) {
    AssemblyResult result;
    // An index and not a pointer, because push_back may move the functions.
    std::optional<std::size_t> open;  // index of the open function
    auto error = [&](std::int32_t line, const std::string& message) {
        result.errors.push_back("Zeile " + std::to_string(line) + ": " + message);
    };

    std::int32_t line_number = 0;
    // Without a further newline end becomes the size and start the size plus 1, which ends the
    // loop. Empty text counts as one empty line.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line = trim(std::string(text.substr(start, end - start)));
        start = end + 1;
        ++line_number;
        // A UTF-8 byte order mark would stick to the first token and hide a header or comment
        // sign. The second trim removes blanks behind it.
        if (line_number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line = trim(line.substr(3));

        if (line.empty() || line[0] == ';' || line.rfind("//", 0) == 0) continue;
        // # directly before a digit opens a function, as in #12 "Name"; other lines starting with
        // # are comments.
        const bool listing_header = line[0] == '#' && line.size() > 1 && is_digit(line[1]);
        if (line[0] == '#' && !listing_header) continue;

        const std::vector<std::string> tokens = split_tokens(line);
        if (tokens.empty()) continue;

        if (listing_header || equals_no_case(tokens[0], "funktion") || equals_no_case(tokens[0], "function")) {
            AssembledFunction f;
            f.first_line = line_number;
            bool named = false;
            for (std::size_t i = 1; i < tokens.size(); ++i) {
                const std::string& token = tokens[i];
                if (token[0] == '"') {
                    std::string name;
                    std::size_t used = 0;
                    std::string message;
                    if (!parse_quoted(token, name, used, message)) {
                        error(line_number, message);
                        f.ok = false;
                    } else if (used != token.size()) {
                        error(line_number,
                              "Rest hinter dem Namen: " + shown_name(std::string_view(token).substr(used)));
                        f.ok = false;
                    } else {
                        f.name = std::move(name);
                        named = true;
                    }
                    continue;
                }
                std::optional<std::int64_t> n;
                const bool is_quest = token.rfind("quest=", 0) == 0;
                const bool is_region = token.rfind("region=", 0) == 0;
                if (is_quest || is_region) n = whole_number(std::string_view(token).substr(is_quest ? 6 : 7));
                // What is no whole number in the signed 32-bit range falls through to the error
                // below, so quest=4294967295 is refused although 32-bit operands accept that
                // value.
                if (n && *n >= i32_low && *n <= 2147483647LL) {
                    (is_quest ? f.has_quest : f.has_region) = true;
                    (is_quest ? f.quest : f.region) = static_cast<std::int32_t>(*n);
                    continue;
                }
                // These extra tokens are tolerated only in headers of the # form; after funktion
                // they are errors.
                if (listing_header && (token[0] == '@' || token[0] == '+' || token[0] == '#')) continue;
                error(line_number, "unbekannte Angabe " + shown_name(token));
                f.ok = false;
            }
            if (!named || f.name.empty() || f.name.size() > max_function_name) {
                error(line_number, "Funktionsname fehlt oder ist länger als 63 Zeichen");
                f.ok = false;
            }
            // Stored even when the header is bad, so the records below still have a function to go
            // to and do not each raise an error about being outside one.
            result.functions.push_back(std::move(f));
            // A header takes over at once, so "ende" may be left out between two functions.
            open = result.functions.size() - 1;
            continue;
        }

        if (equals_no_case(tokens[0], "ende") || equals_no_case(tokens[0], "end")) {
            if (open) {
                open.reset();
            } else {
                error(line_number, "\"ende\" ohne Funktion");
            }
            continue;
        }

        // A leading decimal number is dropped before the record type is read: 12 op5 00 becomes
        // op5 00.
        std::size_t digits = 0;
        while (digits < line.size() && is_digit(line[digits])) ++digits;
        const std::string record = trim(line.substr(digits));
        // Tested before the check for an open function, so this message is also the one given
        // outside a function.
        if (record.rfind("Rest ", 0) == 0) {
            error(line_number, "Rest-Bytes des Disassemblers sind nicht übersetzbar");
            if (open) result.functions[*open].ok = false;
            continue;
        }
        if (!open) {
            error(line_number, "Datensatz außerhalb einer Funktion");
            continue;
        }
        std::string message;
        AssembledFunction& f = result.functions[*open];
        if (!assemble_record_line(record, f.code, message)) {
            error(line_number, message);
            f.ok = false;
        }
    }
    return result;
}

}  // namespace orvane::script
