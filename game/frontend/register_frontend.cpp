/*
 * Gathers the registration of the front-end behaviours in one call. A new front-end module needs
 * its own register function called here, or its classes stay unknown to the registry by this
 * route.
 */
#include "game/frontend/MainMenu_Manager.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/frontend/level_selection.hpp"
#include "game/frontend/level_unlocking.hpp"
#include "game/frontend/loading_with_scene.hpp"
#include "game/frontend/menu_focus.hpp"
#include "game/frontend/privacy_manager.hpp"
#include "game/register.hpp"

namespace game {

void register_frontend() {
    register_MainMenu_Manager();
    register_level_manager();
    register_level_unlocking();
    register_level_selection();
    register_loading_with_scene();
    register_privacy_manager();
    register_menu_focus();
}

}  // namespace game
