#pragma once
// Frame-time read-out: smoothed frame duration in milliseconds and frames per second.
#include "engine/engine.hpp"
#include "engine/interface.hpp"

namespace game {

class Fps : public eng::Behaviour {
public:
    float deltaTime = 0;  // smoothed real frame duration, seconds
    eng::Ref<eng::Text> fpsText;

    void every_frame() override;
    void interface_pass() override;
};

void register_Fps();

}  // namespace game
