/*
 * Runs the registration function of each folder on the first call; a static flag makes later calls
 * return at once.
 */
#include "game/register.hpp"

namespace game {

void register_game() {
    static bool done = false;
    if (done) return;
    done = true;
    register_core();
    register_control();
    register_level();
    register_route();
    register_presentation();
    register_frontend();
    register_garage();
    register_story();
    register_ads();
}

}  // namespace game
