#pragma once
// Runs its object's timeline at a chosen speed.
#include "engine/director.hpp"

namespace game {

class directorSpeed : public eng::Behaviour {
public:
    float newSpeed = 0;
    eng::Ref<eng::Director> pd;

    void first_frame() override;
};

void register_directorSpeed();

}  // namespace game
