#pragma once
// Pulses its object's scale between its own and 1.1 on x and y, back and forth without end.
#include "engine/engine.hpp"
#include "packages/tween.hpp"

namespace game {

class anim_by_ostra : public eng::Behaviour {
public:
    pkg::EaseType easetype = pkg::EaseType::Linear;
    float time_ = 0;  // seconds of one swing
    bool shake = false;

    void first_frame() override;
};

void register_anim_by_ostra();

}  // namespace game
