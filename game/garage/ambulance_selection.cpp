/*
 * Makes the most recently created ambulance_selection the shared instance, and registers the class
 * with its two static fields.
 */
#include "game/garage/ambulance_selection.hpp"

#include "engine/registry.hpp"

namespace game {

void ambulance_selection::when_created() { instance = this; }

void register_ambulance_selection() {
    eng::register_class<ambulance_selection>("ambulance_selection")
        .static_field("counter", &ambulance_selection::counter)
        .static_field("instance", &ambulance_selection::instance);
}

}  // namespace game
