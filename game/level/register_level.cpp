/*
 * Gathers the registration of the level behaviours into one call, each function making its class
 * known to the engine by name. A new behaviour of this group needs both its header above and its
 * call in the list below; including the header alone registers nothing.
 */
#include "game/level/EndScene.hpp"
#include "game/level/Game_Manager_.hpp"
#include "game/level/Timer.hpp"
#include "game/level/TimeController.hpp"
#include "game/level/WaypointsGroup.hpp"
#include "game/level/WaypointsTraveler.hpp"
#include "game/level/finish_line.hpp"
#include "game/level/foranim_event.hpp"
#include "game/level/game_play_manager.hpp"
#include "game/level/level_plus.hpp"
#include "game/level/level_story_handler.hpp"
#include "game/level/statment_typing.hpp"
#include "game/level/text_handler.hpp"
#include "game/register.hpp"

namespace game {

void register_level() {
    register_Game_Manager_();
    register_level_story_handler();
    register_foranim_event();
    register_statment_typing();
    register_TimeController();
    register_Timer();
    register_EndScene();
    register_WaypointsGroup();
    register_WaypointsTraveler();
    register_text_handler();
    register_level_plus();
    register_game_play_manager();
    register_finish_line();
}

}  // namespace game
