#pragma once
// Sound without sound files: each clip name picks a short synthesized recipe (clicks, whooshes,
// a siren, a soft music loop...), and a fixed set of voices mixes what the scene's audio sources
// play. The mixer is plain code on a buffer; the audio device calls it from its own thread.
#include <cstdint>
#include <string_view>

namespace plat {

enum class Sound : uint8_t {
    Blip, Click, Tick, Chime, Success, Failure, Whoosh, Step, Siren, Engine, Music,
    Applause, Radio, Voice, Rain, Crowd, Shout, Door, Crash, Hum
};

struct Recipe {
    Sound sound = Sound::Blip;
    uint32_t seed = 0;  // varies pitch and colour between clips of the same kind
};

// By words in the clip name ("siren", "music", "click", "whoosh", "engine", ...), else a blip
// whose pitch comes from the name.
Recipe recipe_for_clip(std::string_view clip);
// One play of a one-shot sound, in seconds; steady sounds (siren, engine, music) run on until
// their source stops.
float natural_length(Sound s);
bool is_steady(Sound s);

// One playing source, as the game thread sees it this frame.
struct SourceFeed {
    uintptr_t key = 0;   // identity of the source
    int play_count = 0;  // a change restarts the sound
    Recipe recipe;
    float volume = 1;    // already times the listener volume
    bool loop = false;
};

class Mixer {
public:
    static constexpr int kVoices = 32;

    explicit Mixer(int sample_rate = 48000) { set_rate(sample_rate); }
    void set_rate(int hz) { rate_ = hz > 0 ? hz : 48000; }
    int rate() const { return rate_; }

    // The sources playing now; those missing fade out. Call with the device locked.
    void submit(const SourceFeed* feeds, int count);
    // Writes `frames` interleaved stereo frames.
    void mix(float* stereo, int frames);
    int active_voices() const;

private:
    struct Voice {
        bool used = false;
        bool releasing = false;
        bool finished = false;  // a one-shot that has played out, kept so it does not start again
        uintptr_t key = 0;
        int play_count = 0;
        Recipe recipe;
        bool loop = false;
        float target = 0;  // volume
        float gain = 0;
        double t = 0;      // seconds into the sound
        float lp = 0;      // filter state for noise
        uint32_t noise = 1;
    };
    float sample(Voice& v);
    Voice voices_[kVoices];
    int rate_ = 48000;
};

}  // namespace plat
