/*
 * Plays the engine's active audio sources through an SDL output device. Once open() has started
 * the device, its callback pulls frames from the mixer on SDL's own thread. update() hands the
 * mixer the current sources under the device lock, which keeps the callback out meanwhile.
 */
#include "platform/audio_device.hpp"

#include <SDL.h>

#include "engine/audio.hpp"
#include "platform/quiet_stderr.hpp"

namespace plat {

void collect_sources(eng::Engine& e, std::vector<SourceFeed>& out) {
    out.clear();
    e.for_each_object(
        [&](eng::Object& o) {
            if (o.destroyed()) return true;
            for (auto& c : o.components()) {
                auto* a = dynamic_cast<const eng::AudioSource*>(c.get());
                if (!a || a->destroyed() || !a->enabled() || !a->is_playing() || a->clip.empty()) continue;
                SourceFeed f;
                // The component's address tells sources apart and stays the same between updates.
                f.key = reinterpret_cast<uintptr_t>(a);
                f.play_count = a->play_count();
                f.recipe = recipe_for_clip(a->clip);
                f.volume = a->effective_volume();
                f.loop = a->loop;
                out.push_back(f);
            }
            return true;
        },
        false);
}

AudioDevice::AudioDevice() = default;
AudioDevice::~AudioDevice() { close(); }

bool AudioDevice::open(std::string& error) {
    QuietStderr quiet;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    mixer_ = std::make_unique<Mixer>();
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &AudioDevice::callback;
    want.userdata = this;
    // Only the rate may differ from the request; SDL converts the rest, so the callback can count
    // on stereo floats.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        error = SDL_GetError();
        mixer_.reset();
        return false;
    }
    mixer_->set_rate(have.freq);
    feeds_.reserve(Mixer::kVoices);
    // SDL opens devices paused, so no callback runs before the mixer has its rate.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioDevice::close() {
    if (device_) {
        // Closing the device ends the callback, so this must come before the mixer is freed.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    mixer_.reset();
}

void AudioDevice::callback(void* self, unsigned char* stream, int len) {
    auto* d = static_cast<AudioDevice*>(self);
    // len is in bytes and a frame is two floats: 8192 bytes make 1024 frames.
    d->mixer_->mix(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

void AudioDevice::update(eng::Engine& e) {
    if (!device_) return;
    // Gathered before locking, so the scene walk does not hold up the callback.
    collect_sources(e, feeds_);
    SDL_LockAudioDevice(device_);
    mixer_->submit(feeds_.data(), static_cast<int>(feeds_.size()));
    SDL_UnlockAudioDevice(device_);
}

}  // namespace plat
