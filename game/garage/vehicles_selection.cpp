/*
 * Makes the most recently created vehicles_selection the shared instance, and registers the class
 * with its two static fields.
 */
#include "game/garage/vehicles_selection.hpp"

#include "engine/registry.hpp"

namespace game {

void vehicles_selection::when_created() { instance = this; }

void register_vehicles_selection() {
    eng::register_class<vehicles_selection>("vehicles_selection")
        .static_field("counter", &vehicles_selection::counter)
        .static_field("instance", &vehicles_selection::instance);
}

}  // namespace game
