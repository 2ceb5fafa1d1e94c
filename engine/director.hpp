#pragma once
// The timeline director: plays one clip over its object tree, posing it and firing events.
//
// Scene-file names (class: field names; operations in brackets); every component also has
// the engine's own `enabled` flag. Enumerations load by their lower-case names.
//
//   Director      duration (0 = clip length), time (0), speed (1), play_on_enable (true),
//                 wrap (hold | loop | none), clip  [play(), pause(), stop(), set_speed(float)]
#include "engine/animation.hpp"

namespace eng {

// ---- timeline ----
enum class DirectorWrap { Hold, Loop, None };
template <>
struct EnumNames<DirectorWrap> {
    static constexpr std::array names{"hold", "loop", "none"};
};

class Director : public Component {
public:
    float duration = 0;  // 0: the clip's length
    float time = 0;
    bool play_on_enable = true;
    DirectorWrap wrap = DirectorWrap::Hold;  // at the end: hold the last frame, loop, or stop and rewind
    AnimClip clip;                           // poses the director's object tree over time, fires events

    void play();   // from where it stands; from the start once it has ended
    void pause();
    void stop();   // rewinds to 0
    bool playing() const { return playing_; }
    void set_speed(float s) { speed_ = s; }
    float speed() const { return speed_; }
    float length() const;

    void when_enabled() override;
    void when_disabled() override;
    void every_frame() override;

private:
    float speed_ = 1;
    bool playing_ = false;
    bool fresh_ = true;
    ClipPlayer player_;
};

}  // namespace eng
