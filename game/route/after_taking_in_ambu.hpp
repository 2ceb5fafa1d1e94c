#pragma once
// Marker chain the vehicle follows once the patient is aboard.
#include "engine/engine.hpp"
#include "engine/physics.hpp"

namespace game {

class after_taking_in_ambu : public eng::Behaviour {
public:
    eng::Ref<eng::Object> next;
    eng::Ref<eng::Object> statmnt;
    eng::Ref<eng::Object> korv_canvs;
    bool islast = false;

    void trigger_entry(eng::Collider& other) override;
};

void register_after_taking_in_ambu();

}  // namespace game
