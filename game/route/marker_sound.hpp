#pragma once
#include "engine/animation.hpp"
#include "engine/audio.hpp"
#include "game/presentation/wiring.hpp"

namespace game {

// The marker sound lives on the scene object named "particle sound"; every arrival restarts it.
inline void play_marker_sound() {
    auto* o = eng::engine().find("particle sound");
    if (!o) eng::setup_error("no active object named \"particle sound\"");
    eng::need<eng::AudioSource>(*o).play();
}

// The robot's animation controller, found through its tag.
inline eng::Animator& player_animator() { return animator_on(active_tagged("Player")); }

}  // namespace game
