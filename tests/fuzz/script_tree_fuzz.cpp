// A quest script folder (FunkCode, StartCode, QuestCode, QuestPoolCode, Vectoren, DefPos) and
// the records of every function decoded as the listing decodes them.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "fuzz_support.hpp"
#include "script/net_script_listing.hpp"
#include "script/script_tree.hpp"

// Spreads the input over six file names in one scratch folder, loads the folder as a script tree
// and lists its functions. The folder outlives a run, so each of the six files is written or
// removed before the load.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const names[] = {"FunkCode.bin",      "StartCode.bin", "QuestCode.bin",
                                        "QuestPoolCode.bin", "Vectoren.bin",  "DefPos.bin"};
    const auto parts = orvane::fuzz::split_parts(data, size, 6);
    const std::string folder = orvane::fuzz::scratch_folder() + "/script";
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string name = std::string("script/") + names[i];
        if (i < parts.size()) {
            orvane::fuzz::write_scratch(name, parts[i]);
        } else {
            // A file left by an earlier input would make the result depend on the order of inputs.
            std::remove((orvane::fuzz::scratch_folder() + "/" + name).c_str());
        }
    }
    try {
        orvane::script::ScriptTree tree = orvane::script::load_start_script_tree(folder);
        // At most 512 functions are listed, which bounds the run for a large table.
        for (std::size_t i = 0; i < tree.tables.functions.size() && i < 512; ++i) {
            (void)orvane::script::dump_script_tree(tree, static_cast<int>(i));
        }
        (void)tree.tables.find_function("main");
    } catch (const std::exception&) {
    }
    return 0;
}
