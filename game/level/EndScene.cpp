/*
 * Stages the closing scene in two halves. Enabling the object places the robot, hands the view to
 * the scene's own camera and starts the pair walking. stop_walking ends that half and starts
 * go_back, which swaps the patient behind a black panel, sends the pair off again, lets the robot
 * dance and completes the level. Game_Manager_ must have published its instance first, since both
 * halves work on its objects.
 */
#include "game/level/EndScene.hpp"

#include "engine/animation.hpp"
#include "engine/camera.hpp"
#include "engine/registry.hpp"
#include "game/core/need.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/level/Game_Manager_.hpp"
#include "game/level/WaypointsTraveler.hpp"
#include "game/presentation/cam_rotate_arround.hpp"

namespace game {

void EndScene::when_enabled() {
    instance = this;
    // 0 during the walk in; go_back sets 1 for the way back.
    counter = 0;
    if (pause_btn) pause_btn->set_active(false);

    Game_Manager_& gm = *Game_Manager_::instance;
    eng::Object& robot = *gm.Robot_;
    robot.set_active(false);
    gm.robot_canvas->set_active(false);
    // Hidden while it moves, so it never shows at its old place.
    robot.set_position(robo_pos->position());
    robot.set_rotation(robo_pos->rotation());
    robot.set_active(true);

    // The list is rebuilt on each enabling, so cameras from an earlier run don't pile up.
    all_cams.items.clear();
    for (eng::Camera* cam : eng::engine().all_cameras()) all_cams.push_back(eng::Ref<eng::Camera>(cam));
    for (auto& cam : all_cams) cam->object().set_active(false);

    // After the loop, since this camera may be among those just switched off.
    my_cam->set_active(true);
    parent_->set_active(true);
    start_walking();
}

void EndScene::start_walking() {
    need<eng::Animator>(*dr1).set_bool("walk", true);
    need<eng::Animator>(*dr2).set_bool("walk", true);
}

void EndScene::stop_walking() {
    need<eng::Animator>(*dr1).set_bool("walk", false);
    need<eng::Animator>(*dr2).set_bool("walk", false);
    // Stops the parent from travelling while the pair stands; go_back enables it again.
    need<WaypointsTraveler>(*parent_).set_enabled(false);
    start_sequence(go_back(), "go_back");
}

// Waits in real time throughout, so its length doesn't depend on the time scale: 2 + 1 + 1 + 5 +
// 0.5 + 10 = 19.5 s until the level completes.
eng::Seq EndScene::go_back() {
    co_await eng::wait_real(2);
    Game_Manager_::instance->black_panel->set_active(true);
    co_await eng::wait_real(1);

    // Done a second after the black panel came on, so the swap isn't seen. `patient` is indexed by
    // level and needs an entry for each one that ends here.
    Game_Manager_::instance->patient_parent->set_active(false);
    patient[level_manager::current_level]->set_active(true);
    co_await eng::wait_real(1);

    counter = 1;
    parent_->set_euler_angles({0, 0, 0});
    WaypointsTraveler& walkers = need<WaypointsTraveler>(*parent_);
    // The walkers are set moving before the component is enabled, so its first active frame
    // already finds the flag.
    walkers.isMoving = true;
    walkers.set_enabled(true);
    eng::log("going back");
    start_walking();
    co_await eng::wait_real(5);

    // The orbiting camera and the celebration wait until the pair has had 5 s to walk.
    need<cam_rotate_arround>(*my_cam).set_enabled(true);
    particles_->set_active(true);
    need<eng::Animator>(*Game_Manager_::instance->Robot_).set_bool("dance", true);
    Game_Manager_::instance->clap_sound->set_active(true);
    co_await eng::wait_real(0.5);

    need<eng::Animator>(*Game_Manager_::instance->Robot_).set_bool("dance", true);
    co_await eng::wait_real(10);

    // Comes last because it slows the time scale to 0.01 and puts up the complete panel.
    Game_Manager_::instance->level_complete();
}

void register_EndScene() {
    using E = EndScene;
    eng::register_class<E>("EndScene")
        .field("dr1", &E::dr1)
        .field("dr2", &E::dr2)
        .field("particles_", &E::particles_)
        .field("parent_", &E::parent_)
        .field("patient", &E::patient)
        .field("robo_pos", &E::robo_pos)
        .field("all_cams", &E::all_cams)
        .field("my_cam", &E::my_cam)
        .field("pause_btn", &E::pause_btn)
        .op("start_walking", &E::start_walking)
        .op("stop_walking", &E::stop_walking)
        .static_field("instance", &E::instance)
        .static_field("counter", &E::counter);
}

}  // namespace game
