/*
 * Gathers the registration of the presentation behaviours into one call, which `register_game`
 * makes along with those of the other folders. A new behaviour here needs both its header and its
 * call added, or its class name and fields stay unknown to the registry.
 */
#include "game/presentation/LineRenderHandle.hpp"
#include "game/presentation/after_collison.hpp"
#include "game/presentation/anim_stop.hpp"
#include "game/presentation/cam_rotate_arround.hpp"
#include "game/presentation/cut_Scene_Adjustments.hpp"
#include "game/presentation/cutscene_character_anim.hpp"
#include "game/presentation/delay_to_acive.hpp"
#include "game/presentation/directorSpeed.hpp"
#include "game/presentation/for_arrow.hpp"
#include "game/presentation/move_to_target.hpp"
#include "game/presentation/panel_off.hpp"
#include "game/register.hpp"

namespace game {

void register_presentation() {
    register_LineRenderHandle();
    register_for_arrow();
    register_move_to_target();
    register_delay_to_acive();
    register_panel_off();
    register_anim_stop();
    register_cutscene_character_anim();
    register_cut_Scene_Adjustments();
    register_directorSpeed();
    register_after_collison();
    register_cam_rotate_arround();
}

}  // namespace game
