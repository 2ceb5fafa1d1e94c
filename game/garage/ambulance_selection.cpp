#include "game/garage/ambulance_selection.hpp"

#include "engine/registry.hpp"

namespace game {

void register_ambulance_selection() {
    eng::register_class<ambulance_selection>("ambulance_selection")
        .static_field("counter", &ambulance_selection::counter);
}

}  // namespace game
