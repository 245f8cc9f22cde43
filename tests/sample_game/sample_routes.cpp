#include "sample_game/sample_routes.hpp"

#include <string>

#include "sample_game/sample_parts.hpp"

namespace orvane::sample {

namespace {

// From the main menu to a running game of class 1; every route folder starts with it.
constexpr const char* start_route = R"(# main menu, campaign, the first hero row, start
step Menue
limit 120
await menu
shot menue
click campaign
hero 1
click start
await game
step Spiel
shot spiel
)";

}  // namespace

void write_sample_routes(const std::filesystem::path& game) {
    const std::filesystem::path routes = game / "playthrough";
    put_text(routes / "010_start.route", start_route);
    // From the start sector east, then south-west into the southern slope and back: three sectors.
    put_text(routes / "020_sektoren.route", R"(step Ostwiese
walk 3270 3236
shot ostwiese
step Suedhang
walk 3240 3270
shot suedhang
step Rueckweg
walk 3236 3236 2
protect on
remember
compare
wait 1
)");

    // Then saved from the game menu, loaded again from the main menu, and the options taken with OK on
    // the way: what a player does with saves and settings. The game stands while its menu is open,
    // so the state remembered there is the one saved. Whether the game menu or the game follows
    // the save, "resume" leaves the game running.
    put_text(routes / "030_speichern.route", R"(step Speichern
limit 240
key esc
await gamemenu
remember
click esc:save
click saves:row:1
type Probe
click saves:save
wait 1
click resume
await game
step Einstellungen
key esc
await gamemenu
click menu
click yes
await menu
click options
click options:ok
await menu
step Laden
click load
click saves:row:1
click saves:load
click yes
await game
compare
shot geladen
)");

    // Five minutes of game time: three rounds through the three sectors, then standing; the
    // measure of how fast the autopilot plays.
    const std::filesystem::path long_run = game / "playthrough-fuenf-minuten";
    put_text(long_run / "010_start.route", start_route);
    std::string rounds = "limit 400\n";
    for (int round = 1; round <= 3; ++round) {
        rounds += "step Runde" + std::to_string(round) + "\nwalk 3270 3236\nwalk 3240 3270\nwalk 3236 3236 2\n";
    }
    rounds += "step Stehen\nwait 220\n";
    put_text(long_run / "020_runden.route", rounds);

    // The wolf hunt as a player plays it: the trader's talk and its answer, the pack, the reward,
    // the chest beside the trader and the best of its contents put on. A fallen wolf counts as
    // dead for the trader only once its body is gone, 20 s after its death.
    const std::filesystem::path quest = game / "playthrough-wolfsjagd";
    put_text(quest / "010_start.route", start_route);
    put_text(quest / "020_wolfsjagd.route", R"(step Auftrag
limit 240
talk Haendler
answer 0
expect quest 1 open
step Jagd
protect on
hunt 3232 3280 6
expect kills 3
expect clear 3232 3280 6
loot 4
step Lohn
wait 20
talk Haendler
close
expect quest 1 erledigt
step Truhe
open 3238 3228
loot 4
step Anlegen
equip
shot angelegt
)");

    const std::filesystem::path hang = game / "playthrough-haenger";
    put_text(hang / "010_start.route", start_route);
    // A cell beyond the sample world: the hero cannot get there, the section's time runs out.
    put_text(hang / "020_unerreichbar.route", R"(step Unerreichbar
limit 4
walk 6000 6000 0
)");
}

}  // namespace orvane::sample
