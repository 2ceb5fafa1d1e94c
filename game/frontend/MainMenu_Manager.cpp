/*
 * Registers MainMenu_Manager with the engine and exposes its static mode number.
 */
#include "game/frontend/MainMenu_Manager.hpp"

#include "engine/registry.hpp"

namespace game {

void register_MainMenu_Manager() {
    eng::register_class<MainMenu_Manager>("MainMenu_Manager")
        .static_field("mode_number", &MainMenu_Manager::mode_number);
}

}  // namespace game
