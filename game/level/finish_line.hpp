#pragma once
// The finish of a single-track level: the vehicle or the robot crossing it stops the clock and
// shows the results panel.
#include "engine/physics.hpp"
#include "game/level/Timer.hpp"

namespace game {

class finish_line : public eng::Behaviour {
public:
    eng::Ref<eng::Object> results_panel;
    eng::Ref<Timer> clock;

    void trigger_entry(eng::Collider& other) override;
};

void register_finish_line();

}  // namespace game
