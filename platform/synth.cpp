/*
 * Makes sound by arithmetic instead of playing recordings. A clip name becomes a recipe: a kind of
 * sound chosen by the words in the name, and a seed hashed from it that varies the pitch of many
 * kinds. The mixer's submit matches the current feeds to a fixed set of voices and starts,
 * retargets or releases them; mix then steps the voices sample by sample, sums them and writes
 * stereo. The two share the voice array: submit sets targets and flags, mix moves the gains and
 * frees faded slots. Feeds must be submitted again in each call, since a voice missing from the
 * latest one is released.
 */
#include "platform/synth.hpp"

#include <algorithm>
#include <cmath>

#include "engine/hash.hpp"
#include "platform/asset_words.hpp"

namespace plat {

namespace {

constexpr double kTau = 6.283185307179586;

// The phase is hz * t, so when a caller lets hz change with t, the pitch heard is the slope of
// that product and not hz itself. The same holds for saw and tri.
float tone(double t, double hz) { return static_cast<float>(std::sin(kTau * hz * t)); }
float saw(double t, double hz) {
    double p = t * hz;
    return static_cast<float>(2.0 * (p - std::floor(p)) - 1.0);
}
// Folding the saw gives a triangle of the same pitch, from 1 down to -1 and back.
float tri(double t, double hz) { return 2.0f * std::fabs(saw(t, hz)) - 1.0f; }
float decay(double t, double rate) { return static_cast<float>(std::exp(-t * rate)); }
// Note 69 is 440 Hz and 12 notes make an octave, so 81 gives 880 Hz and 57 gives 220 Hz.
double midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

}  // namespace

// The same name always gives the same seed, so a clip sounds alike on every play. The tests run in
// order and the first match wins; a name that matches nothing keeps the default sound of Recipe.
Recipe recipe_for_clip(std::string_view clip) {
    Recipe r;
    r.seed = eng::fnv1a_32(clip);
    // Named events first: "car_crash" is a crash, not an engine; "crowd_scream" a crowd.
    if (has_any_word(clip, {"crash", "collision", "smash", "impact"})) r.sound = Sound::Crash;
    else if (has_any_word(clip, {"applause", "clap", "claps", "clapping"})) r.sound = Sound::Applause;
    else if (has_any_word(clip, {"radio", "walkie", "dispatch"})) r.sound = Sound::Radio;
    else if (has_any_word(clip, {"voice", "speech", "talk", "robot"})) r.sound = Sound::Voice;
    else if (has_any_word(clip, {"rain", "storm", "drizzle"})) r.sound = Sound::Rain;
    else if (has_any_word(clip, {"crowd", "panic", "people"})) r.sound = Sound::Crowd;
    else if (has_any_word(clip, {"shout", "scream", "yell", "cry"})) r.sound = Sound::Shout;
    else if (has_any_word(clip, {"door", "hatch", "gate"})) r.sound = Sound::Door;
    else if (has_any_word(clip, {"glow", "blink", "hum", "pulse"})) r.sound = Sound::Hum;
    else if (has_any_word(clip, {"siren", "ambulance", "alarm"})) r.sound = Sound::Siren;
    else if (has_any_word(clip, {"music", "bgm", "theme", "song", "soundtrack"})) r.sound = Sound::Music;
    else if (has_any_word(clip, {"engine", "motor", "car", "drive", "idle", "propeller", "drone"})) r.sound = Sound::Engine;
    else if (has_any_word(clip, {"whoosh", "swoosh", "swipe", "wind", "fly", "jet", "flash"})) r.sound = Sound::Whoosh;
    else if (has_any_word(clip, {"type", "typing", "keyboard", "tick", "letter"})) r.sound = Sound::Tick;
    else if (has_any_word(clip, {"click", "button", "tap", "press", "ui", "select"})) r.sound = Sound::Click;
    else if (has_any_word(clip, {"win", "won", "victory", "fanfare", "success", "complete", "coin", "reward", "cheer", "dance"})) r.sound = Sound::Success;
    else if (has_any_word(clip, {"fail", "lose", "lost", "over", "error", "crash", "explosion", "explode"})) r.sound = Sound::Failure;
    else if (has_any_word(clip, {"step", "foot", "footstep", "walk", "run", "jump", "land"})) r.sound = Sound::Step;
    else if (has_any_word(clip, {"ding", "bell", "chime", "beep", "marker", "particle", "point", "checkpoint", "call", "ring"}))
        r.sound = Sound::Chime;
    return r;
}

float natural_length(Sound s) {
    switch (s) {
        case Sound::Click: return 0.06f;
        case Sound::Tick: return 0.035f;
        case Sound::Blip: return 0.25f;
        case Sound::Chime: return 0.9f;
        case Sound::Success: return 0.9f;
        case Sound::Failure: return 0.9f;
        case Sound::Whoosh: return 0.6f;
        case Sound::Step: return 0.12f;
        case Sound::Siren: return 3.0f;
        case Sound::Engine: return 1.0f;
        case Sound::Music: return 8.0f;
        case Sound::Applause: return 2.5f;
        case Sound::Radio: return 2.0f;
        case Sound::Voice: return 1.4f;
        case Sound::Rain: return 1.0f;
        case Sound::Crowd: return 1.0f;
        case Sound::Shout: return 0.8f;
        case Sound::Door: return 0.7f;
        case Sound::Crash: return 1.2f;
        case Sound::Hum: return 1.0f;
    }
    return 0.25f;
}

// sample never ends these by their length; they sound until submit releases them.
bool is_steady(Sound s) {
    return s == Sound::Siren || s == Sound::Engine || s == Sound::Music || s == Sound::Rain || s == Sound::Crowd ||
           s == Sound::Hum;
}

// A voice is tied to a feed by key and play_count. An unchanged pair only updates loop and volume;
// a new play_count for the same key fades the old voice and starts another, so both sound for a
// moment. Voices already releasing are not matched, so a returning key gets a new voice.
void Mixer::submit(const SourceFeed* feeds, int count) {
    bool seen[kVoices] = {};
    for (int i = 0; i < count; ++i) {
        const SourceFeed& f = feeds[i];
        Voice* v = nullptr;
        for (auto& c : voices_)
            if (c.used && c.key == f.key && !c.releasing) {
                v = &c;
                break;
            }
        // A finished one-shot keeps its slot while its feed is still sent with the same
        // play_count; that is what stops it from starting over in each call.
        if (v && v->play_count != f.play_count) {
            v->releasing = true;  // the old play fades while the new one starts
            v = nullptr;
        }
        if (!v) {
            for (auto& c : voices_)
                if (!c.used) {
                    v = &c;
                    break;
                }
            if (!v) continue;  // every voice busy: this one stays silent
            *v = Voice{};
            v->used = true;
            v->key = f.key;
            v->play_count = f.play_count;
            v->recipe = f.recipe;
            // The noise generator in sample works by shifts and xor and would stay at zero for
            // ever if started there; setting the low bit rules that out.
            v->noise = f.recipe.seed | 1u;
        }
        v->loop = f.loop;
        // A NaN would pass through clamp and then stick in the voice's gain, so a volume that is
        // not finite counts as silence.
        v->target = std::clamp(std::isfinite(f.volume) ? f.volume : 0.0f, 0.0f, 1.0f);
        seen[v - voices_] = true;
    }
    // A voice replaced above was never marked as seen, so it is released here too.
    for (int i = 0; i < kVoices; ++i)
        if (voices_[i].used && !seen[i]) voices_[i].releasing = true;
}

int Mixer::active_voices() const {
    int n = 0;
    for (auto& v : voices_) n += v.used && !v.finished;
    return n;
}

// Gives the next sample of one voice before gain. Besides the time, which mix advances, it changes
// the noise state, the filter state and the finished flag, so it must be called once per output
// frame.
float Mixer::sample(Voice& v) {
    double t = v.t;
    const Sound s = v.recipe.sound;
    const float len = natural_length(s);
    if (!is_steady(s)) {
        // Only the local t wraps, while v.t runs on. A looping one-shot repeats after its length
        // plus 0.15 s: a Click of 0.06 s comes round every 0.21 s.
        if (v.loop) t = std::fmod(t, len + 0.15);
        else if (t >= len) {
            v.finished = true;
            return 0;
        }
    }
    uint32_t seed = v.recipe.seed;
    auto white = [&v] {
        v.noise ^= v.noise << 13;
        v.noise ^= v.noise >> 17;
        v.noise ^= v.noise << 5;
        return static_cast<float>(v.noise) / 2147483648.0f - 1.0f;
    };
    // One-pole filter: a small k gives a dull rumble, a k near 1 lets nearly everything through.
    // The state lives in the voice, so a second call within one sample would step it twice.
    auto lowpass = [&v](float x, float k) {
        v.lp += (x - v.lp) * k;
        return v.lp;
    };
    switch (s) {
        case Sound::Click:
            return 0.5f * tone(t, 1700 + (seed % 400)) * decay(t, 90) + 0.25f * white() * decay(t, 250);
        case Sound::Tick: return 0.25f * tone(t, 3000 + (seed % 800)) * decay(t, 160);
        case Sound::Blip: {
            // The base pitch is 320 to 1219 Hz. The 0.15 slope counts double in the pitch heard: a
            // base of 400 Hz has slid to 370 Hz at 0.25 s. The last factor is a 2.5 ms rise that
            // avoids a click at the start.
            double f = 320 + (seed % 900);
            return 0.35f * tone(t, f * (1.0 - 0.15 * t)) * decay(t, 11) * std::min(1.0f, static_cast<float>(t * 400));
        }
        case Sound::Chime: {
            // The seed picks one of five notes, 76 to 80. The overtone at 2.76 times the pitch is
            // not a whole multiple, which gives the ring of a bell, and it dies away sooner than
            // the base note.
            double f = midi(76 + static_cast<int>(seed % 5));
            return 0.3f * (tone(t, f) + 0.4f * tone(t, f * 2.76) * decay(t, 8)) * decay(t, 4.5) *
                   std::min(1.0f, static_cast<float>(t * 300));
        }
        case Sound::Success: {
            static const int notes[4] = {72, 76, 79, 84};
            // A new note starts every 0.12 s and the fourth is held with a slower decay. At t =
            // 0.3 the index is 2, note 79, and lt is 0.06 s into it.
            int i = std::min(3, static_cast<int>(t / 0.12));
            double lt = t - i * 0.12;
            return 0.3f * (tone(t, midi(notes[i])) + 0.3f * tone(t, midi(notes[i]) * 2)) * decay(lt, i == 3 ? 4 : 9) *
                   std::min(1.0f, static_cast<float>(lt * 300));
        }
        case Sound::Failure: {
            static const int notes[3] = {67, 62, 57};
            int i = std::min(2, static_cast<int>(t / 0.22));
            double lt = t - i * 0.22;
            return 0.3f * tri(t, midi(notes[i])) * decay(lt, i == 2 ? 3 : 6) * std::min(1.0f, static_cast<float>(lt * 200));
        }
        case Sound::Whoosh: {
            // Half a sine over the length, squared below, so the sound swells from silence and
            // returns to it. Meanwhile k rises from 0.02 to 0.27 and the noise grows brighter.
            float env = static_cast<float>(std::sin(kTau * 0.5 * t / len));
            float k = 0.02f + 0.25f * static_cast<float>(t / len);
            return 0.9f * lowpass(white(), k) * env * env;
        }
        case Sound::Step:
            return 0.5f * tone(t, 85 + (seed % 30)) * decay(t, 35) + 0.6f * lowpass(white(), 0.08f) * decay(t, 45);
        case Sound::Siren: {
            // A slow wail between two pitches.
            // A slow wail: pitch 650..1200 Hz as 925 - 275 cos(2 pi t / 3); the phase is its
            // integral, so the wave never jumps.
            const double period = 3.0;
            // One period adds exactly 925 * 3 = 2775 cycles, so the wave meets itself every 3 s.
            // The overtone below uses three times this same phase and stays locked to it.
            double phase = 925 * t - 275 * period / kTau * std::sin(kTau * t / period);
            float w = static_cast<float>(std::sin(kTau * phase));
            return 0.22f * (w + 0.25f * static_cast<float>(std::sin(3 * kTau * phase)));
        }
        case Sound::Engine: {
            double f = 48 + (seed % 20);
            float rumble = 0.5f * saw(t, f) + 0.3f * saw(t, f * 1.5) + 0.4f * lowpass(white(), 0.05f);
            return 0.22f * rumble * (0.85f + 0.15f * tone(t, 7));
        }
        case Sound::Music: {
            // C, A minor, F, G; two seconds each, soft pads and a plucked arpeggio.
            static const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
            double bar = std::fmod(t, 8.0);
            int ci = static_cast<int>(bar / 2.0) % 4;
            double ct = bar - ci * 2.0;
            // The pad rises and falls over 0.4 s at each end of a chord, so the notes change while
            // it is silent.
            float pad_env = static_cast<float>(std::min(1.0, ct / 0.4) * std::min(1.0, (2.0 - ct) / 0.4));
            float pad = 0;
            for (int n : chords[ci]) pad += tone(t, midi(n - 12)) + 0.2f * tone(t, midi(n));
            int step = static_cast<int>(ct / 0.25);
            double st = ct - step * 0.25;
            // Eight plucks per chord, the last four an octave up. At t = 5.3 the chord is 2, ct is
            // 1.3 and the step is 5, which gives 60 + 12 = 72.
            int note = chords[ci][step % 3] + (step >= 4 ? 12 : 0);
            float pluck = tone(t, midi(note)) * decay(st, 9) * std::min(1.0f, static_cast<float>(st * 300));
            return 0.05f * pad * pad_env + 0.12f * pluck;
        }
        case Sound::Applause: {
            // Many hands: noise chopped into short claps at random moments, fading at the end.
            double slot = std::floor(t * 40);
            // Hashing the number of the 25 ms slot gives all samples in a slot the same answer
            // without storing anything. About one slot in three gets a loud clap, the rest a faint
            // one.
            uint32_t h = eng::fnv1a_32(std::string_view(reinterpret_cast<const char*>(&slot), sizeof slot)) ^ seed;
            double ct = t - slot / 40;
            float clap = (h % 3 == 0) ? decay(ct, 90) : 0.25f * decay(ct, 60);
            float fade = static_cast<float>(std::min(1.0, t / 0.15) * std::min(1.0, (len - t) / 0.6));
            return 0.5f * lowpass(white(), 0.45f) * clap * fade;
        }
        case Sound::Radio: {
            // A crackling voice band with the squelch beep at the start and end.
            float beep = (t < 0.12 || (t > len - 0.12 && t < len)) ? 0.25f * tone(t, 1400) : 0.0f;
            float syll = static_cast<float>(0.5 + 0.5 * std::sin(kTau * 4.3 * t) * std::sin(kTau * 1.7 * t + 1));
            float band = lowpass(white(), 0.3f) - 0.6f * v.lp;
            float voice = 0.2f * saw(t, 140 + 30 * std::sin(kTau * 2.1 * t)) * syll;
            // With a length of 2 s the beep sounds from 0 to 0.12, speech from 0.15 to 1.85 and
            // the beep again from 1.88 to 2. Neither condition holds in the gap of a loop, so that
            // stays silent.
            return (t > 0.15 && t < len - 0.15 ? 0.35f * band * syll + voice : 0.0f) + beep;
        }
        case Sound::Voice: {
            // The robot speaks: a buzzy tone stepping between syllable pitches, with a formant wobble.
            static const int steps[7] = {0, 4, 2, 7, 4, 9, 5};
            int i = static_cast<int>(t / 0.2) % 7;
            // The seed shifts where the pattern of steps begins. With seed % 7 = 3 at t = 0.5, i
            // is 2, entry 5 is 9 and the note is 66.
            double f = midi(57 + steps[(i + static_cast<int>(seed % 7)) % 7]);
            double st = std::fmod(t, 0.2);
            float env = static_cast<float>(std::min(1.0, st / 0.02) * std::min(1.0, (0.2 - st) / 0.05));
            float buzz = 0.6f * saw(t, f) + 0.4f * tone(t, f * 2.0) * tone(t, 6);
            return 0.22f * buzz * env;
        }
        case Sound::Rain: {
            // Steady hiss with drops: bright noise and a few random ticks.
            float hiss = 0.18f * (white() - lowpass(white(), 0.2f));
            // Noise is spread over -1 to 1, so about 0.075% of samples pass, some 33 a second at
            // 44100 Hz.
            float drop = (white() > 0.9985f) ? 0.5f : 0.0f;
            return hiss + drop * tone(t, 2200 + (seed % 500));
        }
        case Sound::Crowd: {
            // Many voices: low noise with a slow swell and a few rising cries.
            float murmur = 0.5f * lowpass(white(), 0.06f) * (0.7f + 0.3f * tone(t, 0.7));
            double ct = std::fmod(t, 1.0);
            float cry = 0.12f * tri(t, 500 + 400 * ct) * decay(ct, 3);
            return murmur + cry;
        }
        case Sound::Shout: {
            double f = 300 + 250 * std::sin(kTau * 0.6 * t);
            float env = static_cast<float>(std::min(1.0, t / 0.03)) * decay(t, 2.5);
            return 0.3f * (saw(t, f) * 0.6f + 0.4f * lowpass(white(), 0.2f)) * env;
        }
        case Sound::Door: {
            // A creak that rises, then the latch.
            float creak = t < 0.5 ? 0.2f * saw(t, 90 + 160 * t) * (0.5f + 0.5f * tone(t, 23)) : 0.0f;
            double lt = t - 0.5;
            // Without the lt > 0 test the decay would grow instead of fade before the latch: at lt
            // = -0.5 a rate of 120 gives e to the power 60.
            float latch = lt > 0 ? 0.5f * tone(lt, 180) * decay(lt, 40) + 0.3f * white() * decay(lt, 120) : 0.0f;
            return creak + latch;
        }
        case Sound::Crash: {
            // The thump, then broken glass: falling bright noise.
            float thump = 0.8f * tone(t, 60 * (1 - 0.3 * t)) * decay(t, 12);
            float glass = 0.35f * (white() - lowpass(white(), 0.5f)) * decay(t, 3.5);
            return thump + glass;
        }
        case Sound::Hum: return 0.08f * (tone(t, 220) + 0.5f * tone(t, 330)) * (0.6f + 0.4f * tone(t, 1.2));
    }
    return 0;
}

// Writes 2 * frames floats, left and right interleaved with the same value. rate_ must be above
// zero.
void Mixer::mix(float* out, int frames) {
    const double dt = 1.0 / rate_;
    // About 15 ms to reach a new volume, and to fade out.
    const float k = 1.0f - std::exp(-1.0f / (0.015f * static_cast<float>(rate_)));
    for (int i = 0; i < frames; ++i) {
        float acc = 0;
        for (auto& v : voices_) {
            if (!v.used) continue;
            float target = v.releasing ? 0.0f : v.target;
            // Runs even for finished voices, since a released one must fall below the limit to
            // free its slot. From full gain that takes about 9 time constants, near 140 ms.
            v.gain += (target - v.gain) * k;
            if (v.releasing && v.gain < 1e-4f) {
                v = Voice{};
                continue;
            }
            if (v.finished) continue;
            acc += sample(v) * v.gain;
            v.t += dt;
        }
        // tanh bends loud sums smoothly into -1 to 1 and hardly touches quiet ones: 0.2 becomes
        // 0.197, 2 becomes 0.964.
        float y = std::tanh(acc);
        out[2 * i] = y;
        out[2 * i + 1] = y;
    }
}

}  // namespace plat
