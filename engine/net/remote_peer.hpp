#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "net/datagrams.hpp"

namespace orvane::net {

// The states of one remote hero on the sender's clock, mapped onto the local clock so that a
// smoothed position a little in the past can be sampled.
class SnapshotBuffer {
public:
    static constexpr double interpolation_delay = 0.1;
    static constexpr double snap_distance = 800.0;
    static constexpr std::size_t max_samples = 64;

    struct Sample {
        double time = 0;  // sender time in seconds
        HeroState state;
    };

    void push(std::uint32_t sender_ms, const HeroState& state, double now);
    // The state at now - delay on the sender's timeline; false without samples.
    bool sample(double now, HeroState& out, double& speed) const;

    const std::deque<Sample>& samples() const { return samples_; }
    double last_push_time() const { return last_push_; }

private:
    std::deque<Sample> samples_;
    std::uint32_t last_ms_ = 0;
    bool has_sample_ = false;
    double base_ = 0;
    double offset_ = 0;
    double last_push_ = 0;
};

// Another player as this machine knows it.
struct RemotePeer {
    std::uint8_t slot = 0;
    std::uint32_t hero_class = 1;
    std::string name;
    SnapshotBuffer snapshots;
    bool has_samples = false;
    double ping = -1;  // seconds; -1 = unknown
};

}  // namespace orvane::net
