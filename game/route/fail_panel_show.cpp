/*
 * Activates `fail_panel` when an object tagged "Player" or "Vehicle" enters and leaves it alone
 * for other tags. The two cases differ only in their log line.
 */
#include "game/route/fail_panel_show.hpp"

namespace game {

void fail_panel_show::trigger_entry(eng::Collider& other) {
    const std::string& tag = other.object().tag;
    if (tag == "Player") {
        eng::log("water 1");
        fail_panel->set_active(true);
    }
    if (tag == "Vehicle") {
        eng::log("water 2");
        fail_panel->set_active(true);
    }
}

void register_fail_panel_show() {
    eng::register_class<fail_panel_show>("fail_panel_show").field("fail_panel", &fail_panel_show::fail_panel);
}

}  // namespace game
