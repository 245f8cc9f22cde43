#pragma once

// NetScript text (.nsa) to records: the assembler of the mods' script files. It needs
// nothing beyond the record tables, so the launcher carries the same code for its mod checks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::script {

struct OperandValue {
    std::vector<std::int64_t> numbers;
    std::vector<std::string> strings;  // a name given with a sigil is strings[0]
    bool named = false;
    char sigil = 0;  // '@' or '$' with named
};

struct AssembledFunction {
    std::string name;
    bool has_quest = false;
    std::int32_t quest = -1;
    bool has_region = false;
    std::int32_t region = 0;
    std::vector<std::uint8_t> code;
    std::int32_t first_line = 0;
    bool ok = true;
};

struct AssemblyResult {
    std::vector<AssembledFunction> functions;
    std::vector<std::string> errors;  // "Zeile <n>: <message>", in text order
};

AssemblyResult assemble_net_script(std::string_view text);

// The pieces of the assembler, each reporting its first problem in message.
std::vector<std::string> split_tokens(std::string_view line);
// A quoted text at the start of text; used is how many characters it took.
bool parse_quoted(std::string_view text, std::string& out, std::size_t& used, std::string& message);
// A signed number at the start of text (decimal or 0x hex, magnitude below 2^32).
bool parse_number(std::string_view text, std::int64_t& out, std::size_t& used, std::string& message);
bool parse_operand_value(std::string_view text, OperandValue& out, std::string& message);
bool encode_operand(std::uint8_t tag, bool value_given, const OperandValue& value, bool last_operand,
                    std::vector<std::uint8_t>& body, std::string& message);
// Appends one record to code, or leaves code as it is and reports why not.
bool assemble_record_line(std::string_view line, std::vector<std::uint8_t>& code, std::string& message);

}  // namespace orvane::script
