/*
 * Registers level_selection with the engine and exposes its static level number.
 */
#include "game/frontend/level_selection.hpp"

#include "engine/registry.hpp"

namespace game {

void register_level_selection() {
    eng::register_class<level_selection>("level_selection")
        .static_field("level_number", &level_selection::level_number);
}

}  // namespace game
