#pragma once
// A model the player turns about its up axis by dragging with the mouse (or a finger).
#include "engine/engine.hpp"

namespace game {

class Spinner : public eng::Behaviour {
public:
    void every_frame() override;

private:
    float f_lastX = 0;    // the last horizontal mouse movement, negated
    float f_difX = 0.5f;  // the current step in degrees
    float f_steps = 0;
    int i_direction = 1;  // last drag direction, 1 or -1

    friend void register_Spinner();
};

void register_Spinner();

}  // namespace game
