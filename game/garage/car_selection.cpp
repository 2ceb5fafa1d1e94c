/*
 * Registers car_selection with the engine and exposes its two static fields.
 */
#include "game/garage/car_selection.hpp"

#include "engine/registry.hpp"

namespace game {

void register_car_selection() {
    eng::register_class<car_selection>("car_selection")
        .static_field("counter", &car_selection::counter)
        .static_field("pressed", &car_selection::pressed);
}

}  // namespace game
