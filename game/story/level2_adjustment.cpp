/*
 * Stages the level each time the component is enabled, and exposes a level load as an op.
 */
#include "game/story/level2_adjustment.hpp"

#include "engine/registry.hpp"
#include "game/story/staging.hpp"

namespace game {

void level2_adjustment::when_enabled() {
    place_at(*ambulance, *ambu_pos);
    replace_at(*robot, *robo_pos);
    // Comes last, after the calls that place the ambulance and the robot, so the marker appears
    // once both have been handled.
    last_particle->set_active(true);
}

void level2_adjustment::load_level(std::string level_name) { load_level_now(level_name); }

void register_level2_adjustment() {
    using F = level2_adjustment;
    eng::register_class<F>("level2_adjustment")
        .field("ambu_pos", &F::ambu_pos)
        .field("robo_pos", &F::robo_pos)
        .field("robot", &F::robot)
        .field("ambulance", &F::ambulance)
        .field("last_particle", &F::last_particle)
        .op("load_level", &F::load_level);
}

}  // namespace game
