#include "game/level/finish_line.hpp"

#include "engine/registry.hpp"

namespace game {

void finish_line::trigger_entry(eng::Collider& other) {
    const std::string& tag = other.object().tag;
    if (tag != "Vehicle" && tag != "Player") return;
    // Once only: the results panel credits every time it is shown.
    if (results_panel->active_self()) return;
    eng::log("finish");
    clock->timerIsRunning = false;
    results_panel->set_active(true);
}

void register_finish_line() {
    eng::register_class<finish_line>("finish_line")
        .field("results_panel", &finish_line::results_panel)
        .field("clock", &finish_line::clock);
}

}  // namespace game
