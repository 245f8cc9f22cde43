/*
 * Turns the compiled code of one script function into lines of text. dump_script_tree walks the
 * code by record length, decodes each record and lets record_text choose a form for it;
 * operand_text writes the single operands and quote_text the names. Walking stops at the first
 * bytes that do not form a record, and their number becomes the last line.
 */
#include "script/net_script_listing.hpp"

#include <cstdio>

#include "script/script_tree.hpp"

namespace orvane::script {

namespace {

// Cuts its result at 127 characters, so it serves number fields only; names of any length are
// appended with quote_text.
std::string format(const char* pattern, auto... values) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

std::string operand_text(const ScriptArgument& a) {
    std::string out = format("%02X", a.tag);
    if (a.kind == 1) return out;
    out += ':';
    if (a.named && (a.kind == 14 || a.kind == 15 || a.kind == 17 || a.kind == 18)) {
        out += a.kind == 14 ? '@' : '$';
        out += quote_text(a.text);
    } else {
        // One number stands bare, as in 0B:5, and several stand in brackets, as in 04:(3,4,0). The
        // loop is also bounded by ints.size(), since count may be larger than the array.
        if (a.count == 1) {
            out += std::to_string(a.ints[0]);
        } else if (a.count >= 2) {
            out += '(';
            for (std::uint8_t i = 0; i < a.count && i < a.ints.size(); ++i) {
                if (i > 0) out += ',';
                out += std::to_string(a.ints[i]);
            }
            out += ')';
        }
        if ((a.kind >= 10 && a.kind <= 13) || (a.kind == 16 && a.ints[0] == 1)) {
            if (a.count > 0) out += ',';
            out += quote_text(a.text);
        }
        if (a.has_second) {
            out += ',';
            out += quote_text(a.second);
        }
    }
    if (a.truncated) out += "!abgeschnitten";
    return out;
}

}  // namespace

std::string quote_text(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        // Without the cast a signed char would be widened with its sign, and byte E4 would print
        // as FFFFFFE4 instead of E4.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
            out += format("\\x%02X", c);
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

std::string record_text(const ScriptRecord& record) {
    std::string out = opcode_name(record.opcode);
    const ByteView body = record.body;
    if (record.opcode == opcode_dialog_entry && body.size == dialog_entry_size) {
        const DialogEntry entry = read_dialog_entry(body);
        out += ' ' + quote_text(entry.name) + " fn=" + std::to_string(entry.function) +
               " bild=" + std::to_string(entry.picture);
    } else if (record.opcode == opcode_block_choice && body.size == 2) {
        // Only a body of exactly the selector is listed as one: longer bodies would not come back.
        out += ' ' + std::to_string(body.read<std::uint16_t>(0));
    } else if (record.raw) {
        // A raw body is listed by its size alone, so its bytes cannot be read back from this line.
        out += " roh[" + std::to_string(body.size) + "]";
    } else {
        for (const ScriptArgument& a : record.arguments) out += ' ' + operand_text(a);
        if (record.bad_tag) out += " !Fehler-Tag";
    }
    return out;
}

std::string dump_script_tree(const ScriptTree& tree, int index) {
    const auto& functions = tree.tables.functions;
    if (index < 0 || static_cast<std::size_t>(index) >= functions.size())
        return "Funktion " + std::to_string(index) + " fehlt\n";
    const ScriptFunction& f = functions[static_cast<std::size_t>(index)];
    std::string out = format("#%d @%d +%d quest=%d region=%d ", index, f.offset, f.length, f.quest, f.region) +
                      quote_text(f.name) + "\n";

    const std::span<const std::uint8_t> code = tree.function_code(index);
    std::size_t pos = 0;
    ScriptRecord record;
    while (pos < code.size()) {
        std::uint16_t opcode = 0;
        std::uint16_t length = 0;
        // The length includes the four header bytes. A length of 0 would keep pos in place
        // forever, and one past the end would read outside the code. With 8 bytes left and a
        // length of 10 the walk stops and the listing ends in "Rest 8 Byte".
        if (!read_record_header(code.data(), code.size(), pos, opcode, length) || length < 4 ||
            code.size() - pos < length) {
            break;
        }
        decode_script_record(code.data(), code.size(), pos, record);
        out += format("  %5u  ", static_cast<unsigned>(pos)) + record_text(record) + "\n";
        pos += length;
    }
    if (pos < code.size()) out += "  Rest " + std::to_string(code.size() - pos) + " Byte\n";
    return out;
}

}  // namespace orvane::script
