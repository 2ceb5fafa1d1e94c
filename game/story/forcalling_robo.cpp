/*
 * Plays a fixed sequence of object switches once after_anim is called, timed by waits and not by
 * any feedback from the objects.
 */
#include "game/story/forcalling_robo.hpp"

#include "engine/registry.hpp"
#include "game/presentation/wiring.hpp"

namespace game {

void forcalling_robo::after_anim() { start_sequence(make_call(), "make_call"); }

// The police car shows at 0.3 seconds and leaves at 5.3, together with the flash; the helicopter
// swap, the victim and the statement follow at 6.3.
eng::Seq forcalling_robo::make_call() {
    co_await eng::wait(0.3);
    police_car->set_active(true);
    co_await eng::wait(5);
    eng::log("police off");
    restart(*black_panel);
    police_car->set_active(false);
    co_await eng::wait(1);
    dummy_heli->set_active(true);
    off_heli->set_active(false);
    CV->set_active(true);
    victem->set_active(true);
    statment->set_active(true);
}

void register_forcalling_robo() {
    using F = forcalling_robo;
    eng::register_class<F>("forcalling_robo")
        .field("black_panel", &F::black_panel)
        .field("off_heli", &F::off_heli)
        .field("dummy_heli", &F::dummy_heli)
        .field("victem", &F::victem)
        .field("police_car", &F::police_car)
        .field("Robot", &F::Robot)
        .field("statment", &F::statment)
        .field("CV", &F::CV)
        .op("after_anim", &F::after_anim);
}

}  // namespace game
