/*
 * Stages a call in two timed sequences with a button press between them. stop_tire freezes the
 * wheels and may start the first, which ends by showing the button; Call_Pick starts the second,
 * which sets the robot moving and then shows statment.
 */
#include "game/level/foranim_event.hpp"

#include "engine/animation.hpp"
#include "engine/registry.hpp"
#include "game/core/need.hpp"

namespace game {

void foranim_event::when_enabled() {
    // The robot figure stands still until the call is picked up.
    need<eng::Animator>(*robot).set_enabled(false);
}

void foranim_event::stop_tire() {
    for (auto& wheel : tire) need<eng::Animator>(*wheel).set_enabled(false);
    // Without call, stopping the wheels is all that happens.
    if (!call) return;
    CV->set_active(true);
    camera_->set_active(false);
    start_sequence(show_police_call(), "show_police_call");
}

eng::Seq foranim_event::show_police_call() {
    police->set_active(true);
    // The waits add up: police shows at 0, robot at 4 and the button at 4 + 1 = 5.
    co_await eng::wait(4);
    robot->set_active(true);
    co_await eng::wait(1);
    call_btn->set_active(true);
}

void foranim_event::Call_Pick() {
    // Hidden before the sequence starts, so the button cannot be pressed again while it runs.
    call_btn->set_active(false);
    start_sequence(show_robo(), "show_robo");
}

eng::Seq foranim_event::show_robo() {
    sound_->set_active(false);
    need<eng::Animator>(*robot).set_enabled(true);
    co_await eng::wait(2);
    statment->set_active(true);
}

void register_foranim_event() {
    using F = foranim_event;
    eng::register_class<F>("foranim_event")
        .field("tire", &F::tire)
        .field("call", &F::call)
        .field("police", &F::police)
        .field("robot", &F::robot)
        .field("statment", &F::statment)
        .field("sound_", &F::sound_)
        .field("CV", &F::CV)
        .field("camera_", &F::camera_)
        .field("call_btn", &F::call_btn)
        .op("stop_tire", &F::stop_tire)
        .op("Call_Pick", &F::Call_Pick);
}

}  // namespace game
