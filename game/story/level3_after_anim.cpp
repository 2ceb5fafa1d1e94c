/*
 * Collects three independent ops: one brings on the robot and the particles, one plays the door
 * clip and one passes a level name to the staging helper. No state is kept between calls.
 */
#include "game/story/level3_after_anim.hpp"

#include "engine/animation.hpp"
#include "engine/registry.hpp"
#include "game/core/need.hpp"
#include "game/story/staging.hpp"

namespace game {

void level3_after_anim::after_anim() {
    robot_->set_active(true);
    particles->set_active(true);
}

// Needs an animator on this same object.
void level3_after_anim::door_open_house() { need<eng::Animator>(object()).play("door_open"); }

void level3_after_anim::load_level(std::string level_name) { load_level_now(level_name); }

void register_level3_after_anim() {
    using F = level3_after_anim;
    eng::register_class<F>("level3_after_anim")
        .field("robot_", &F::robot_)
        .field("particles", &F::particles)
        .op("after_anim", &F::after_anim)
        .op("door_open_house", &F::door_open_house)
        .op("load_level", &F::load_level);
}

}  // namespace game
