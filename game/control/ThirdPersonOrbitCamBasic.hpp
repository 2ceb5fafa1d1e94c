#pragma once
// The robot's orbit camera. The check-up switches it off and the hand-over on again through
// its enabled flag; the camera work itself comes with the robot-control work.
#include "engine/object.hpp"

namespace game {

class ThirdPersonOrbitCamBasic : public eng::Behaviour {};

void register_ThirdPersonOrbitCamBasic();

}  // namespace game
