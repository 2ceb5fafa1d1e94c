/*
 * Two operations, registered by name, control the animation of `worker`: one enables its
 * controller and sets the bool that `aim_name` names, the other disables the controller.
 */
#include "game/presentation/cutscene_character_anim.hpp"

#include "game/presentation/wiring.hpp"

namespace game {

void cutscene_character_anim::anim_play() {
    auto& anim = animator_on(*worker);
    anim.set_enabled(true);
    anim.set_bool(aim_name, true);
}

// The `aim_name` bool is not cleared here; only the controller goes off.
void cutscene_character_anim::stop_walk() { animator_on(*worker).set_enabled(false); }

void register_cutscene_character_anim() {
    eng::register_class<cutscene_character_anim>("cutscene_character_anim")
        .field("worker", &cutscene_character_anim::worker)
        .field("aim_name", &cutscene_character_anim::aim_name)
        .op("anim_play", &cutscene_character_anim::anim_play)
        .op("stop_walk", &cutscene_character_anim::stop_walk);
}

}  // namespace game
