#pragma once

namespace orvane {

// How a movie played through a filter graph learns its end: each renderer reports its own end and
// names itself, and since the pictures' renderer is the player's own, any other end is the sound's.
// Where every filter without outputs says whether it renders, the movie ends once each renderer
// counted has ended. Where they cannot be told apart, the player counts the renderers it connected
// itself, one for the pictures and one for the sound. The sound's end is learnt either way, so that
// the clock ends pictures whose times proved false at the sound's end plus the overhang.
class RendererEnds {
public:
    // How the graph was built: `renderers` as counted (0: they cannot be told apart); `own_events`
    // whether each renderer's end reaches the player (else the graph reports one end when it judges
    // all have ended, and nothing is learnt of the sound); `sound` whether a sound renderer plays.
    void judge(int renderers, bool own_events, bool sound);
    // From a (new) position on, every renderer reports its end again.
    void restart();
    // An end event at the clock's position `at`; `pictures` when it names the pictures' renderer.
    void renderer_ended(bool pictures, double at);
    // Whether the sound's end is known, and where the clock stood then.
    bool sound_ended(double* at) const;
    // Whether the movie has ended by the clock's position `now`, its pictures' times having proved
    // false or not.
    bool ended(double now, bool times_false) const;

private:
    int renderers_ = 0;
    bool own_events_ = false;
    bool sound_ = false;
    int ends_ = 0;
    bool pictures_done_ = false;
    bool sound_done_ = false;
    double sound_done_at_ = 0.0;
};

}  // namespace orvane
