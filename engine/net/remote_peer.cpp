/*
 * Keeps a short history of one hero's states on the sender's clock and blends neighbouring states
 * for display. push adds up the sender's millisecond stamps into a running time in seconds and
 * estimates offset_, the local clock minus that time. sample uses offset_ to turn local time back
 * into sender time, so both calls must be given the same clock.
 */
#include "net/remote_peer.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::net {

void SnapshotBuffer::push(std::uint32_t sender_ms, const HeroState& state, double now) {
    if (!has_sample_) {
        has_sample_ = true;
        last_ms_ = sender_ms;
        base_ = sender_ms / 1000.0;
        offset_ = now - base_;
    } else {
        // The unsigned difference read as signed survives the wrap of the 32-bit counter:
        // 4294967290 followed by 4 gives d = 10. Repeated or older stamps give d <= 0 and are
        // dropped, which keeps samples_ in rising time order.
        const std::int32_t d = std::int32_t(sender_ms - last_ms_);
        if (d <= 0) return;
        last_ms_ = sender_ms;
        base_ += d / 1000.0;
        const double b = now - base_;
        // Late packets never pull the timeline back; a faster path is taken at once.
        offset_ = b < offset_ ? b : offset_ + std::min(b - offset_, 0.002);
    }
    last_push_ = now;
    samples_.push_back(Sample{base_, state});
    while (samples_.size() > max_samples) samples_.pop_front();
}

bool SnapshotBuffer::sample(double now, HeroState& out, double& speed) const {
    if (samples_.empty()) return false;
    speed = 0;
    const double t = now - offset_ - interpolation_delay;
    if (t <= samples_.front().time) {
        out = samples_.front().state;
        return true;
    }
    if (t >= samples_.back().time) {
        out = samples_.back().state;
        return true;
    }
    for (std::size_t i = 1; i < samples_.size(); ++i) {
        const Sample& e = samples_[i];
        if (t > e.time) continue;
        const Sample& g = samples_[i - 1];
        const double span = e.time - g.time;
        // With samples at 2.00 and 2.05, t = 2.03 gives f = 0.6; a span near zero takes the newer
        // state instead of dividing by it.
        const double f = span <= 1e-6 ? 1.0 : (t - g.time) / span;
        const double dx = double(e.state.x) - g.state.x;
        const double dy = double(e.state.y) - g.state.y;
        const double dist = std::sqrt(dx * dx + dy * dy);
        if (dist > snap_distance || g.state.level != e.state.level) {
            out = f < 0.5 ? g.state : e.state;  // no sliding through walls or between floors
            return true;
        }
        out = g.state;
        out.x = float(g.state.x + dx * f);
        out.y = float(g.state.y + dy * f);
        out.level = e.state.level;
        speed = span <= 1e-6 ? 0 : dist / span;
        return true;
    }
    out = samples_.back().state;
    return true;
}

}  // namespace orvane::net
