// The merge of mods' netscript files into a quest-script tree: two mods, each with one file for
// the sample's script folder (the input's two parts), merged in load order over the sample tree;
// then every function of the merged tree is looked up by name and decoded.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "data/game_files.hpp"
#include "fuzz_support.hpp"
#include "sample_game/sample_scripts.hpp"
#include "script/net_script_listing.hpp"
#include "script/script_tree.hpp"

namespace {

std::string prepare() {
    const std::string game = orvane::fuzz::scratch_folder() + "/game";
    orvane::sample::write_sample_scripts(game);
    for (const char* mod : {"a", "b"}) {
        const std::string ini = std::string("name=") + mod + "\n";
        orvane::fuzz::write_scratch(std::string("game/mods/") + mod + "/mod.ini",
                                    reinterpret_cast<const std::uint8_t*>(ini.data()), ini.size());
    }
    const std::string order = "a\nb\n";
    orvane::fuzz::write_scratch("game/mods/load_order.txt", reinterpret_cast<const std::uint8_t*>(order.data()),
                                order.size());
    return game;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string game = prepare();
    const auto parts = orvane::fuzz::split_parts(data, size, 2);
    const char* files[] = {"game/mods/a/netscript/bin/TYPE_NPC_LUMINAR/quests.nsa",
                           "game/mods/b/netscript/bin/type_npc_luminar/more.nsa"};
    for (std::size_t i = 0; i < 2; ++i) {
        if (i < parts.size()) {
            orvane::fuzz::write_scratch(files[i], parts[i]);
        } else {
            std::filesystem::remove(orvane::fuzz::scratch_folder() + "/" + files[i]);
        }
    }
    try {
        const orvane::GameFiles game_files(game, game + "/mods");
        const orvane::script::ScriptTree tree =
            orvane::script::load_game_script_tree(game_files, orvane::sample::sample_script_folder);
        const auto& functions = tree.tables.functions;
        for (std::size_t i = 1; i < functions.size() && i < 512; ++i) {
            (void)tree.tables.find_function(functions[i].name);
            (void)orvane::script::dump_script_tree(tree, static_cast<int>(i));
        }
    } catch (const std::exception&) {
    }
    return 0;
}
