// fuzz_seeds DIR: writes the sample game into DIR/game and a seed corpus for every fuzz target
// into DIR/<target>, from the sample game's files and the writers of tests/sample_game.
#include <zlib.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/file_io.hpp"
#include "data/mod_tables.hpp"
#include "data/settings.hpp"
#include "fuzz_game.hpp"
#include "fuzz_support.hpp"
#include "interact/interaction_state.hpp"
#include "launcher/launcher_ini.hpp"
#include "net/datagrams.hpp"
#include "net/packet_writer.hpp"
#include "render/model_archive.hpp"
#include "sample_game/bmp_writer.hpp"
#include "sample_game/hero_file_writer.hpp"
#include "sample_game/item_table_writer.hpp"
#include "sample_game/pe_writer.hpp"
#include "sample_game/png_writer.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/sample_native_saves.hpp"
#include "sample_game/script_writer.hpp"
#include "sample_game/texture_writer.hpp"
#include "sample_game/tga_writer.hpp"
#include "sample_game/wav_writer.hpp"
#include "sample_game/weapon_table_writer.hpp"
#include "sample_game/world_table_writer.hpp"
#include "sample_game/worst_records.hpp"
#include "sample_game/zip_writer.hpp"
#include "save/game_state.hpp"
#include "savefile/save_payload.hpp"
#include "savefile/save_slot_file.hpp"
#include "script/net_script_listing.hpp"
#include "script/script_tree.hpp"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Both paths are set by main before anything is seeded; the helpers below read them instead of
// taking them as arguments.
fs::path out_root;
fs::path game;

// The corpus folder is the target's name plus "_fuzz", so seed("png", "argb.png", ...) writes
// DIR/png_fuzz/argb.png. An existing file is replaced, which makes a second run repeatable, but it
// also means that names must differ within one target or the later seed takes the place of the
// earlier.
void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path folder = out_root / (target + "_fuzz");
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void seed_text(const std::string& target, const std::string& name, const std::string& text) {
    seed(target, name, Bytes(text.begin(), text.end()));
}

Bytes game_file(const std::string& relative) { return orvane::read_file((game / relative).string()); }

// Takes its bytes by value, so the caller's buffer keeps its old content and can be seeded again
// without the prefix. Many targets read this first byte as a selector.
Bytes prefixed(std::uint8_t first, Bytes rest) {
    rest.insert(rest.begin(), first);
    return rest;
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Packs the data in a single deflate call, either with the zlib wrapper or as a bare deflate
// stream, so that the inflate target gets both forms.
Bytes compressed(const Bytes& data, bool zlib_header) {
    z_stream z{};
    // A window value of 15 writes the zlib header and checksum around the stream; the negative
    // value leaves both out.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, zlib_header ? 15 : -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound has to come after deflateInit2, because the bound depends on the settings
    // chosen there. With that much room one call with Z_FINISH can complete the stream.
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // The buffer was sized for the worst case, so it is cut to the bytes really written before
    // deflateEnd releases the state.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Gives neighbouring pixels different values in red, green and blue: pixel 1 is 0x80010203 and
// pixel 34 is 0x80224466. Alpha stays at 0x80 for pictures as small as the ones made here.
std::vector<std::uint32_t> gradient(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint32_t> argb(w * h);
    for (std::uint32_t i = 0; i < argb.size(); ++i) argb[i] = 0x80000000u | (i * 0x010203u);
    return argb;
}

void archives() {
    for (const char* pak : {"PAK/Creature.pak", "PAK/Items00.pak", "PAK/MOTIONS.PAK", "PAK/Weapon.pak", "PAK/mixed.pak",
                            "PAK/models03.pak", "PAK/sndProfiles.pak", "PAK/sound.pak", "PAK/texture.pak",
                            "PAK/tiles.pak", "World/Triggers.PAK", "World/Floor.PAK"}) {
        seed("pak_archive", fs::path(pak).filename().string(), game_file(pak));
    }
    seed("texture_archive", "texture03.pak", game_file("PAK/texture03.pak"));
    // The first byte tells the target which of the two record layouts follows, so it has to change
    // together with the file.
    seed("record_archive", "floor", prefixed(1, game_file("World/Floor.PAK")));
    seed("record_archive", "static", prefixed(0, game_file("World/Static.PAK")));
    seed("model_archive", "models.pak", game_file("PAK/models.pak"));
    seed("model_archive", "models03.pak", game_file("PAK/models03.pak"));
    seed("mix_archive", "mixed.pak", game_file("PAK/mixed.pak"));
    seed("iso_archive", "tiles.pak", game_file("PAK/tiles.pak"));

    orvane::ModelArchive models((game / "PAK/models.pak").string());
    Bytes first_model;
    // Each entry that has bytes becomes a seed of its own. An entry that is not a model is also
    // joined to the first model found, model first, so that the target can use the two together.
    // An entry of that sort that comes before the first model is seeded only alone.
    for (std::uint32_t i = 0; i < models.entry_count(); ++i) {
        const Bytes grn = models.read_entry(i);
        // Empty entries are passed over, and since the names use the entry's index, the numbering
        // may have gaps.
        if (grn.empty()) continue;
        seed("grn", "entry" + std::to_string(i), grn);
        if (models.entry(i).is_model && first_model.empty()) first_model = grn;
        if (!models.entry(i).is_model && !first_model.empty()) {
            seed("grn", "model_and_motion" + std::to_string(i), orvane::fuzz::join_parts({first_model, grn}));
        }
    }
}

void images() {
    using namespace orvane::sample;
    seed("png", "argb.png", png_from_argb(7, 5, gradient(7, 5)));
    PngSpec palette;
    palette.width = 4;
    palette.height = 3;
    palette.colour = 3;
    palette.depth = 2;
    // A depth of 2 bits allows indices 0 to 3, hence four colours of three bytes. The transparency
    // list covers only the first two; by the PNG rules the others are opaque.
    palette.palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    palette.trns = {0, 128};
    seed("png", "palette.png", png_file(palette, {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2}));
    // Colour type 4 is grey with alpha, so each pixel needs two samples and the picture 9 * 9 * 2
    // = 162. The filter list names all five PNG row filters, and 9 by 9 is large enough for every
    // interlace pass to hold pixels.
    PngSpec interlaced;
    interlaced.width = 9;
    interlaced.height = 9;
    interlaced.colour = 4;
    interlaced.depth = 16;
    interlaced.interlace = 1;
    interlaced.filters = {0, 1, 2, 3, 4};
    seed("png", "interlaced.png", png_file(interlaced, std::vector<std::uint16_t>(9 * 9 * 2, 0x1234)));

    TgaSpec tga;
    tga.width = 5;
    tga.height = 4;
    // Four bytes for each of the 5 * 4 pixels, 80 in all. The same buffer is used again below for
    // the run-length form, image type 10, where equal pixels pack into runs.
    Bytes pixels(5 * 4 * 4, 0x5A);
    seed("tga", "plain.tga", tga_file(tga, pixels));
    tga.image_type = 10;
    seed("tga", "rle.tga", tga_file(tga, tga_rle(pixels, 4)));
    // Adds the pictures of the sample mods. game_file expects a path below the game folder, so the
    // iterator's full path is made relative first.
    for (const auto& node : fs::recursive_directory_iterator(game / "mods")) {
        if (node.path().extension() == ".tga")
            seed("tga", node.path().filename().string(), game_file(fs::relative(node.path(), game).string()));
    }
    seed("bmp", "bits24.bmp", bmp_file(6, 3, 24, gradient(6, 3)));
    seed("bmp", "bits32.bmp", bmp_file(6, 3, 32, gradient(6, 3), true));
    // The first byte names the format, 0 for PNG, 1 for TGA and 2 for BMP, and has to agree with
    // the picture behind it.
    seed("image_file", "png", prefixed(0, png_from_argb(3, 3, gradient(3, 3))));
    seed("image_file", "tga", prefixed(1, tga_file(TgaSpec{}, Bytes(4, 9))));
    seed("image_file", "bmp", prefixed(2, bmp_file(3, 3, 24, gradient(3, 3))));

    Bytes bitmap = bmp_file(4, 4, 24, gradient(4, 4));
    bitmap.erase(bitmap.begin(), bitmap.begin() + 14);  // a bitmap resource has no file header
    // In Windows resources type 2 is a bitmap and type 3 an icon. The header was cut off above
    // because the resource form starts directly with the bitmap's info header.
    seed("pe_resources", "program.exe", pe_file({{2, 101, "", bitmap}, {3, 1, "", Bytes(40, 1)}}));
    seed("pe_resources", "program64.exe", pe_file({{2, 102, "", bitmap}}, true));

    const Bytes text = game_file("PAK/Weapon.pak");
    for (bool zlib : {false, true}) {
        // The input starts with the unpacked size, high byte first, and a flag for the zlib
        // wrapper; the packed stream follows. Only the low 16 bits of the size are kept.
        Bytes in = {static_cast<std::uint8_t>(text.size() >> 8), static_cast<std::uint8_t>(text.size()),
                    static_cast<std::uint8_t>(zlib)};
        const Bytes packed = compressed(text, zlib);
        in.insert(in.end(), packed.begin(), packed.end());
        seed("inflate", zlib ? "zlib" : "raw", in);
    }
    // Size 0 * 256 + 100 with no zlib wrapper, matching the 100 letters packed below. The stream
    // is made by the sample writer so that its block uses the fixed Huffman codes, which zlib need
    // not choose by itself.
    Bytes fixed = {0, 100, 0};
    const Bytes fixed_stream = deflate_stream(Bytes(100, 'a'), DeflateKind::fixed);
    fixed.insert(fixed.end(), fixed_stream.begin(), fixed_stream.end());
    seed("inflate", "fixed", fixed);
}

void tables() {
    // The order is part of the seed format: the index is written as the first byte, and
    // balance_tables_fuzz.cpp picks its reader from it. A new table has to take the same place in
    // both.
    const char* bins[] = {"bin/Balance.bin", "bin/World.bin",  "bin/World2.bin",      "bin/sets.bin", "bin/wpmod.bin",
                          "bin/wea.bin",     "bin/treppe.bin", "bin/static10_18.bin", "bin/merc.bin", "bin/Rust.bin"};
    for (std::uint8_t i = 0; i < 10; ++i) {
        seed("balance_tables", fs::path(bins[i]).stem().string(), prefixed(i, game_file(bins[i])));
    }
    // Uses selector 8 like bin/merc.bin, since it has the same kind of content. It needs a name of
    // its own, because the file stem "merc" is already taken in this corpus.
    seed("balance_tables", "addon_merc", prefixed(8, game_file("bin/Addon/merc.bin")));
    seed("creature_table", "Creature.pak", game_file("PAK/Creature.pak"));
    seed("motion_table", "MOTIONS.PAK", game_file("PAK/MOTIONS.PAK"));
    seed("trigger_table", "Triggers.PAK", game_file("World/Triggers.PAK"));
    seed("weapon_table", "Weapon.pak", game_file("PAK/Weapon.pak"));
    seed("sound_profiles", "sndProfiles.pak", game_file("PAK/sndProfiles.pak"));
    seed("spf_archive", "sndProfiles.pak", game_file("PAK/sndProfiles.pak"));
    seed("text_table", "global.res", game_file("scripts/us/global.res"));
}

// The sample game's texture and item tables are megabytes (a few runs a second, and the fuzzer
// then makes inputs as long); small files of the same formats run thousands of times a second.
void small_tables() {
    using namespace orvane::sample;
    seed("texture_archive", "small",
         texture_archive_file({texture_entry_argb32("stein", 4, 4, gradient(4, 4)),
                               {},
                               texture_entry_argb4444("gras", 8, 2, gradient(8, 2))}));
    ItemTableRecordSpec sword;
    sword.kind = 4;
    sword.category = 1;
    sword.name = "SCHWERT.GRN";
    sword.resource_id = 1;
    sword.weapon_index = 1;
    sword.texture = 2;
    sword.sprite = 3;
    sword.shadow_cell = 1;
    sword.shadow_x = -4;
    sword.shadow_size = 12;
    // The copies are taken once the sword is filled in, so the potion and the addon below inherit
    // every field they do not set, such as the resource id and the shadow values. The addon also
    // keeps the sword's weapon index 1.
    ItemTableRecordSpec potion = sword;
    potion.category = 7;
    potion.name = "TRANK.GRN";
    potion.weapon_index = 2;
    ItemTableRecordSpec addon = sword;
    // 3 is the number under which the potion is stored in the item file below, so the addon points
    // at an item that exists.
    addon.addon_target = 3;
    const Bytes items = items_pak_file(6, {{1, item_table_record_bytes(sword)}, {3, item_table_record_bytes(potion)}});
    WeaponRecordSpec blade;
    blade.name = "Schwert";
    // The ids 1 and 2 of the two weapon records are the weapon_index values of the sword and the
    // potion, so both links between the tables can be followed.
    blade.values.id = 1;
    WeaponRecordSpec drink = blade;
    drink.name = "Trank";
    drink.values.id = 2;
    // Three files in a fixed order: the base items, the addon's items and the weapon table they
    // refer to. The draw table target below takes the base items alone.
    seed("item_table", "small",
         orvane::fuzz::join_parts({items, items_pak_file(2, {{1, item_table_record_bytes(addon)}}),
                                   weapon_pak_file({weapon_record_bytes(blade), weapon_record_bytes(drink)})}));
    seed("item_draw_table", "small", items);
}

void texts() {
    // Written by the program's own formatter from default settings, so the seed follows the format
    // when settings are added or renamed.
    seed_text("settings", "defaults.ini", orvane::format_settings(orvane::Settings{}));
    orvane::LauncherIni ini;
    ini.gameDir = "C:\\Spiele\\Orvane Prime";
    ini.args = "-res 1280x720 -quit 5";
    ini.switches["-class"] = "3";
    seed_text("launcher_ini", "launcher.ini", orvane::format_launcher_ini(ini));
    const Bytes hell = game_file("mods/hell/mod.ini");
    const Bytes dunkel = game_file("mods/dunkel/mod.ini");
    // The first part is the order list, with a comment line and both kinds of line end; the
    // mod.ini texts follow as further parts.
    seed("load_order", "two_mods", orvane::fuzz::join_parts({text_bytes("# order\na\r\nb\n"), hell, dunkel}));
    seed("mod_ini", "hell.ini", hell);
    seed("mod_ini", "dunkel.ini", dunkel);
    seed("mod_text", "hell.txt", game_file("mods/hell/text/us.txt"));
    seed("mod_text", "dunkel.txt", game_file("mods/dunkel/text/us.txt"));
    const char* tables[] = {"creature", "weapon", "items"};
    for (std::uint8_t t = 0; t < 3; ++t) {
        std::string header = "id";
        std::string row1 = "1";
        std::string row2 = "\"2\"";
        // Builds the header and both rows side by side from the table's real columns, so that they
        // keep the same number of cells. Row 1 has quoted text with a comma inside and whole
        // numbers; row 2 has bare text and negative fractions.
        for (const orvane::ModColumn& column : orvane::named_columns(tables[t])) {
            header += "," + column.name;
            const bool text = column.type == orvane::ModColumnType::text;
            row1 += text ? ",\"Name, mit Komma\"" : ",12";
            row2 += text ? ",x" : ",-3.5";
        }
        // The header gets two columns given by number and type and then, below, a column "x". Both
        // rows fill only two of these three, with 7 and 1.5 or with empty cells, and so end one
        // cell short of the header.
        header += ",0x10:u16,20:f32";
        // The first byte is the raw table number, not a digit. It is built as a one-character
        // string because for table 0 it is a zero byte, which would end a C string.
        seed_text("mod_table", tables[t],
                  std::string(1, static_cast<char>(t)) + header + ",x\n" + row1 + ",7,1.5\r\n" + row2 + ",,\n");
    }
    // Mixes well-formed tags with ones left open, written in capitals, with a short colour value
    // and with letters that are not hexadecimal.
    seed_text("text_markup", "colours",
              "<color=FFE0C060>Gold</color> und <colorw=FF80FF80>Kraut<n>zweite Zeile<br><COLOR=ff00>x<color=zz>");
    seed_text("flow_script", "walk.flow", "# a walk\nawait menu\n+500: click campaign\n\nt=20000: shot menu\n");
    // Besides ordinary steps this holds an empty one between two semicolons, a time of 100 after
    // the clock had already been set to 500, and the offset +-50.
    seed_text("test_script", "steps.txt",
              "t=500: click 100 200; cell 10,20;;  +250: quit; walk 1 2 3; hero 4 5; cam 6 7; follow; "
              "\tzoom 1.5; shot pic.png; t=100: follow; +-50: quit");
    seed_text("route_file", "start.route",
              "# head\n\n  walk 3236 2511   # there\r\nawait menu skip\r\nstep one two three\nclose\n");
}

void scripts() {
    const fs::path folder = game / "bin/TYPE_NPC_LUMINAR";
    // The order of the parts matters: the target splits them by position, and parts[0] and
    // parts[1] are used below as FunkCode.bin and StartCode.bin.
    std::vector<Bytes> parts;
    for (const char* name :
         {"FunkCode.bin", "StartCode.bin", "QuestCode.bin", "QuestPoolCode.bin", "Vectoren.bin", "DefPos.bin"}) {
        parts.push_back(orvane::read_file((folder / name).string()));
    }
    seed("script_tree", "luminar", orvane::fuzz::join_parts(parts));
    seed("script_record", "FunkCode.bin", parts[0]);
    seed("script_record", "StartCode.bin", parts[1]);
    const orvane::script::ScriptTree tree = orvane::script::load_start_script_tree(folder.string());
    std::string listing;
    // Starts at 1, as the loop in started_game does; entry 0 of the table is left out. The
    // functions' listings are joined into one text, so the assembler gets a whole tree at once.
    for (std::size_t i = 1; i < tree.tables.functions.size(); ++i) {
        listing += orvane::script::dump_script_tree(tree, static_cast<int>(i));
    }
    seed_text("net_script_assembler", "luminar.nsa", listing);
    const std::string quest =
        "; a mod's quests\nfunktion \"Neue_Quest\" quest=1 region=2\n  AddGold 02:50\nende\n"
        "funktion \"Dialog_Haendler\"\n  Text 01:\"Alpha\"\nende\n";
    // The name differs from the first mod's "Neue_Quest" only in case, and the keywords are the
    // English ones, so the two mods meet over one quest with different amounts of gold.
    const std::string other = "function \"neue_quest\"\n  AddGold 02:75\nend\n";
    seed("script_mods", "two_mods", orvane::fuzz::join_parts({text_bytes(quest), text_bytes(other)}));
    seed("script_mods", "listing", orvane::fuzz::join_parts({text_bytes(listing), text_bytes(quest)}));
}

void world() {
    const Bytes keyx = game_file("World/sectors.keyx");
    const Bytes wldx = game_file("World/sectors.wldx");
    seed("sector_index", "sectors", orvane::fuzz::join_parts({keyx, wldx}));
    // Starts with the same two index files in the same order as the seed above, then adds the
    // static and floor archives.
    seed("sector_data", "sectors",
         orvane::fuzz::join_parts({keyx, wldx, game_file("World/Static.PAK"), game_file("World/Floor.PAK")}));
}

void sounds() {
    using namespace orvane::sample;
    std::vector<std::int16_t> samples(400);
    // A sawtooth between -10000 and 9999: sample 0 is -10000, sample 1 is -9603 and sample 51 has
    // wrapped to -9753. The subtraction is done unsigned and wraps below zero; the cast to 16 bits
    // brings the negative value back.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>((i * 397) % 20000 - 10000);
    // The 400 samples are 200 frames here, with two channels, but 400 in the mono file below.
    seed("wav", "pcm16.wav", wav_pcm16_file(22050, 2, samples));
    seed("wav", "adpcm.wav", wav_ima_adpcm_file(22050, 1, 256, ima_adpcm_encode(samples, 1, 256)));
    seed("snd_archive", "sound.pak", game_file("PAK/sound.pak"));
    seed("mp3", "menu.mp3", game_file("mp3/MUSIC_MENU.mp3"));
}

void saves() {
    using namespace orvane;
    WalkerSnapshot walker;
    walker.x = 1000.25;
    walker.y = 20.5;
    walker.path = {{1, 2}, {3, 4}};
    // One past the last of the two path points, so the walker has used up its path, and its target
    // equals the final point.
    walker.pathIndex = 2;
    walker.target = {3, 4};
    // Lets a section writer append to a fresh buffer and returns the result, so that each section
    // can be built inside the list below.
    auto body = [](const std::function<void(Bytes&)>& write) {
        Bytes b;
        write(b);
        return b;
    };
    std::vector<SaveSection> core;
    core.push_back({save_tag("TIME"), body([&](Bytes& b) { write_time_section(b, 123.5); })});
    core.push_back({save_tag("HERO"), body([&](Bytes& b) { write_hero_section(b, walker, {{9, 3}}); })});
    core.push_back({save_tag("WALK"), body([&](Bytes& b) { write_walk_section(b, walker, {{5, 0, 1, 2, 3, true}}); })});
    // Placeholder sections of three bytes, the tag's first letter followed by 1 and 2, so that the
    // payload has these tags without their real content.
    for (const char* tag : {"CHAR", "POPU", "COMB", "SCRP", "HOST"}) {
        core.push_back({ByteView(tag, 4).read<std::uint32_t>(0), Bytes{static_cast<std::uint8_t>(tag[0]), 1, 2}});
    }
    core.push_back({save_tag("MUSI"), body([&](Bytes& b) { write_music_section(b, {"dungeon", 7, 0, -1}); })});
    core.push_back({save_tag("BRAN"), body([&](Bytes& b) { write_npc_mover_section(b, {12345, 0.05, 0.25}); })});
    core.push_back({save_tag("SECT"), body([&](Bytes& b) {
                        write_sector_section(b, {3, 4, {403, 9999}, {}, {0, 504}});
                    })});
    const Bytes payload =
        assemble_save_payload(make_save_header(3, 0, true, 2, 77, 12, 123.5, "Aldra"), core, {{save_tag("XTRA"), {9}}});
    // Leaves off the last 12 bytes, which the sealed seed below keeps, and says so with the first
    // byte: 1 for the cut form, 0 for the whole payload.
    seed("save_payload", "unsealed", prefixed(1, Bytes(payload.begin(), payload.end() - 12)));
    seed("save_payload", "sealed", prefixed(0, payload));

    SaveSlotFile slot;
    slot.slot = 3;
    slot.name = "Vor dem Tor";
    slot.saveTime = 1700000000;
    slot.thumbnail.width = 128;
    slot.thumbnail.height = 96;
    // The number of pixels has to be width times height, 128 * 96 = 12288.
    slot.thumbnail.pixels.assign(128 * 96, 0xFF336699u);
    slot.payload = payload;
    seed("save_slot_file", "GAME03.OPX", build_slot_file_bytes(slot));
    // Clears only the picture, so the second file differs from the first in nothing but the
    // missing thumbnail.
    slot.thumbnail = {};
    seed("save_slot_file", "no_thumbnail.OPX", build_slot_file_bytes(slot));

    using namespace orvane::sample;
    // The same files serve two targets, one that reads the hero and one that reads only the
    // archive around it.
    for (const char* hero : {"Save/hero00.pax", "Save/hero02.pax", "Templates/Hero01.ptx"}) {
        seed("hero_file", fs::path(hero).filename().string(), game_file(hero));
        seed("original_archive", fs::path(hero).filename().string(), game_file(hero));
    }
    HeroFileSpec spec;
    spec.info.name = "Aldra";
    spec.items.push_back({});
    spec.items.back().id = 5;
    spec.items.back().type = 77;
    spec.backpack.width = 4;
    spec.backpack.height = 2;
    // The 5 repeats the id of the item added above, so the backpack refers to an item the hero
    // has.
    spec.backpack.cells.push_back({1, 5, 0, 0, 0});
    spec.packed = true;
    seed("hero_file", "packed.pax", hero_file_bytes(spec));
    // Three entries, one of them with no data in the middle, so that an empty entry is followed by
    // one that still has to be found.
    seed("original_archive", "save.ams",
         container_file("AMS", 1, {{1, Bytes(64, 7), true}, {0, {}, false}, {2, Bytes(20, 3), false}}));
    // The first byte picks the section reader, 0 to 3 in the order info, values, items and
    // container. The sections are written without the file around them.
    seed("hero_sections", "info", prefixed(0, hero_info_bytes(spec.info)));
    seed("hero_sections", "values", prefixed(1, hero_values_bytes(spec.values)));
    seed("hero_sections", "items", prefixed(2, hero_items_bytes(spec.items)));
    seed("hero_sections", "container", prefixed(3, hero_container_bytes(spec.backpack)));

    std::vector<ZipItem> items(3);
    items[0].name = "Mod/mod.ini";
    items[0].data = text_bytes("name=Fuzz\nversion=1.0\n");
    items[1].name = "Mod/textures/a.tga";
    items[1].data = tga_file(TgaSpec{}, Bytes(4, 9));
    // Method 8 is deflate in the zip format, so this entry is packed, unlike the first, which
    // keeps the writer's default. The third is a directory entry without data.
    items[1].method = 8;
    items[2] = zip_directory("Mod/sounds/");
    seed("zip_archive", "mod.zip", zip_file(items, "comment"));
}

// script_timing_fuzz: the bodies of hostile mods as NetScript lines with "{N|text}" repeats,
// each called once for a creature and eight times in a frame, then four frames.
void timing_bodies() {
    const std::string loop = "\nToBegin\n";
    // The repeat stands for 10000 times "+Var()", so the name grows to 1 + 10000 * 6 = 60001
    // characters. It is stored here in its short form, which keeps the seed small and easy to
    // mutate.
    const std::string parts = "\"v{10000|+Var()}\"";
    const std::pair<const char*, std::string> bodies[] = {
        {"every_sector", "{10000*64|SetTriggerState 04:(%x,%y,0) 0B:1\n}"},
        {"areas_long_names",
         "SetBaseTrigger 01:\"{2000|n}\" 04:(0,0,0) 0D:(6399,6399,0)\nDelBaseTrigger 01:\"{2000|n}\"" + loop},
        {"world_area_10k_name", "SetBaseTrigger 01:\"{10000|n}\" 04:(0,0,0) 0D:(6399,6399,0)" + loop},
        {"setvar_parts", "SetVar 01:" + parts + " 0B:1" + loop},
        {"callfunktion_parts", "CallFunktion 01:" + parts + loop},
        {"dialog_entry", "DialogEintrag \"Eintrag\" fn=1 bild=0" + loop},
        {"setvar_counted", "SetVar 01:\"v+Var(i)\" 0B:1\nIncVar 01:\"i\" 0B:1" + loop},
        {"createnpc_20k", "CreateNPC 01:\"{20000|n}\" 02:5 04:(3236,3231,0)" + loop},
        {"createobj_20k", "CreateObj 01:\"{20000|n}\" 02:7 04:(3236,3231,0)" + loop},
        {"questbook_60k", "QuestBook 0B:1 0B:1 01:\"{60000|n}\"" + loop},
        {"popup_self", "Popup 01:\"Messung\"\nPopup 01:\"Fehlt\"" + loop},
        {"createnpc_delnpc", "CreateNPC 01:\"Wanderer\" 02:5 04:(3236,3231,0)\nDelNPC 01:\"Niemand\"" + loop},
        {"group_is_dead", "GroupIsDead 0B:7" + loop},
        {"fill_sector", "FillSector 19:(5,1,0) 34:(50,50) 35:(4000,1,1)" + loop},
        {"if_conditions", "IF{1000| 48:0,\"v\"}\nAddGold 0B:1\nELSE" + loop},
    };
    for (const auto& [name, text] : bodies) {
        // Four header bytes come before the body. In these seeds the fourth is odd when NetScript
        // lines follow and even when raw record bytes do, so header and body have to be changed
        // together.
        Bytes once = {0xC2, 5, 1, 0x01};
        once.insert(once.end(), text.begin(), text.end());
        seed("script_timing", name, once);
        Bytes frame = {0x02, 5, 1, 0x0F};
        frame.insert(frame.end(), text.begin(), text.end());
        seed("script_timing", std::string(name) + "_frame", frame);
    }
    // A raw DialogEintrag with an empty body, then ToBegin.
    seed("script_timing", "raw_entry", Bytes{0x02, 5, 1, 0x0E, 0x28, 0, 4, 0, 0x6F, 0, 4, 0});
    // The worst record of every kind, as it is and in a loop, called once for a creature: the
    // most one-byte flags, the most texts, the most numbers given by name, and the longest name
    // (naming the game's long-named creature, object, area and position).
    namespace sample = orvane::sample;
    const Bytes to_begin = sample::record(111, {});
    // Counts only the records that are kept, so the seeds are named worst0, worst1 and so on
    // without gaps. The numbers depend on the order in which the records are visited.
    int n = 0;
    sample::for_each_worst_record(sample::worst_long_name(), [&](const sample::WorstRecord& worst) {
        const std::string& what = worst.what;
        // Picks records by the end of their description, so "of kind 1" does not also match "of
        // kind 10" or "of kind 15". Rewording those descriptions would silently drop seeds.
        const bool wanted = what.ends_with("of kind 1") || what.ends_with("of kind 10") ||
                            what.ends_with("of kind 15") || what.ends_with("longest name in 01");
        if (!wanted) return;
        Bytes input = {0x02, 5, 1, 0x00};
        input.insert(input.end(), worst.code.begin(), worst.code.end());
        input.insert(input.end(), to_begin.begin(), to_begin.end());
        seed("script_timing", "worst" + std::to_string(n++), input);
    });
}

// The targets that work on a started game: its own save and "INTR", once as started and once
// with ground items, quests and triggers; the original program's saves; the functions of its
// quest tree, each run in one of the four ways script_run_fuzz knows.
void started_game() {
    using namespace orvane;
    // This game lives in the scratch folder, apart from the one under DIR that game_file reads.
    fuzz::FuzzGame& g = fuzz::fuzz_game();
    // Seeds one save in three forms: whole with first byte 0, without its last 12 bytes with first
    // byte 1, and its interaction section alone. The section is found as a view into the payload
    // and copied out while the payload is still alive.
    auto seed_state = [](const std::string& name, const Bytes& payload) {
        seed("save_apply", name + "_sealed", prefixed(0, payload));
        seed("save_apply", name, prefixed(1, Bytes(payload.begin(), payload.end() - 12)));
        const ByteView intr = find_save_section(payload.data(), payload.size(), interact::interaction_section_tag);
        seed("intr_section", name, Bytes(intr.data, intr.data + intr.size));
    };
    // Has to come before the changes below, although the baseline bytes themselves were taken when
    // the game started.
    seed_state("started", g.baseline());
    interact::Interaction& in = *g.interaction;
    interact::LootItem dagger;
    dagger.type_id = 104;
    dagger.kind = 3;
    dagger.level = 4;
    dagger.rolled = true;
    // Repeats the dagger's type_id, so the rolled attributes belong to the same item type.
    dagger.attributes.id = 104;
    ItemAttributeBlock gem;
    gem.id = 141;
    dagger.inserted.push_back(gem);
    const double x = g.session->hero_motion->x;
    const double y = g.session->hero_motion->y;
    // Both items are placed relative to the hero, 60 units away along x and then along y, so they
    // lie near him wherever the sample game starts.
    in.place_ground_item(dagger, x + 60.0, y, 0, {0.5f, -0.25f, 1.0f});
    interact::LootItem coins;
    coins.type_id = 5132;
    coins.amount = 250;
    in.place_ground_item(coins, x, y + 60.0, 0, {0.0f, 0.0f, 0.0f});
    in.emptied_containers.insert("34:3238,3228,0");
    in.icons["dialog_haendler"] = 5;
    in.region_dialogs[33] = "Dialog_Bauer";
    in.teleporters.insert(3);
    in.quest_log.set_state(4, 0);
    in.quest_log.set_text(4, 0, "Titel");
    in.quest_log.set_target_cell(4, 3200, 3100, 0);
    // The reference is changed in place, so the trigger's kind, cell and open state all end up in
    // the save made below.
    interact::Trigger& gate = in.triggers.trigger("Tor");
    gate.created = true;
    gate.kind = 2;
    in.triggers.add_cell(gate, 3240, 3240, 0);
    in.triggers.set_open(gate, true);
    in.triggers.add_area("Feld", 3190, 3200, 3210, 3205, 0);
    // The area was added as "Feld" but is bound here through a key written in lower case.
    in.triggers.bindings[script::NameKey("feld")] = {1};
    // Saves while all the changes above are still in the game; the restore that follows takes them
    // out again before the script tree is read.
    seed_state("filled", save_game_state(*g.session, in));
    g.restore();

    seed("native_save_import", "GAME00.PAK", game_file("Save/GAME00.PAK"));
    seed("native_save_import", "GAME01.PAK", game_file("Save/GAME01.PAK"));
    // A spec of its own for a case apart from the two files above: a riding hero at level 1
    // without a backpack.
    sample::NativeSaveSpec riding;
    riding.riding = true;
    riding.level = 1;
    riding.backpack = false;
    seed("native_save_import", "riding.PAK", sample::native_save_bytes(riding));

    const script::ScriptTree& tree = *g.session->script_tree;
    // The bound of 256 lets i - 1 fit into the second header byte, with 254 as its largest value.
    for (std::size_t i = 1; i < tree.tables.functions.size() && i < 256; ++i) {
        const std::span<const std::uint8_t> code = tree.function_code(static_cast<int>(i));
        if (code.empty()) continue;
        // The first and third bytes vary with the function and are cut to 8 bits: function 7 gives
        // 7 * 37 = 259, stored as 3, and 7 * 11 = 77.
        Bytes input = {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i - 1),
                       static_cast<std::uint8_t>(i * 11)};
        input.insert(input.end(), code.begin(), code.end());
        seed("script_run", "function" + std::to_string(i), input);
        // script_timing_fuzz: the same, its records as they are (form byte 0, one call).
        input.insert(input.begin() + 3, 0);
        seed("script_timing", "function" + std::to_string(i), input);
    }
    timing_bodies();
    // Loops over work the game does for a record, each called for a creature and followed by
    // four frames: every one must end within its budget, far inside the fuzzer's timeout.
    using sample::concat;
    using sample::operand_i32s;
    using sample::operand_text;
    using sample::script_record;
    // The binary counterpart of the line CreateNPC 01:"Wanderer" 02:5 04:(3236,3231,0) in
    // timing_bodies, with the same operand numbers and values.
    const Bytes create = script_record(
        1, concat({operand_text(0x01, "Wanderer"), operand_i32s(0x02, {5}), operand_i32s(0x04, {3236, 3231, 0})}));
    // Each loop ends in a record of kind 111, which sends the script back to its start, so none of
    // them ends by itself.
    const std::pair<const char*, Bytes> loops[] = {
        {"loop_delnpc", concat({create, script_record(55, operand_text(0x01, "Niemand")), script_record(111)})},
        {"loop_trigger", concat({script_record(4, concat({operand_text(0x01, "Welt"), operand_i32s(0x04, {0, 0, 0}),
                                                          operand_i32s(0x0D, {6399, 6399, 0})})),
                                 script_record(5, operand_text(0x01, "Welt")), script_record(111)})},
        {"loop_group", concat({script_record(24, operand_i32s(0x0B, {7})), script_record(111)})},
        {"loop_create", concat({create, script_record(111)})},
    };
    for (const auto& [name, code] : loops) {
        Bytes input = {0xC2, 5, 0};
        input.insert(input.end(), code.begin(), code.end());
        seed("script_run", name, input);
    }
}

// Wraps a payload in a peer header. Sequence and ack are both 16-bit numbers next to each other,
// so swapping them compiles without complaint. The default connection is the one the join_accept
// seed hands out.
Bytes peer(std::uint8_t kind, bool reliable, std::uint16_t sequence, std::uint16_t ack, const Bytes& payload,
           std::uint32_t connection = 0x1234) {
    orvane::net::PeerHeader h;
    h.kind = kind;
    h.reliable = reliable;
    h.connection_id = connection;
    h.sequence = sequence;
    h.ack = ack;
    return orvane::net::encode_peer_datagram(h, payload);
}

void network() {
    using namespace orvane::net;
    JoinRequest join;
    join.nonce = 99;
    join.hero_class = 3;
    join.name = "Gast";
    const Bytes join_bytes = encode_join_request(join);
    JoinAccept accept;
    // Repeats the nonce of the join request above, as the reject seed does, so each answer belongs
    // to that request.
    accept.nonce = 99;
    accept.slot = 1;
    accept.session.name = "Runde";
    PlayerInfo player{2, 4, "Mira"};
    WorldState world;
    world.host_ms = 500;
    world.entries.push_back({0, {10, 20, 0, 1, 300}});
    OwnState own{250, {1, 2, 0, 1, 9}};
    const Bytes chat = encode_chat({1, "Hallo"});
    seed("peer_datagram", "join_request", join_bytes);
    seed("peer_datagram", "join_accept", encode_join_accept(0x1234, accept));
    seed("peer_datagram", "join_reject", encode_join_reject({99, 2}));
    seed("peer_datagram", "player_info", peer(peer_kind::player_info, true, 1, 0, encode_player_info(player)));
    seed("peer_datagram", "world_state", peer(peer_kind::world_state, false, 2, 0, encode_world_state(world)));
    seed("peer_datagram", "own_state", peer(peer_kind::own_state, false, 3, 0, encode_own_state(own)));
    seed("peer_datagram", "chat", peer(peer_kind::chat, true, 4, 0, chat));

    std::vector<Bytes> run;
    // Sends the sequences 1, 2, 4, 4: the third datagram skips ahead and the fourth repeats its
    // number, so the channel meets a gap and a duplicate. The acks still run from 1 to 4.
    for (std::uint16_t s = 1; s <= 4; ++s) run.push_back(peer(peer_kind::chat, true, s == 3 ? 4 : s, s, chat));
    run.push_back(peer(peer_kind::ping, false, 0, 4, {1, 0, 0, 0}));
    // Acknowledges only 2 after the ping has acknowledged 4, so the channel also sees an ack that
    // goes backwards.
    run.push_back(peer(peer_kind::ack, false, 0, 2, {}));
    seed("reliable_channel", "run", orvane::fuzz::join_parts(run));

    // Starts each master datagram with the common header and lets the body append its fields. The
    // order of the put calls is the wire layout, so it must match the reader's.
    auto master = [](std::uint8_t kind, std::uint32_t nonce, const std::function<void(PacketWriter&)>& body) {
        PacketWriter w = encode_master_header(kind, nonce);
        body(w);
        return w.bytes();
    };
    const Bytes registered = master(master_kind::registered, 1, [](PacketWriter& w) {
        w.put_u32(42);
        w.put_u16(30);
        w.put_u32(0x0A000001u);
        w.put_u16(26180);
    });
    const Bytes page = master(master_kind::list_page, 1, [](PacketWriter& w) {
        w.put_u16(0);
        w.put_u16(1);
        w.put_u16(0);
        w.put_u8(1);
        w.put_u32(42);
        w.put_u32(0x0A000002u);
        w.put_u16(26180);
        for (std::uint8_t b : {1, 4, 0, 1, 3, 0}) w.put_u8(b);
        // The listed game carries the build stamp of this very build, so the seed stays compatible
        // when the stamp changes.
        w.put_u32(engine_build_stamp);
        w.put_u32(0);
        w.put_u16(0);
        w.put_string("Runde", max_session_name);
    });
    const Bytes introduce = master(master_kind::introduce, 1, [](PacketWriter& w) {
        w.put_u32(0);
        // The same address and port as the third sender of FuzzTransport, so the player being
        // introduced is the one whose datagrams arrive with first byte 2.
        w.put_u32(0x0A000004u);
        w.put_u16(5000);
    });
    seed("master_datagram", "registered", registered);
    seed("master_datagram", "list_page", page);
    seed("master_datagram", "introduce", introduce);
    seed("master_datagram", "refused", master(master_kind::refused, 1, [](PacketWriter& w) { w.put_u8(1); }));

    // FuzzTransport picks the sender from the first byte modulo 3, so 1 is the master server and 2
    // the joining player. The parts arrive in the order of a real session: registration, join,
    // introduction, play and leaving.
    seed("net_host", "join_and_play",
         orvane::fuzz::join_parts({prefixed(1, registered), prefixed(2, join_bytes), prefixed(1, introduce),
                                   prefixed(2, peer(peer_kind::own_state, false, 1, 0, encode_own_state(own))),
                                   prefixed(2, peer(peer_kind::chat, true, 1, 0, chat)),
                                   prefixed(2, peer(peer_kind::leave, false, 0, 1, {1}))}));
    // Here every part comes from sender 0, the host. The accept goes first because the datagrams
    // after it use the connection it sets up. The reliable ones, player info and chat, are
    // numbered 1 and 2.
    seed("net_client", "session",
         orvane::fuzz::join_parts({prefixed(0, encode_join_accept(0x1234, accept)),
                                   prefixed(0, peer(peer_kind::player_info, true, 1, 0, encode_player_info(player))),
                                   prefixed(0, peer(peer_kind::world_state, false, 2, 1, encode_world_state(world))),
                                   prefixed(0, peer(peer_kind::chat, true, 2, 1, chat)),
                                   prefixed(0, peer(peer_kind::leave, false, 0, 2, {4}))}));
    // The page comes from the master and lists the address of sender 0, which then answers with
    // the pong. Its connection is 0 because a lobby query has not joined any game.
    seed("lobby_query", "page",
         orvane::fuzz::join_parts(
             {prefixed(1, page), prefixed(0, peer(peer_kind::pong, false, 0, 0, {1, 0, 0, 0}, 0))}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    try {
        out_root = argv[1];
        game = out_root / "game";
        // Clears the old game so that files from an earlier run cannot turn up in the seeds, for
        // instance in the walk through the mods folder. The corpus folders are left alone, so
        // inputs already collected there survive.
        fs::remove_all(game);
        // Has to run before the seeding functions, which read their files from this folder.
        orvane::sample::write_sample_game(game);
        archives();
        images();
        tables();
        small_tables();
        texts();
        scripts();
        world();
        sounds();
        saves();
        network();
        started_game();
    } catch (const std::exception& e) {
        // A failure part of the way through gives exit code 1, against 2 for wrong usage; the
        // seeds written before it stay on disk.
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
