/*
 * Turns the game's sound calls into mixer voices: the bank supplies a stream or clip, the mixer
 * plays it and returns the id that the later calls take. Starting a voice needs both mixer and
 * bank, and gives 0 when either is null or the bank has nothing to play. The later calls need only
 * the mixer and do nothing without it.
 */
#include "audio/device_output.hpp"

#include "audio/sound_bank.hpp"
#include "audio/sound_mixer.hpp"

namespace orvane {

std::uint32_t DeviceOutput::play_music(const std::string& name, float volume, bool loop) {
    if (mixer_ == nullptr || bank_ == nullptr) return 0;
    std::shared_ptr<PcmStream> stream = bank_->open_music(name);
    if (!stream) return 0;
    return mixer_->play_stream(std::move(stream), volume, loop, 0.0f);
}

std::uint32_t DeviceOutput::play_sound(std::uint32_t sound_number, float volume, float pan) {
    if (mixer_ == nullptr || bank_ == nullptr) return 0;
    std::shared_ptr<SoundClip> clip = bank_->clip(sound_number);
    if (!clip) return 0;
    // Plays once: the loop flag, which music takes from its caller, is fixed to false here.
    return mixer_->play_clip(std::move(clip), volume, false, pan);
}

void DeviceOutput::stop(std::uint32_t voice_id) {
    if (mixer_ != nullptr) mixer_->stop(voice_id);
}

void DeviceOutput::set_volume(std::uint32_t voice_id, float volume) {
    if (mixer_ != nullptr) mixer_->set_volume(voice_id, volume);
}

bool DeviceOutput::is_playing(std::uint32_t voice_id) { return mixer_ != nullptr && mixer_->is_playing(voice_id); }

std::unique_ptr<DeviceOutput> make_device_output(SoundMixer* mixer, SoundBank* bank) {
    return std::make_unique<DeviceOutput>(mixer, bank);
}

}  // namespace orvane
