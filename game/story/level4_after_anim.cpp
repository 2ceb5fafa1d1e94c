/*
 * Registers one op that switches on the wired statement object; calling it again leaves the object
 * on.
 */
#include "game/story/level4_after_anim.hpp"

#include "engine/registry.hpp"

namespace game {

void level4_after_anim::after_anim() { statment->set_active(true); }

void register_level4_after_anim() {
    using F = level4_after_anim;
    eng::register_class<F>("level4_after_anim").field("statment", &F::statment).op("after_anim", &F::after_anim);
}

}  // namespace game
