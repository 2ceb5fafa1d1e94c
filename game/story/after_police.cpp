/*
 * Offers two independent ops that each switch on one wired object; neither checks for the other,
 * so the caller sets the order.
 */
#include "game/story/after_police.hpp"

#include "engine/registry.hpp"

namespace game {

void after_police::cv_on() { cv->set_active(true); }

void after_police::after_anim() { statment->set_active(true); }

void register_after_police() {
    using F = after_police;
    eng::register_class<F>("after_police")
        .field("statment", &F::statment)
        .field("cv", &F::cv)
        .op("cv_on", &F::cv_on)
        .op("after_anim", &F::after_anim);
}

}  // namespace game
