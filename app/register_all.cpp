/*
 * One call registers engine classes first, then the packages, the game and the platform's graphics
 * quality.
 */
#include "app/register_all.hpp"

#include "engine/engine.hpp"
#include "game/register.hpp"
#include "packages/register.hpp"
#include "platform/graphics_quality.hpp"

namespace app {

void register_all() {
    eng::register_engine_classes();
    pkg::register_packages();
    game::register_game();
    plat::register_graphics_quality();
}

}  // namespace app
