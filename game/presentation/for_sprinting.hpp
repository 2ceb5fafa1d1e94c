#pragma once
// Stops the walking character's fast run when this object is switched off.
#include "engine/engine.hpp"
#include "game/control/vThirdPersonInput.hpp"
#include "packages/character.hpp"

namespace game {

class for_sprinting : public eng::Behaviour {
public:
    eng::Ref<eng::Object> player;
    eng::Ref<pkg::CharacterMotor> moto;
    eng::Ref<game::vThirdPersonInput> vThirdPersonInput;

    void when_enabled() override;
    void when_disabled() override;
};

void register_for_sprinting();

}  // namespace game
