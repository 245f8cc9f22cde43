#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/sound_output.hpp"

namespace orvane {

class SoundBank;
class SoundMixer;

// The game's sound output: sounds and music of the bank played through the mixer. Owns
// neither; both must outlive it.
class DeviceOutput final : public flow::SoundOutput {
public:
    DeviceOutput(SoundMixer* mixer, SoundBank* bank) : mixer_(mixer), bank_(bank) {}

    std::uint32_t play_music(const std::string& name, float volume, bool loop) override;
    std::uint32_t play_sound(std::uint32_t sound_number, float volume, float pan) override;
    void stop(std::uint32_t voice_id) override;
    void set_volume(std::uint32_t voice_id, float volume) override;
    bool is_playing(std::uint32_t voice_id) override;

private:
    SoundMixer* mixer_;
    SoundBank* bank_;
};

std::unique_ptr<DeviceOutput> make_device_output(SoundMixer* mixer, SoundBank* bank);

}  // namespace orvane
