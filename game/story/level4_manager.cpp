/*
 * Sets the Run flag on the character's children, then after a pause swaps the cut scene for the
 * police. active_anim is the public entry point and starts run_civilians itself.
 */
#include "game/story/level4_manager.hpp"

#include "engine/animation.hpp"
#include "engine/registry.hpp"
#include "game/core/need.hpp"

namespace game {

// Each child of character must carry an animator.
void level4_manager::active_anim() {
    // The count is read again for every child: an animation event may add or remove civilians.
    for (int i = 0; i < character->child_count(); ++i) need<eng::Animator>(character->child(i)).set_bool("Run", true);
    start_sequence(run_civilians(), "run_civilians");
}

// The cut scene keeps its camera for 2 seconds while the crowd runs; the switches then follow with
// no wait between them.
eng::Seq level4_manager::run_civilians() {
    co_await eng::wait(2);
    need<eng::Animator>(*cutscene).set_enabled(false);
    camera_->set_active(false);
    police->set_active(true);
    for (auto& o : things_to_off) o->set_active(false);
    co_await eng::wait(0.2);
}

void register_level4_manager() {
    using F = level4_manager;
    eng::register_class<F>("level4_manager")
        .field("character", &F::character)
        .field("police", &F::police)
        .field("cutscene", &F::cutscene)
        .field("camera_", &F::camera_)
        .field("things_to_off", &F::things_to_off)
        .op("active_anim", &F::active_anim);
}

}  // namespace game
