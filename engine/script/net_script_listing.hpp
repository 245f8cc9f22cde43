#pragma once

// Compiled NetScript to text: the listing of one function of a script tree, in the form the
// assembler reads back.

#include <string>
#include <string_view>

#include "script/script_record.hpp"

namespace orvane::script {

struct ScriptTree;

// Header line, one line per record, and a "Rest" line for bytes that are no record.
std::string dump_script_tree(const ScriptTree& tree, int index);

// Double quotes around the bytes; control bytes, bytes above 0x7E, '"' and '\' as \xHH.
std::string quote_text(std::string_view text);
// The text of one decoded record, without its offset column.
std::string record_text(const ScriptRecord& record);

}  // namespace orvane::script
