/*
 * Starts a timer on the first frame that shows the statement after 4 seconds, and offers stopanim
 * to disable the object's own animator, which must exist.
 */
#include "game/story/bike_car_scene.hpp"

#include "engine/animation.hpp"
#include "engine/registry.hpp"
#include "game/core/need.hpp"

namespace game {

void bike_car_scene::first_frame() { start_sequence(show_(), "show_"); }

eng::Seq bike_car_scene::show_() {
    co_await eng::wait(4);
    statment->set_active(true);
}

void bike_car_scene::stopanim() { need<eng::Animator>(object()).set_enabled(false); }

void register_bike_car_scene() {
    using F = bike_car_scene;
    eng::register_class<F>("bike_car_scene").field("statment", &F::statment).op("stopanim", &F::stopanim);
}

}  // namespace game
