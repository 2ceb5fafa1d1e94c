/*
 * Makes the most recently created level_manager the shared instance, and registers the class with
 * its two static fields.
 */
#include "game/frontend/level_manager.hpp"

#include "engine/registry.hpp"

namespace game {

void level_manager::when_created() { instance = this; }

void register_level_manager() {
    eng::register_class<level_manager>("level_manager")
        .static_field("current_level", &level_manager::current_level)
        .static_field("instance", &level_manager::instance);
}

}  // namespace game
