#pragma once
// Switch point: swaps robot and vehicle behind a black flash.
#include "engine/engine.hpp"
#include "engine/physics.hpp"

namespace game {

class controlles_merge : public eng::Behaviour {
public:
    eng::Ref<eng::Object> black_panel;

    void trigger_entry(eng::Collider& other) override;

private:
    friend void register_controlles_merge();
    // Run only as delayed calls, by name.
    void convert_to_car();
    void convert_to_robobt();
};

void register_controlles_merge();

}  // namespace game
