#pragma once

#include <cstdint>
#include <string>

namespace orvane::flow {

// What the game flow plays sound through. A voice id of 0 means that nothing plays.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual std::uint32_t play_music(const std::string& name, float volume, bool loop) = 0;
    virtual std::uint32_t play_sound(std::uint32_t sound_number, float volume, float pan) = 0;
    virtual void stop(std::uint32_t voice_id) = 0;
    virtual void set_volume(std::uint32_t voice_id, float volume) = 0;
    virtual bool is_playing(std::uint32_t voice_id) = 0;
};

}  // namespace orvane::flow
