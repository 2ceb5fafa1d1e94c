#pragma once
// Moves shared by the story scenes.
#include <string>

#include "engine/engine.hpp"

namespace game {

// Position first, then rotation, as the poses are laid out in the scenes.
inline void place_at(eng::Object& o, const eng::Object& pose) {
    o.set_position(pose.position());
    o.set_rotation(pose.rotation());
}

// Re-placing the robot: hidden while it moves, so its body comes back at rest at the pose.
inline void replace_at(eng::Object& robot, const eng::Object& pose) {
    robot.set_active(false);
    place_at(robot, pose);
    robot.set_active(true);
}

// A scene switch named by the scenes' animation events and buttons; no loading screen.
inline void load_level_now(const std::string& level_name) { eng::engine().load_scene(level_name); }

}  // namespace game
