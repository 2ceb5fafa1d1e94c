#pragma once
// Camera that orbits the robot; enabled by the hospital end scene.
#include "engine/engine.hpp"

namespace game {

class cam_rotate_arround : public eng::Behaviour {
public:
    float value = 0;  // degrees per second of game time
    bool change_FOV = false;
    float FOV = 0;

    void when_enabled() override;
    void every_frame() override;
};

void register_cam_rotate_arround();

}  // namespace game
