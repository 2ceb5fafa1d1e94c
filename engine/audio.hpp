#pragma once
// The audio source component. Headless it keeps time; the audio backend plays it.
//
// Scene-file names (class: field names; operations in brackets); every component also has
// the engine's own `enabled` flag. Enumerations load by their lower-case names.
//
//   AudioSource   clip, volume (1), loop (false), play_on_enable (true), length (0 = until stopped)
//                 [play(), stop()]
#include <string>

#include "engine/engine.hpp"

namespace eng {

// ---- audio ----
class AudioSource : public Component {
public:
    std::string clip;
    float volume = 1;
    bool loop = false;
    bool play_on_enable = true;
    float length = 0;  // clip seconds; 0 plays until stopped

    void play();  // from the start, also when already playing
    void stop();
    bool is_playing() const { return playing_; }
    float play_time() const { return time_; }
    int play_count() const { return plays_; }  // how often play() started the clip
    float effective_volume() const;            // volume times the global listener volume

    void when_enabled() override;
    void when_disabled() override;
    void every_frame() override;

private:
    bool playing_ = false;
    float time_ = 0;
    int plays_ = 0;
};

}  // namespace eng
