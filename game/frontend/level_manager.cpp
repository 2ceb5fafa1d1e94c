/*
 * Opens level buttons up to the saved progress each time the object is enabled, and records the
 * chosen level in a static before showing the loading object.
 */
#include "game/frontend/level_manager.hpp"

#include "engine/registry.hpp"
#include "game/core/Data_Handler.hpp"
#include "game/core/need.hpp"

namespace game {

// The manager created last is the one instance points to.
void level_manager::when_created() { instance = this; }

void level_manager::when_enabled() {
    level_number = Data_Handler::get_level();
    // Negative progress opens nothing, while 2 opens buttons 0, 1 and 2.
    if (level_number < 0) return;
    // Progress beyond the last button stops at the last button.
    for (int i = 0; i <= level_number && i < levels.size(); ++i) {
        need<eng::Button>(*levels[i]).interactable = true;
        // Every button opened here needs a first child, which is hidden.
        levels[i]->child(0).set_active(false);
    }
}

void level_manager::level_load(int level) {
    current_level = level;
    loading->set_active(true);
}

void register_level_manager() {
    using L = level_manager;
    eng::register_class<L>("level_manager")
        .field("loading", &L::loading)
        .field("levels", &L::levels)
        .field("level_number", &L::level_number)
        .op("level_load", &L::level_load)
        .static_field("current_level", &L::current_level)
        .static_field("instance", &L::instance);
}

}  // namespace game
