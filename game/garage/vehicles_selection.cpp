#include "game/garage/vehicles_selection.hpp"

#include "engine/registry.hpp"

namespace game {

void register_vehicles_selection() {
    eng::register_class<vehicles_selection>("vehicles_selection").static_field("counter", &vehicles_selection::counter);
}

}  // namespace game
