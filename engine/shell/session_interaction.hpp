#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "interact/interaction.hpp"

namespace orvane {

class FlowMachine;
class MusicDirector;

// The Session's part of the interaction layer: builds it with the game, runs it once a frame,
// hands the script host's music orders to the music director and its player notices to the
// flow as movies, and carries out the clicks and
// the flow-script steps that talk to creatures, use objects and answer dialogs.
class SessionInteraction {
public:
    SessionInteraction(game::GameSession& game, interact::ItemSink* sink);

    // After the game's update.
    void frame(double dt, MusicDirector& music, FlowMachine& flow);
    bool talk(const std::string& name);
    bool use(const std::string& name);
    bool answer(std::int32_t index);

    interact::Interaction interaction;

private:
    void log_quest_changes();
    void log_dialog();

    std::map<std::int32_t, std::pair<std::int32_t, std::size_t>> quests_seen_;
    bool dialog_logged_ = false;
    std::size_t containers_seen_ = 0;
};

// Takes the notices the scripts queued for the player: the movie numbers to play.
std::vector<std::uint32_t> take_notice_movies(game::GameSession& game);

}  // namespace orvane
