#pragma once
// Gives its object a further random turn about the chosen axes each time it is switched on.
#include "engine/engine.hpp"

namespace game {

class randomParticleRotation : public eng::Behaviour {
public:
    bool x = false;
    bool y = false;
    bool z = false;

    void when_enabled() override;
};

void register_randomParticleRotation();

}  // namespace game
