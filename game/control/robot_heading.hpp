#pragma once
// Steering helpers shared by the walking and flying behaviours.
#include "engine/math.hpp"
#include "game/level/Game_Manager_.hpp"

namespace game {

class BasicBehaviour;

// Unit vector, or zero for a length of 0.00001 or less.
eng::Vec3 normalized_or_zero(eng::Vec3 v);

// Turns the robot's body part of the way (the manager's turnSmoothing) to look along `direction`.
void turn_body_towards(BasicBehaviour& manager, eng::Vec3 direction);

// Where the robot stands for the current level's check-up; a level without that point is a
// setup error.
eng::Vec3 patient_position();

}  // namespace game
