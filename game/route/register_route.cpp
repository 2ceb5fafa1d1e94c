/*
 * Calls the six register functions of the route components in one fixed order, so that a caller
 * needs register_route() alone instead of every component's header.
 */
#include "game/register.hpp"
#include "game/route/after_taking_in_ambu.hpp"
#include "game/route/collision_manager.hpp"
#include "game/route/controlles_merge.hpp"
#include "game/route/fail_panel_show.hpp"
#include "game/route/particles_way_manager.hpp"
#include "game/route/simple_particle_script.hpp"

namespace game {

void register_route() {
    register_simple_particle_script();
    register_particles_way_manager();
    register_collision_manager();
    register_after_taking_in_ambu();
    register_fail_panel_show();
    register_controlles_merge();
}

}  // namespace game
