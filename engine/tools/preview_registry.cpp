/*
 * Binds the names of the preview views to the functions that run them. Every row joins a view's
 * name, a German help text with its switches and keys, and a run function from one of the tool
 * headers included here. The rows live in one function-local table that is built on the first call
 * and handed out by reference, so all callers work on the same list. A new view needs its header
 * here and a row at the end of the table.
 */
#include "tools/preview_registry.hpp"

#include "tools/audio_preview.hpp"
#include "tools/game_preview.hpp"
#include "tools/gfx_preview.hpp"
#include "tools/menu_preview.hpp"
#include "tools/model_preview.hpp"
#include "tools/mods_preview.hpp"
#include "tools/movie_preview.hpp"
#include "tools/textures_preview.hpp"
#include "tools/world_preview.hpp"

namespace orvane {

// The views are listed here explicitly, in their listing order, rather than through static
// initialisers that a static library would drop.
std::vector<PreviewView>& preview_views() {
    // Being static, the rows are built once and outlive the call, which the returned reference
    // depends on. The help texts are plain strings, not tied to the code that reads the switches,
    // so a changed switch needs its text changed here as well.
    static std::vector<PreviewView> rows = {
        {"audio", "Ton und Musik [-sound <nummer>] [-music <datei>] [-profile <nummer>]; Pfeile blättern, Leertaste spielt",
         run_audio_preview},
        {"game",
         "Spielwelt mit Held und Kreaturen ohne Menüs [-template <klasse>] [-cell x,y] [-floor <ebene>] [-no-hero] "
         "[-no-creatures] [-slots <zellen>] [-no-stream] [-linear <zoom>] [-zoom <z>] [-script <text>] [-fixed-step] "
         "[-realtime] [-script-input]; "
         "Klick läuft, Pfeile/WASD scrollen, F folgt, Bild auf/ab und Rad zoomen, 0 Startzoom, F1-F4 Ebenen",
         run_game_preview},
        {"gfx",
         "Renderer: Sprites, Dreiecke mit Z, Mischmodi [-renderer d3d9|gdi] [-fullscreen] [-exclusive] [-vsync 0|1]; "
         "Alt+Enter, F2 Auflösung, F3 VSync",
         run_gfx_preview},
        {"model",
         "GRN-Modelle aus PAK/models.pak [-model <name|nr>] [-motion <name|nr>] [-slot <platz>] [-yaw <grad>] "
         "[-pitch <grad>] [-zoom <f>] [-time <s>] [-speed <f>] [-skeleton] [-all-passes]",
         run_model_preview},
        {"mods", "aktive Mods ins Log; -tree <verzeichnis> -function <name>|* [-out <datei>] schreibt NetScript als Text",
         run_mods_preview},
        {"textures", "Texturen aus PAK/texture.pak [-gallery <erste>] [-tile <pixel>]", run_textures_preview},
        {"menu",
         "Menüs: Hauptmenü, Heldenwahl, Laden, Optionen "
         "[-screen main|multiplayer|extras|hero|loading|options|credits|mpmenu|saves] [-dv] [-original] [-hover x,y] "
         "[-select n] [-quit-dialog n] [-progress f] [-loading n] [-ini datei] [-mute]",
         run_menu_preview},
        {"movie", "Filme aus movie/*.wmv über DirectShow (-movie <name>|start|all|1..13, -at, -mute, -frame/-out)",
         run_movie_preview},
        {"world", "Welt in Schrägansicht [-sector X,Y] [-cell x,y] [-zoom z], Pfeile/WASD scrollen", run_world_preview},
    };
    return rows;
}

}  // namespace orvane
