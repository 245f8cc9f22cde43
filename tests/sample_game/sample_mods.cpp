#include <cstdint>

#include "sample_game/sample_parts.hpp"

namespace orvane::sample {
namespace {

// An uncompressed 32-bit TGA of one colour, top row first.
std::vector<unsigned char> solid_tga(std::uint16_t width, std::uint16_t height, std::uint32_t argb) {
    // The 18-byte header: no image id, no colour map, zero origin.
    std::vector<unsigned char> out(18, 0);
    out[2] = 2;  // uncompressed true colour
    out[12] = static_cast<unsigned char>(width & 0xFF);
    out[13] = static_cast<unsigned char>(width >> 8);
    out[14] = static_cast<unsigned char>(height & 0xFF);
    out[15] = static_cast<unsigned char>(height >> 8);
    out[16] = 32;    // bits per pixel
    out[17] = 0x28;  // 8 alpha bits, top-left origin
    for (std::uint32_t i = 0; i < std::uint32_t{width} * height; ++i) {
        out.push_back(static_cast<unsigned char>(argb & 0xFF));          // blue
        out.push_back(static_cast<unsigned char>((argb >> 8) & 0xFF));   // green
        out.push_back(static_cast<unsigned char>((argb >> 16) & 0xFF));  // red
        out.push_back(static_cast<unsigned char>(argb >> 24));           // alpha
    }
    return out;
}

}  // namespace

// Two mods that overlap on the texture GUI_BUTTON and the text key MENU_START of the
// table us (the game's scripts/us/global.res); the one listed first (Hell) wins both.
void write_sample_mods(const std::filesystem::path& mods) {
    std::filesystem::create_directories(mods);
    put_text(mods / "load_order.txt",
             "# Sample mods: the first listed wins\n"
             "hell\n"
             "dunkel\n");

    const std::filesystem::path hell = mods / "hell";
    put_text(hell / "mod.ini",
             "[Mod]\n"
             "name = \"Hell\"\n"
             "version = 1.0\n"
             "author = Sample Team\n"
             "description = Helle Menüknöpfe\n"
             "min_engine = 0.15\n");
    put_file(hell / "textures" / "gui_button.tga", solid_tga(4, 4, 0xFFF0E0C0));
    put_text(hell / "text" / "us.txt", "MENU_START=Neues Abenteuer\nMENU_TITLE=Orvane\\nHell\n");
    put_text(hell / "README.txt", "Sample mod.\n");

    const std::filesystem::path dunkel = mods / "dunkel";
    put_text(dunkel / "mod.ini",
             "name=Dunkel\n"
             "version=0.3\n"
             "autor=Sample Team\n"
             "beschreibung=Dunkle Menüknöpfe\n");
    put_file(dunkel / "textures" / "gui_button.tga", solid_tga(4, 4, 0xFF202030));
    put_file(dunkel / "textures" / "gui_panel.tga", solid_tga(2, 2, 0xFF101010));
    put_text(dunkel / "text" / "us.txt", "menu_start=Los geht's\nMENU_BACK=Zurück\n");
    // A broken figure for the shields, a broken wolf motion and a broken fur picture: the game
    // reports each once and draws the shields' wearers without the shield, the wolves unanimated
    // and with their original fur.
    put_text(dunkel / "models" / "schild.grn", "keine GRN-Datei\n");
    put_text(dunkel / "models" / "wolf_run.grn", "keine Bewegung\n");
    put_text(dunkel / "textures" / "wolf_fur.tga", "kein Bild\n");
}

}  // namespace orvane::sample
