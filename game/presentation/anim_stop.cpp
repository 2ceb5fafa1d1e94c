/*
 * Disables the animation controller on its own object when the registered operation `anim_stop_`
 * is called.
 */
#include "game/presentation/anim_stop.hpp"

#include "game/presentation/wiring.hpp"

namespace game {

void anim_stop::anim_stop_() { animator_on(object()).set_enabled(false); }

void register_anim_stop() { eng::register_class<anim_stop>("anim_stop").op("anim_stop_", &anim_stop::anim_stop_); }

}  // namespace game
