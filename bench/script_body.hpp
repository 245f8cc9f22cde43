#pragma once

// A looping body in place of a function of the started sample game, for the script benchmarks.

#include <cstdint>
#include <string>
#include <vector>

#include "script/net_script_assembler.hpp"
#include "script/script_tree.hpp"

namespace orvane::bench {

// The body's code (its NetScript text, or its records as they are when `raw` is given) in place
// of the function's, which then runs for anyone; false when the text does not assemble.
inline bool install_body(script::ScriptTree& tree, int index, const std::string& text,
                         const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> code = raw;
    if (code.empty()) {
        const script::AssemblyResult r = script::assemble_net_script("funktion \"Messung\"\n" + text + "ende\n");
        if (r.functions.size() != 1 || !r.functions[0].ok) return false;
        code = r.functions[0].code;
    }
    script::ScriptFunction& f = tree.tables.functions[static_cast<std::size_t>(index)];
    f.offset = static_cast<std::int32_t>(tree.funk_code.size());
    f.length = static_cast<std::int32_t>(code.size());
    f.quest = -1;
    tree.funk_code.insert(tree.funk_code.end(), code.begin(), code.end());
    return true;
}

}  // namespace orvane::bench
