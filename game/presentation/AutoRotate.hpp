#pragma once
// Turns its object about its own axes at a steady speed (showroom models).
#include "engine/engine.hpp"

namespace game {

class AutoRotate : public eng::Behaviour {
public:
    float m_Speed = 30;  // degrees per second of game time
    bool x = false;
    bool y = false;
    bool z = false;
    bool car = false;  // take the speed from car_selection.pressed

    void every_frame() override;
};

void register_AutoRotate();

}  // namespace game
