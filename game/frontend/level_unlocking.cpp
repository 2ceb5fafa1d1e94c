/*
 * Moves the current level on each time its object is enabled, and raises the stored progress too
 * when the level just won had reached it.
 */
#include "game/frontend/level_unlocking.hpp"

#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "game/core/Data_Handler.hpp"
#include "game/frontend/level_manager.hpp"

namespace game {

void level_unlocking::when_enabled() {
    level_number = Data_Handler::get_level();
    // Current 3 with stored 3 gives 4 and 4; current 1 with stored 3 gives 2 and leaves the 3.
    if (level_manager::current_level >= level_number) {
        eng::log("new level unlock");
        level_manager::current_level = saturating_add(level_manager::current_level, 1);
        Data_Handler::set_level(saturating_add(Data_Handler::get_level(), 1));
    } else {
        eng::log("no need to unlock level");
        level_manager::current_level = saturating_add(level_manager::current_level, 1);
    }
}

void register_level_unlocking() {
    using L = level_unlocking;
    eng::register_class<L>("level_unlocking").field("level_number", &L::level_number);
}

}  // namespace game
