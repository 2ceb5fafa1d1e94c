// The hospital closing scene: arrival, the doctors' walk, the hand-over and the level end.
#include "game/level/EndScene.hpp"
#include "game/level/WaypointsGroup.hpp"
#include "game/level/WaypointsTraveler.hpp"
#include "game/presentation/cam_rotate_arround.hpp"
#include "level_fixture.hpp"

namespace {

using game::EndScene;
using game::Waypoint;
using game::WaypointsGroup;
using game::WaypointsTraveler;

// Stages the closing scene: two doctors under a shared walker object with a path out and a path
// back, an end camera with a disabled orbit, and a patient for each of two levels. Activating the
// end scene sets everything off. One helper calls the doctors' stop directly to measure the
// sequence after it, the other lets the paths bring it about.
class Hospital : public level_test::GameScene {
protected:
    Hospital() {
        end = &gm->End_Scene->add_component<EndScene>();
        walkers = &obj("walkers", false, gm->End_Scene.get());
        walkers->set_position({0, 0, -3});
        traveler = &walkers->add_component<WaypointsTraveler>();
        traveler->AutoStart = true;
        traveler->EndReachedBehavior = game::EndpointBehavior::STOP;
        // The two paths differ in length, three points against two, so the size of the traveller's
        // list tells which one is loaded.
        traveler->Waypoints.push_back(&path("path out", {{0, 0, 0}, {0, 0, 5}, {0, 0, 10}}));
        traveler->Waypoints.push_back(&path("path back", {{0, 0, 5}, {0, 0, 0}}));
        dr1 = &obj("doctor 1", true, walkers).add_component<eng::Animator>();
        dr2 = &obj("doctor 2", true, walkers).add_component<eng::Animator>();
        end->dr1 = &dr1->object();
        end->dr2 = &dr2->object();
        end->parent_ = walkers;
        end->particles_ = &obj("particles", false);
        for (int i = 0; i < 2; ++i) end->patient.push_back(&obj("handed patient " + std::to_string(i), false));
        end->robo_pos = &obj("robot spot");
        end->robo_pos->set_position({7, 0, 7});
        end->robo_pos->set_rotation(eng::Quat::euler(0, 45, 0));
        end->my_cam = &obj("end camera", false);
        end->my_cam->add_component<eng::Camera>();
        orbit_cam = &end->my_cam->add_component<game::cam_rotate_arround>();
        orbit_cam->set_enabled(false);
        end->pause_btn = &obj("pause button");
        // Patient and robot must be visible beforehand, or the closing scene hiding and moving
        // them would prove nothing.
        gm->patient_parent->set_active(true);
        robot_parent->set_active(true);
        robot->add_component<level_test::Enables>();
        // Level index 1 also picks the patient that is handed over, so a wrong choice of the first
        // entry shows up.
        start(1);
    }

    WaypointsGroup& path(const std::string& name, std::vector<eng::Vec3> points) {
        WaypointsGroup& g = obj(name).add_component<WaypointsGroup>();
        for (auto& p : points) {
            Waypoint wp;
            wp.xyzPosition = p;
            g.AddWaypoint(wp);
        }
        g.GetWaypointChildren(true);
        return g;
    }

    void arrive() { gm->End_Scene->set_active(true); }

    EndScene* end = nullptr;
    eng::Object* walkers = nullptr;
    WaypointsTraveler* traveler = nullptr;
    eng::Animator* dr1 = nullptr;
    eng::Animator* dr2 = nullptr;
    game::cam_rotate_arround* orbit_cam = nullptr;

    // Timings in real time from the doctors' stop.
    void closing_on_real_time(float scale) {
        arrive();
        e.time.scale = scale;
        end->stop_walking();
        EXPECT_FALSE(dr1->get_bool("walk"));
        EXPECT_FALSE(dr2->get_bool("walk"));
        EXPECT_FALSE(traveler->enabled());

        int at = 0;
        // Takes times counted from the stop, not steps. Working with the difference of whole frame
        // counts keeps rounding from adding up: at 0.02 s a frame, 1.98 s is frame 99 and 2 s is
        // frame 100, so exactly one frame runs between them.
        auto until = [&](double seconds) {
            frames(n(seconds) - at);
            at = n(seconds);
        };
        until(1.98);
        EXPECT_FALSE(gm->black_panel->active_self());
        until(2);
        EXPECT_TRUE(gm->black_panel->active_self());
        until(2.98);
        EXPECT_TRUE(gm->patient_parent->active_self());
        until(3);
        EXPECT_FALSE(gm->patient_parent->active_self());
        EXPECT_TRUE(end->patient[1]->active_self());
        EXPECT_FALSE(end->patient[0]->active_self());
        until(3.98);
        // The counter also names the path: at 0 the walkers use the way out, at 1 the way back.
        EXPECT_EQ(EndScene::counter, 0);
        until(4);
        EXPECT_EQ(EndScene::counter, 1);
        EXPECT_TRUE(logged("going back"));
        EXPECT_TRUE(traveler->enabled());
        EXPECT_TRUE(traveler->isMoving);
        EXPECT_EQ(traveler->waypointsList.size(), 2);  // path 1
        EXPECT_EQ(walkers->euler_angles(), eng::Vec3(0, 0, 0));
        EXPECT_TRUE(dr1->get_bool("walk"));
        until(8.98);
        EXPECT_FALSE(orbit_cam->enabled());
        until(9);
        EXPECT_TRUE(orbit_cam->enabled());
        EXPECT_TRUE(end->particles_->active_self());
        EXPECT_TRUE(robot_anim->get_bool("dance"));
        EXPECT_TRUE(gm->clap_sound->active_self());
        until(19.48);
        EXPECT_FALSE(gm->complete_panel->active_self());
        until(19.5);
        EXPECT_TRUE(gm->complete_panel->active_self());
        EXPECT_FLOAT_EQ(eng::time().scale, 0.01f);
        EXPECT_EQ(errors(), 0);
    }

    // The doctors walk the path out, which ends the walk once; the path back holds at its end.
    void walk_out_and_back(float scale) {
        e.time.scale = scale;
        arrive();
        int stopped = -1;
        // The limit leaves room for the slow case: 2 s of game time at a scale of 0.1 take 20 real
        // seconds.
        for (int f = 0; f < n(60) && stopped < 0; ++f) {
            frames(1);
            if (!dr1->get_bool("walk")) stopped = f;
        }
        ASSERT_GE(stopped, 0);
        // The frame index starts at zero, hence the + 1. At a scale of 0.1, 1000 frames give 1000
        // * 0.02 * 0.1 = 2 s. The walkers were placed 3 m before the first point, and covering
        // that as well would take 2.6 s, so the walk begins at the point itself.
        EXPECT_NEAR((stopped + 1) * 0.02 * scale, 2.0, 0.1);  // 10 m at 5 m/s of game time
        EXPECT_EQ(walkers->position(), eng::Vec3(0, 0, 10));
        // Counted from the frame in which the doctors stopped; the wait runs in real frames even
        // when the walk itself was slowed.
        frames(n(19.5) - 1);
        EXPECT_FALSE(gm->complete_panel->active_self());
        frames(1);
        EXPECT_TRUE(gm->complete_panel->active_self());
        // Completing the level slows time down, so full speed is restored to let the way back
        // finish. The ten seconds would also bring out a second stop at its end, which would log
        // the return again.
        e.time.scale = 1;
        run(10);
        EXPECT_EQ(e.log.count("going back"), 1);
        EXPECT_EQ(e.log.count("on"), 2);  // the arrival and the way back
        EXPECT_EQ(walkers->position(), eng::Vec3(0, 0, 0));
        EXPECT_TRUE(traveler->isMoving);  // held at the end of the path back
        EXPECT_EQ(errors(), 0);
    }
};

TEST_F(Hospital, ArrivalPlacesTheRobotAndSwitchesToTheEndCamera) {
    eng::Camera& other = camera("other camera");
    eng::Camera& later = camera("later camera", false);
    // The counter is static and outlives a scene. Unless the arrival sets it back to 0, the
    // doctors would start on the way back.
    EndScene::counter = 1;  // left over from an earlier closing scene
    int robot_enables = enables(*robot);

    arrive();

    EXPECT_EQ(EndScene::instance.get(), end);
    EXPECT_EQ(EndScene::counter, 0);
    EXPECT_FALSE(end->pause_btn->active_self());
    EXPECT_FALSE(gm->robot_canvas->active_self());
    EXPECT_TRUE(robot->active_self());
    EXPECT_EQ(enables(*robot), robot_enables + 1);  // hidden and shown again at once
    EXPECT_EQ(robot->position(), eng::Vec3(7, 0, 7));
    EXPECT_LT(eng::angle_between(robot->rotation(), end->robo_pos->rotation()), 0.01f);

    // Only cameras active at the arrival are collected: the main one and the other one. The
    // inactive one is left out, and so is the end camera, which has to stay on.
    ASSERT_EQ(end->all_cams.size(), 2);
    EXPECT_FALSE(main_cam->active_self());
    EXPECT_FALSE(other.object().active_self());
    EXPECT_TRUE(end->my_cam->active_self());
    // The cameras are switched off once, at the arrival, so one that is turned on afterwards stays
    // on.
    later.object().set_active(true);
    frames(1);
    EXPECT_TRUE(later.object().active_self());

    EXPECT_TRUE(walkers->active_self());
    EXPECT_TRUE(dr1->get_bool("walk"));
    EXPECT_TRUE(dr2->get_bool("walk"));
    EXPECT_TRUE(logged("on"));
    EXPECT_EQ(traveler->waypointsList.size(), 3);  // path 0
}

TEST_F(Hospital, EmptyPauseButtonIsAllowed) {
    end->pause_btn.reset();
    arrive();
    EXPECT_EQ(errors(), 0);
    // The walk flag shows that the arrival went on past the empty reference and did not stop
    // there.
    EXPECT_TRUE(dr1->get_bool("walk"));
}

TEST_F(Hospital, ClosingSequenceRunsOnRealTime) { closing_on_real_time(1); }
TEST_F(Hospital, ClosingSequenceIgnoresThePauseTimeScale) { closing_on_real_time(0.1f); }
TEST_F(Hospital, WalkersHandBackOnceAndCompleteTheLevel) { walk_out_and_back(1); }
TEST_F(Hospital, SlowedWalkersStillCompleteOnRealTimeAfterTheirStop) { walk_out_and_back(0.1f); }

// The missing orbit breaks off the sequence at the 9 s step. Particles and the complete panel come
// later in it, so neither appears even after 20 s, and the error is logged once.
TEST_F(Hospital, EndCameraWithoutItsOrbitStopsBeforeTheLevelEnds) {
    e.destroy(*orbit_cam);
    // Gives the removal a frame to take effect before the arrival.
    frames(1);
    arrive();
    end->stop_walking();
    run(20);
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(logged_part("Setup error in EndScene on /end scene (sequence go_back)"));
    EXPECT_FALSE(end->particles_->active_self());
    EXPECT_FALSE(gm->complete_panel->active_self());
}

}  // namespace
