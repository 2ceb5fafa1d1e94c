/*
 * Each physics step rewrites the horizontal velocity from the heading and the animator, unless the
 * body is kinematic or weightless.
 */
#include "game/control/robot_root_motion.hpp"

#include "engine/animation.hpp"
#include "engine/physics.hpp"
#include "engine/registry.hpp"
#include "game/control/robot_heading.hpp"
#include "game/core/need.hpp"

namespace game {

void robot_root_motion::physics_step() {
    eng::Rigidbody& body = need<eng::Rigidbody>(object());
    if (body.is_kinematic) return;
    if (!body.use_gravity) {
        body.set_velocity(eng::Vec3::zero());
        return;
    }
    eng::Vec3 heading = object().forward();
    heading.y = 0;
    // Renormalized so a tilted robot keeps its full pace.
    heading = normalized_or_zero(heading);
    eng::Vec3 pace = heading * (need<eng::Animator>(object()).get_float("Speed") * metres_per_speed);
    // The vertical part is kept so falls and jumps carry on.
    body.set_velocity({pace.x, body.velocity().y, pace.z});
}

void register_robot_root_motion() {
    eng::register_class<robot_root_motion>("robot_root_motion")
        .field("metres_per_speed", &robot_root_motion::metres_per_speed);
}

}  // namespace game
