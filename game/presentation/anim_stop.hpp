#pragma once
// Stops the animation of its own object from a button or animation event.
#include "engine/engine.hpp"

namespace game {

class anim_stop : public eng::Behaviour {
public:
    void anim_stop_();
};

void register_anim_stop();

}  // namespace game
