/*
 * Runs a level from its opening to its end panels. when_enabled shows the chosen robot body and
 * the current level, ok_btn places the robot and car and starts play, and check_off replaces the
 * man at the incident with the patient. `current_level` indexes the levels, positions and patients
 * alike, so those lists must run in step. Panels share the time scale and the pause flag: whatever
 * slows time relies on a later button to restore it.
 */
#include "game/level/Game_Manager_.hpp"

#include "engine/registry.hpp"
#include "game/control/BasicBehaviour.hpp"
#include "game/control/ThirdPersonOrbitCamBasic.hpp"
#include "game/core/need.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/garage/vehicles_selection.hpp"
#include "game/level/TimeController.hpp"
#include "game/level/foranim_event.hpp"
#include "game/level/level_story_handler.hpp"
#include "game/route/collision_manager.hpp"

namespace game {

namespace {

// Looked up afresh on each call, so it follows `current_level`, which must lie within levels_.
level_story_handler& current_story(Game_Manager_& gm) {
    return need<level_story_handler>(*gm.levels_[level_manager::current_level]);
}

// Position first, then rotation, as the start points and poses are laid out in the scenes.
void place_at(eng::Object& o, const eng::Object& pose) {
    o.set_position(pose.position());
    o.set_rotation(pose.rotation());
}

}  // namespace

void Game_Manager_::when_enabled() {
    instance = this;
    TimeController::isGamePaused = true;
    eng::time().scale = 1;

    // Bodies are indexed by the garage's static `counter`, so this list must keep the order of the
    // vehicle carousel.
    for (auto& mesh : Robot_mesh) mesh->set_active(false);
    Robot_mesh[vehicles_selection::counter]->set_active(true);

    // The clock's own first frame stops it again until the OK button.
    TimeController::isGamePaused = false;

    // Wide enough that the last index still reads as its successor.
    long long shown_level = static_cast<long long>(level_manager::current_level) + 1;
    // Index 0 reads "Level# 1 / 10". The 10 is fixed text and doesn't follow the size of levels_.
    level_number->text = "Level# " + std::to_string(shown_level) + " / 10";

    // Clears whatever the scene was saved with, so one level alone is active.
    for (auto& level : levels_) level->set_active(false);
    levels_[level_manager::current_level]->set_active(true);
}

void Game_Manager_::ok_btn() {
    TimeController::isGamePaused = false;
    level_story_handler& story = current_story(*this);
    story.police_call_cut_scene->set_active(false);
    // Car and robot are both placed, whichever one starts, so the other already stands at its
    // point if its parent is activated later. Placing comes before the parent is shown.
    place_at(*Car_, *car_positions[level_manager::current_level]);
    place_at(*Robot_, *robot_positions[level_manager::current_level]);
    if (story.start_with_car)
        Car_parent->set_active(true);
    else
        Robot_parent->set_active(true);
    story.arrow_to_incident->set_active(true);
}

void Game_Manager_::call_pick() { need<foranim_event>(*current_story(*this).police_car).Call_Pick(); }

void Game_Manager_::play_robot_animation(std::string name_) {
    // Kept in a member because check_off has to clear the same animator flag a second later.
    anim_name = name_;
    need<eng::Animator>(*Robot_).set_bool(name_, true);
    need<BasicBehaviour>(*Robot_).sprint = false;
    // The pickup goes on at the pickup point; only a check-up hands the patient over here.
    if (name_ != "pickpatient") start_sequence(check_off(), "check_off");
}

// Takes 11 s of waiting in all: 1 until the animation flag is cleared, 8 more until the black
// panel, 1 before the swap behind it and 1 before the hospital panel.
eng::Seq Game_Manager_::check_off() {
    co_await eng::wait(1);
    need<eng::Animator>(*Robot_).set_bool(anim_name, false);
    co_await eng::wait(8);
    black_panel->set_active(true);
    co_await eng::wait(1);

    // Fetched after the waits, so no reference to the story is held across them.
    level_story_handler& story = current_story(*this);
    eng::Object& men = *story.men_;
    eng::log(men.name);
    // The animator is optional on this object, hence get_component with a test where other places
    // use need.
    if (auto* anim = men.get_component<eng::Animator>()) anim->set_enabled(false);
    men.set_active(false);
    // Nothing may use `men` after this; the patient shown below takes its place.
    men.destroy();
    patient_parent->set_active(true);
    patient_[level_manager::current_level]->set_active(true);
    instance->Rotate_ = false;
    // Only a check-up point takes the orbit camera away; after a pickup there is none to give back.
    if (const auto& cam = collision_manager::instance->camera_touch) need<ThirdPersonOrbitCamBasic>(*cam).set_enabled(true);
    // The guidance turns from the incident to the hospital only now that the patient has been
    // taken over.
    story.arrow_to_incident->set_active(false);
    story.arrow_to_hospital->set_active(true);
    co_await eng::wait(1);

    hospital_panel->set_active(true);
    stand_up = false;
}

void Game_Manager_::flying_btn() {
    // The flying robot takes over the walking one's place and heading before it is shown, so the
    // change happens on the spot.
    flying_robot->set_position(Robot_->position());
    flying_robot->set_euler_angles(Robot_->euler_angles());
    flying_parent->set_active(true);
    Robot_parent->set_active(false);
}

void Game_Manager_::level_pause() {
    // Time slows to a tenth and doesn't stop, so scaled movement creeps on; code that must stand
    // still has to look at isGamePaused.
    eng::time().scale = 0.1f;
    TimeController::isGamePaused = true;
    pause_panel->set_active(true);
}

void Game_Manager_::resume_btn() {
    TimeController::isGamePaused = false;
    // Sets normal speed outright; no earlier scale is remembered.
    eng::time().scale = 1;
    pause_panel->set_active(false);
}

// After the last level the complete panel has moved `current_level` past the level list, which
// no gameplay scene can start: replays stay on the last level, and next leads to the menu, where
// every level is open. The stored progress keeps what the complete panel wrote.
bool Game_Manager_::past_last_level() {
    if (level_manager::current_level < levels_.size()) return false;
    // With ten levels, a `current_level` of 10 becomes 9 and the result is true, while 9 is left
    // alone and gives false.
    level_manager::current_level = static_cast<int>(levels_.size()) - 1;
    return true;
}

void Game_Manager_::restart_btn() {
    eng::time().scale = 1;
    // Only the clamp matters here, so the result is ignored: a replay after the last level starts
    // that level again.
    past_last_level();
    restart_loading->set_active(true);
}

void Game_Manager_::home_btn() {
    // The end and pause panels leave time slowed, and the loading screen should start at full
    // speed.
    eng::time().scale = 1;
    home_loading->set_active(true);
}

void Game_Manager_::next_btn() {
    eng::time().scale = 1;
    // The complete panel has already moved `current_level` on, so nothing is added here. The call
    // also clamps it, so the menu is left with a valid index.
    if (past_last_level()) home_loading->set_active(true);
    else next_loading->set_active(true);
}

void Game_Manager_::level_fail() {
    Robot_parent->set_active(false);
    Car_parent->set_active(false);
    fail_panel->set_active(true);
    // Almost stopped behind the panel; restart_btn and home_btn set it back to 1.
    eng::time().scale = 0.01f;
}

void Game_Manager_::level_complete() {
    // EndScene calls this at the end of its sequence. The pause flag is set along with the slowed
    // time.
    TimeController::isGamePaused = true;
    Robot_parent->set_active(false);
    Car_parent->set_active(false);
    // Activating this panel is what lets a level_unlocking on it move the level on.
    complete_panel->set_active(true);
    bg_sound->set_active(false);
    eng::time().scale = 0.01f;
}

void Game_Manager_::setting_btn(int input_) {
    // Pointers to the members, so that one toggle below serves both icon pairs.
    eng::Ref<eng::Object>* on = nullptr;
    eng::Ref<eng::Object>* off = nullptr;
    if (input_ == 1) {
        on = &mu_on;
        off = &mu_off;
    } else if (input_ == 0) {
        on = &s_on;
        off = &s_off;
    } else {
        // Only 1 and 0 name an icon pair; other values leave volume and icons untouched.
        return;
    }
    // One listener volume stands behind both pairs; input_ only decides which icons change.
    float& volume = eng::engine().listener_volume;
    // An exact comparison is enough for the 0 and 1 written here. A volume set elsewhere, say 0.5,
    // goes up to 1 first.
    if (volume == 1) {
        volume = 0;
        (*on)->set_active(false);
        (*off)->set_active(true);
    } else {
        volume = 1;
        (*on)->set_active(true);
        (*off)->set_active(false);
    }
}

void Game_Manager_::change_sky_box() {
    black_panel->set_active(true);
    black_panel->set_active(false);
    eng::Scene& scene = eng::engine().scene();
    // A sky that is neither of the two becomes day, so the next call gives night.
    scene.sky = scene.sky == day ? night : day;
}

void Game_Manager_::Open_link(std::string link_) { eng::app().open_url(link_); }

void Game_Manager_::testing() { eng::log("awee"); }

void register_Game_Manager_() {
    using G = Game_Manager_;
    // Names are registered as strings apart from the C++ identifiers, so renaming a member leaves
    // its registered name unchanged unless the string is edited too.
    eng::register_class<G>("Game_Manager_")
        .field("Rotate_", &G::Rotate_)
        .field("clap_sound", &G::clap_sound)
        .field("End_Scene", &G::End_Scene)
        .field("patient_parent", &G::patient_parent)
        .field("patient_", &G::patient_)
        .field("day", &G::day)
        .field("night", &G::night)
        .field("black_panel", &G::black_panel)
        .field("home_loading", &G::home_loading)
        .field("restart_loading", &G::restart_loading)
        .field("next_loading", &G::next_loading)
        .field("Robot_", &G::Robot_)
        .field("Robot_mesh", &G::Robot_mesh)
        .field("Car_", &G::Car_)
        .field("Robot_parent", &G::Robot_parent)
        .field("Car_parent", &G::Car_parent)
        .field("robot_canvas", &G::robot_canvas)
        .field("line_render_to_target", &G::line_render_to_target)
        .field("stand_up", &G::stand_up)
        .field("flying_robot", &G::flying_robot)
        .field("flying_parent", &G::flying_parent)
        .field("levels_", &G::levels_)
        .field("robot_positions", &G::robot_positions)
        .field("car_positions", &G::car_positions)
        .field("complete_panel", &G::complete_panel)
        .field("fail_panel", &G::fail_panel)
        .field("pause_panel", &G::pause_panel)
        .field("hospital_panel", &G::hospital_panel)
        .field("level_number", &G::level_number)
        .field("bg_sound", &G::bg_sound)
        .field("mu_on", &G::mu_on)
        .field("mu_off", &G::mu_off)
        .field("s_on", &G::s_on)
        .field("s_off", &G::s_off)
        .field("anim_name", &G::anim_name)
        .field("main_cam", &G::main_cam)
        .op("ok_btn", &G::ok_btn)
        .op("call_pick", &G::call_pick)
        .op("play_robot_animation", &G::play_robot_animation)
        .op("flying_btn", &G::flying_btn)
        .op("level_pause", &G::level_pause)
        .op("resume_btn", &G::resume_btn)
        .op("restart_btn", &G::restart_btn)
        .op("home_btn", &G::home_btn)
        .op("next_btn", &G::next_btn)
        .op("level_fail", &G::level_fail)
        .op("level_complete", &G::level_complete)
        .op("setting_btn", &G::setting_btn)
        .op("change_sky_box", &G::change_sky_box)
        .op("Open_link", &G::Open_link)
        .op("testing", &G::testing)
        .static_field("instance", &G::instance);
}

}  // namespace game
