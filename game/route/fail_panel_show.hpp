#pragma once
// Hazard volume (water): shows the fail panel to whoever enters.
#include "engine/engine.hpp"
#include "engine/physics.hpp"

namespace game {

class fail_panel_show : public eng::Behaviour {
public:
    eng::Ref<eng::Object> fail_panel;

    void trigger_entry(eng::Collider& other) override;
};

void register_fail_panel_show();

}  // namespace game
