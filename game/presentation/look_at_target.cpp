/*
 * Aims at the target's current position every frame, so a moving target is followed.
 */
#include "game/presentation/look_at_target.hpp"

namespace game {

void look_at_target::every_frame() { object().look_at(target->position(), eng::Vec3::up()); }

void register_look_at_target() {
    eng::register_class<look_at_target>("look_at_target").field("target", &look_at_target::target);
}

}  // namespace game
