#pragma once
// Steps its object's rotation by fixed angles, about 60 times a second of game time, while
// switched on by its buttons.
#include "engine/engine.hpp"

namespace game {

class rotation : public eng::Behaviour {
public:
    float xRotation = 0;  // degrees added per step
    float yRotation = 0;
    float zRotation = 0;

    void first_frame() override;
    void when_disabled() override;

    void clickOn();
    void clickOff();
    void rotate();
};

void register_rotation();

}  // namespace game
