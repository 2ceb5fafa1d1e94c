#pragma once
// Moves the robot's body the way its walk, run and sprint clips carry it: along its heading,
// at a pace set by the animation's "Speed". The clips themselves only pose the limbs. While
// gravity is off (flight) the clips carry the body nowhere, so only the flight push moves it.
#include "engine/engine.hpp"

namespace game {

class robot_root_motion : public eng::Behaviour {
public:
    float metres_per_speed = 4;  // metres per second at "Speed" 1

    void physics_step() override;
};

void register_robot_root_motion();

}  // namespace game
