/*
 * Hands the scene name unchanged to load_level_now and registers that call as an op.
 */
#include "game/story/level_4_m.hpp"

#include "engine/registry.hpp"
#include "game/story/staging.hpp"

namespace game {

void level_4_m::load_level(std::string level_name) { load_level_now(level_name); }

void register_level_4_m() { eng::register_class<level_4_m>("level_4_m").op("load_level", &level_4_m::load_level); }

}  // namespace game
