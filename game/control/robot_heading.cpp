/*
 * Small vector and rotation helpers that let the behaviours steer the robot without holding any
 * state of their own.
 */
#include "game/control/robot_heading.hpp"

#include "game/control/BasicBehaviour.hpp"
#include "game/core/need.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/level/level_story_handler.hpp"

namespace game {

eng::Vec3 normalized_or_zero(eng::Vec3 v) {
    float l = v.length();
    return l > 0.00001f ? v / l : eng::Vec3::zero();
}

void turn_body_towards(BasicBehaviour& manager, eng::Vec3 direction) {
    eng::Rigidbody& body = manager.GetRigidBody();
    eng::Quat targetRotation = eng::Quat::look_rotation(direction);
    // A slerp from the current rotation covers a fraction of the remaining angle per call, so the
    // turn slows as it nears the target.
    body.move_rotation(eng::Quat::slerp(body.rotation(), targetRotation, manager.turnSmoothing));
}

eng::Vec3 patient_position() {
    eng::Object& level = *Game_Manager_::instance->levels_[level_manager::current_level];
    return need<level_story_handler>(level).patient_pos->position();
}

}  // namespace game
