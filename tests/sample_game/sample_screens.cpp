/*
 * Supplies fixed wording for the sample game's screens as plain data, built anew on every call.
 * The key and text pairs go to write_global_res in sample_texts.cpp, which turns each key into a
 * table key and numbers the entries in list order. The credits script holds no display text
 * itself: its TYPE and SUB lines name keys that the pairs must define.
 */
#include "sample_game/sample_screens.hpp"

namespace orvane::sample {

// A pair inserted in the middle shifts the running number of every later entry in global.res.
// Texts may repeat, as Low does under UI_CFG_LOW and UI_BTN_SNDQ_LOW, since entries are told apart
// by key.
std::vector<std::pair<std::string, std::string>> screen_texts() {
    return {
        {"1049", "Multiplayer"},
        {"1050", "Options"},
        {"1051", "Save Game"},
        {"1052", "Main Menu"},
        {"1053", "Resume"},
        {"UI_CFG_GFX_SETTINGS", "Graphics"},
        {"UI_CFG_SOUND_VOLUME", "Volume"},
        {"UI_CFG_AUTOPICKUP", "Pick-up"},
        {"UI_CFG_SOUND_QUALITY_TITLE", "Sound"},
        {"UI_CFG_VARIOUS", "Various"},
        {"UI_CFG_WAN", "Network"},
        {"UI_CFG_GFX_DETAIL", "Detail"},
        {"UI_CFG_LOW", "Low"},
        {"UI_CFG_MEDIUM", "Medium"},
        {"UI_CFG_HIGH", "High"},
        {"UI_CFG_MAPTRANS", "Map transparency"},
        {"UI_CFG_SFX", "Effects"},
        {"UI_CFG_SPEECH", "Speech"},
        {"UI_CFG_SOUND", "Music"},
        {"UI_CFG_ANIM", "Pick-up animation"},
        {"UI_CFG_COLLECT", "Collect"},
        {"UI_CFG_AUTO_ALL", "Everything"},
        {"UI_CFG_AUTO_UNIQUE", "Uniques"},
        {"UI_CFG_AUTO_GOLD", "Gold"},
        {"UI_CFG_SOUNDPLAYBACK", "Sound on"},
        {"UI_CFG_SOUND_QUALITY", "Quality"},
        {"UI_BTN_SNDQ_LOW", "Low"},
        {"UI_BTN_SNDQ_MID", "Medium"},
        {"UI_BTN_SNDQ_HIGH", "High"},
        {"UI_CFG_AUTOFOLLOW", "Camera follows"},
        {"UI_CFG_AUTOSAVE", "Autosave"},
        {"UI_CFG_EXPLORE", "Explore map"},
        {"UI_CFG_VIOLENCE", "Violence"},
        {"UI_CFG_FSAA_FILTER", "Smoothing"},
        {"UI_CFG_LANSPEED", "Connection"},
        {"UI_CFG_AB_DSL", "Broadband"},
        {"UI_CFG_AB_ISDN", "Slow"},
        {"UI_SAVE_QUICKSAVE", "Quicksave"},
        {"UI_SAVE_SAVEGAMES", "Savegames"},
        {"UI_SAVE_ERASE", "Delete"},
        {"UI_BUSY_SAVE_OVERWRITE", "Overwrite this savegame?"},
        {"UI_BUSY_SAVE_ERASE", "Delete this savegame?"},
        {"CREDITS_TITLE_MAKERS", "Made by"},
        {"CREDITS_NAME_SAMPLE", "The sample game writers"},
        {"CREDITS_TITLE_THANKS", "With thanks to"},
        {"CREDITS_NAME_PLAYERS", "Everyone who plays"},
    };
}

// Lines end in CR LF and the layout is uneven: spaces around the equals sign come and go, one line
// holds two NEWLINE words, and a comment follows a value. A reader of this text has to cope with
// all of these.
std::string sample_credits() {
    return "// Credits of the sample game\r\n"
           "TYPE = CREDITS_TITLE_MAKERS // the first title\r\n"
           "SUB=CREDITS_NAME_SAMPLE\r\n"
           "NEWLINE NEWLINE\r\n"
           "TYPE = CREDITS_TITLE_THANKS\r\n"
           "SUB = CREDITS_NAME_PLAYERS\r\n";
}

}  // namespace orvane::sample
