/*
 * Collects the renderers' end events after judge has set how the graph reports them, and ended
 * weighs the count and the noted ends against the clock.
 */
#include "audio/renderer_ends.hpp"

#include "audio/movie_frames.hpp"

namespace orvane {

void RendererEnds::judge(int renderers, bool own_events, bool sound) {
    renderers_ = renderers > 0 ? renderers : 0;
    own_events_ = own_events;
    sound_ = sound;
    restart();
}

void RendererEnds::restart() {
    ends_ = 0;
    pictures_done_ = false;
    sound_done_ = false;
    sound_done_at_ = 0.0;
}

void RendererEnds::renderer_ended(bool pictures, double at) {
    ++ends_;
    if (!own_events_) return;
    if (pictures) {
        pictures_done_ = true;
    } else if (!sound_done_) {
        sound_done_ = true;
        sound_done_at_ = at;
    }
}

bool RendererEnds::sound_ended(double* at) const {
    if (sound_done_ && at) *at = sound_done_at_;
    return sound_done_;
}

bool RendererEnds::ended(double now, bool times_false) const {
    if (times_false && sound_done_ && now >= sound_done_at_ + sound_overhang) return true;
    // Without own events the graph's single report is enough.
    if (!own_events_) return ends_ > 0;
    // With three renderers counted, the third event ends the movie.
    if (renderers_ > 0) return ends_ >= renderers_;
    // An end that names no renderer still counts towards the two the player connected.
    const int connected = sound_ ? 2 : 1;
    return (pictures_done_ && (sound_done_ || !sound_)) || ends_ >= connected;
}

}  // namespace orvane
