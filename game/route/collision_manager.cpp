/*
 * Reacts when an object tagged Player enters a target point, then removes the point. A hospital
 * point raises the pause flag and shows the end scene. Other points offer the pick-up button or
 * start the check-up sequence, which moves the robot to the current level's patient pose. Both
 * paths ground the robot and hide the guide line through the Game_Manager_ instance.
 */
#include "game/route/collision_manager.hpp"

#include "engine/registry.hpp"
#include "game/control/FlyBehaviour.hpp"
#include "game/core/need.hpp"
#include "game/control/ThirdPersonOrbitCamBasic.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/level/Game_Manager_.hpp"
#include "game/level/TimeController.hpp"
#include "game/level/level_story_handler.hpp"
#include "game/presentation/LineRenderHandle.hpp"
#include "game/presentation/wiring.hpp"

namespace game {

namespace {

// Brings a flying robot down: held grounded by `stand_up`, no flight, gravity back on.
void robot_landing(Game_Manager_& gm) {
    gm.stand_up = true;
    need<FlyBehaviour>(*gm.Robot_).fly = false;
    need<eng::Rigidbody>(*gm.Robot_).use_gravity = true;
}

// Levels shown as 3, 6, 7 and 9 point the guide line to the hospital after their point.
bool line_turns_to_hospital(int level) { return level == 2 || level == 5 || level == 6 || level == 8; }

}  // namespace

// The point enabled last becomes the instance, replacing any earlier one.
void collision_manager::when_enabled() { instance = this; }

void collision_manager::trigger_entry(eng::Collider& other) {
    if (other.object().tag != "Player") return;
    eng::log("do something");
    if (hospital_point) {
        TimeController::isGamePaused = true;
        Game_Manager_& gm = *Game_Manager_::instance;
        gm.End_Scene->set_active(true);
        robot_landing(gm);
        gm.line_render_to_target->set_active(false);
    } else {
        // pickup wins when both flags are set; with neither, no button appears, but the robot
        // still lands and its canvas goes off.
        if (pickup) pick_patent_btn->set_active(true);
        else if (checkup) start_sequence(change_robot_position(), "change_robot_position");
        Game_Manager_& gm = *Game_Manager_::instance;
        gm.line_render_to_target->set_active(false);
        robot_landing(gm);
        if (line_turns_to_hospital(level_manager::current_level)) {
            gm.line_render_to_target->set_active(false);
            // The handle sits on the line's first child. With current_level at 2, shown as level
            // 3, to_target goes false here.
            eng::Object& line = gm.line_render_to_target->child(0);
            need<LineRenderHandle>(line).to_target = false;
        }
        gm.robot_canvas->set_active(false);
    }
    object().destroy(0.1f);
}

// Needs an active main camera with the orbit control, and a level_story_handler on the levels_
// entry at current_level, which must be a valid index.
eng::Seq collision_manager::change_robot_position() {
    camera_touch = &active_tagged("MainCamera");
    need<ThirdPersonOrbitCamBasic>(*camera_touch).set_enabled(false);
    Game_Manager_& gm = *Game_Manager_::instance;
    // The parent is off while the robot takes the patient's position and rotation, and comes back
    // on once both are set.
    gm.Robot_parent->set_active(false);
    gm.Rotate_ = true;
    eng::Object& level = *gm.levels_[level_manager::current_level];
    auto* story = &need<level_story_handler>(level);
    gm.Robot_->set_position(story->patient_pos->position());
    gm.Robot_->set_rotation(story->patient_pos->rotation());
    gm.Robot_parent->set_active(true);
    checkup_btn->set_active(true);
    co_await eng::next_frame();
}

void register_collision_manager() {
    eng::register_class<collision_manager>("collision_manager")
        .field("pick_patent_btn", &collision_manager::pick_patent_btn)
        .field("checkup_btn", &collision_manager::checkup_btn)
        .field("checkup", &collision_manager::checkup)
        .field("pickup", &collision_manager::pickup)
        .field("hospital_point", &collision_manager::hospital_point)
        .field("camera_touch", &collision_manager::camera_touch)
        .static_field("instance", &collision_manager::instance);
}

}  // namespace game
