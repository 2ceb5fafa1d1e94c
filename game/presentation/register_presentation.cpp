/*
 * Puts the presentation behaviours into the engine's class registry, through one register call for
 * each behaviour header included here. The calls take no arguments and return nothing, so the list
 * holds no logic of its own. game/register.hpp declares the function beside its siblings.
 */
#include "game/presentation/AutoRotate.hpp"
#include "game/presentation/Fps.hpp"
#include "game/presentation/LineRenderHandle.hpp"
#include "game/presentation/ReverseNormals.hpp"
#include "game/presentation/Spinner.hpp"
#include "game/presentation/after_collison.hpp"
#include "game/presentation/anim_by_ostra.hpp"
#include "game/presentation/anim_stop.hpp"
#include "game/presentation/cam_rotate_arround.hpp"
#include "game/presentation/camera_testng.hpp"
#include "game/presentation/cut_Scene_Adjustments.hpp"
#include "game/presentation/cutscene_character_anim.hpp"
#include "game/presentation/delay_to_acive.hpp"
#include "game/presentation/directorSpeed.hpp"
#include "game/presentation/flury.hpp"
#include "game/presentation/for_arrow.hpp"
#include "game/presentation/for_sprinting.hpp"
#include "game/presentation/look_at_target.hpp"
#include "game/presentation/move_to_target.hpp"
#include "game/presentation/panel_off.hpp"
#include "game/presentation/randomParticleRotation.hpp"
#include "game/presentation/rotation.hpp"
#include "game/register.hpp"

namespace game {

// A new behaviour in this folder needs both its include above and a call here, since nothing in
// this function discovers classes by itself.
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
    register_AutoRotate();
    register_Spinner();
    register_anim_by_ostra();
    register_for_sprinting();
    register_look_at_target();
    register_randomParticleRotation();
    // clickOn schedules its step by the string "rotate", which this call also registers as an op,
    // so the two must stay equal.
    register_rotation();
    register_ReverseNormals();
    register_Fps();
    register_camera_testng();
    register_flury();
}

}  // namespace game
