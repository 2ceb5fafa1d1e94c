/*
 * Registers the front-end classes by calling each one's own registration function in turn.
 */
#include "game/frontend/MainMenu_Manager.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/frontend/level_selection.hpp"
#include "game/register.hpp"

namespace game {

void register_frontend() {
    register_MainMenu_Manager();
    register_level_manager();
    register_level_selection();
}

}  // namespace game
