/*
 * Makes the story behaviours known to the engine's registry through one call. A new behaviour
 * needs its include above and its register call in the list below. Functions such as
 * register_open_door also bind the field and op names, so renaming those strings changes what
 * outside callers must use.
 */
#include "game/register.hpp"
#include "game/story/Fall_from_ladder.hpp"
#include "game/story/after_police.hpp"
#include "game/story/bike_car_scene.hpp"
#include "game/story/forcalling_robo.hpp"
#include "game/story/level2_adjustment.hpp"
#include "game/story/level3_after_anim.hpp"
#include "game/story/level4_after_anim.hpp"
#include "game/story/level4_manager.hpp"
#include "game/story/level_3_last_part.hpp"
#include "game/story/level_3_simple_partilce.hpp"
#include "game/story/level_4_m.hpp"
#include "game/story/open_door.hpp"
#include "game/story/rain_cut_scene.hpp"

namespace game {

void register_story() {
    register_level_3_simple_partilce();
    register_level_3_last_part();
    register_level3_after_anim();
    register_open_door();
    register_forcalling_robo();
    register_after_police();
    register_rain_cut_scene();
    register_bike_car_scene();
    register_level4_after_anim();
    register_level4_manager();
    register_level_4_m();
    register_Fall_from_ladder();
    register_level2_adjustment();
}

}  // namespace game
