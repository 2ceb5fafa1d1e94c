/*
 * Two independent courses start on enabling: every_frame walks the figure until it is near enough,
 * and a timed sequence deactivates the whole object whether or not it has arrived.
 */
#include "game/presentation/move_to_target.hpp"

#include "game/presentation/wiring.hpp"

namespace game {

void move_to_target::when_enabled() { start_sequence(removing(), "removing"); }

void move_to_target::every_frame() {
    eng::Vec3 here = object().position();
    eng::Vec3 goal = target->position();
    if (eng::distance(here, goal) > distance) {
        // Stops approaching once within distance: from 5 units away, with distance 1 and speed 2,
        // the walk takes about 2 seconds.
        object().set_position(eng::move_towards(here, goal, speed * eng::time().delta));
        object().look_at(goal, eng::Vec3::up());
    } else {
        auto& anim = animator_on(object());
        // anim_stop names a float parameter of the Animator, not a clip.
        anim.set_float(anim_stop, 0);
        if (change_anim) anim.set_bool(new_anim, true);
        // Disabling itself makes the arrival steps run once; the lookup by type finds this
        // component as long as the object has only one.
        object().get_component<move_to_target>()->set_enabled(false);
    }
}

eng::Seq move_to_target::removing() {
    // Real time, so the lifetime runs on while the game is paused.
    co_await eng::wait_real(time_);
    object().set_active(false);
}

void register_move_to_target() {
    eng::register_class<move_to_target>("move_to_target")
        .field("target", &move_to_target::target)
        .field("speed", &move_to_target::speed)
        .field("anim_stop", &move_to_target::anim_stop)
        .field("new_anim", &move_to_target::new_anim)
        .field("distance", &move_to_target::distance)
        .field("change_anim", &move_to_target::change_anim)
        .field("remove_this", &move_to_target::remove_this)
        .field("time_", &move_to_target::time_);
}

}  // namespace game
