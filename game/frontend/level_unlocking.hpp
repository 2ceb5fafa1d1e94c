#pragma once
// On the level-complete object of the gameplay scene: moves on to the next level and raises the
// mode's progress when the furthest level reached was the one won.
#include "engine/object.hpp"

namespace game {

class level_unlocking : public eng::Behaviour {
public:
    int level_number = 0;

    void when_enabled() override;
};

void register_level_unlocking();

}  // namespace game
