#pragma once
// The robot's movement manager. Movement itself comes with the robot-control work; the level
// manager only needs the sprint flag today.
#include "engine/object.hpp"

namespace game {

class BasicBehaviour : public eng::Behaviour {
public:
    bool sprint = false;
};

void register_BasicBehaviour();

}  // namespace game
