/*
 * Runs a timed fall each time the component is enabled: cue, fall, then clean-up. The clean-up
 * leaves the worker in the scene and removes only its rigidbody, along with the truck.
 */
#include "game/story/Fall_from_ladder.hpp"

#include "engine/animation.hpp"
#include "engine/physics.hpp"
#include "engine/registry.hpp"
#include "game/core/need.hpp"

namespace game {

void Fall_from_ladder::when_enabled() { start_sequence(fall(), "fall"); }

// With sound_delay 1 and time_to_fall 2, the cue comes at 1 second, the fall at 3 and the clean-up
// at 9.
eng::Seq Fall_from_ladder::fall() {
    co_await eng::wait(sound_delay);
    if (sound_play) sound_play->set_active(true);
    co_await eng::wait(time_to_fall);
    need<eng::Animator>(*worker).set_bool("fall", true);
    // A worker without a body still gets the fall animation.
    if (auto* body = worker->get_component<eng::Rigidbody>()) body->set_use_gravity(true);
    co_await eng::wait(6);
    // A later fall finds the truck already gone; only a truck never wired is a fault.
    if (!truck_.raw()) eng::setup_error("truck_: reference not set");
    if (truck_) truck_->destroy();
    if (auto* body = worker->get_component<eng::Rigidbody>()) eng::engine().destroy(*body);
}

void register_Fall_from_ladder() {
    using F = Fall_from_ladder;
    eng::register_class<F>("Fall_from_ladder")
        .field("worker", &F::worker)
        .field("truck_", &F::truck_)
        .field("time_to_fall", &F::time_to_fall)
        .field("sound_play", &F::sound_play)
        .field("sound_delay", &F::sound_delay);
}

}  // namespace game
