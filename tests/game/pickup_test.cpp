// Pickup, check-up and hospital points, the after-pickup markers and the water volumes.
#include "engine/animation.hpp"
#include "engine/audio.hpp"
#include "engine/camera.hpp"
#include "engine/mesh.hpp"
#include "game/control/ThirdPersonOrbitCamBasic.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/level/Game_Manager_.hpp"
#include "game/level/TimeController.hpp"
#include "game/level/level_story_handler.hpp"
#include "game/presentation/LineRenderHandle.hpp"
#include "game/route/after_taking_in_ambu.hpp"
#include "game/route/collision_manager.hpp"
#include "game/route/fail_panel_show.hpp"
#include "route_scene.hpp"

namespace {

using game::collision_manager;
using game::Game_Manager_;

// A gameplay scene cut down to what the points reach through the level manager.
class PointScene : public route_test::Scene {
protected:
    // Members are initialised in the order of the field list below, so manager_obj must stay
    // declared ahead of gm, robot_parent ahead of robot, guide ahead of line, and main_cam ahead
    // of orbit. Swapping two of them would hand a constructor an unset reference.
    PointScene()
        : manager_obj(inactive("level manager")),
          gm(manager_obj.add_component<Game_Manager_>()),
          robot_parent(counted("robot parent")),
          robot(body("robot", "Player", &robot_parent)),
          vehicle(body("vehicle", "Vehicle")),
          end_scene(counted("end scene", false)),
          guide(e.create_object("guide line")),
          line(e.create_object("line", &guide)),
          canvas(counted("robot canvas")),
          level(inactive("level 1")),
          patient_pos(e.create_object("patient pos")),
          main_cam(inactive("main camera")),
          orbit(main_cam.add_component<game::ThirdPersonOrbitCamBasic>()),
          pick_btn(counted("pickup button", false)),
          checkup_btn(counted("check-up button", false)) {
        // Far from the points' volumes so that physics delivers nothing by itself.
        robot.object().set_position({50, 0, 0});
        robot.object().add_component<eng::Animator>();
        rbody = &robot.object().add_component<eng::Rigidbody>();
        // The robot starts without gravity and in flight, the opposite of what landed() asks for,
        // so a landing can only come from the point. Being kinematic, it is not pulled down once
        // gravity returns.
        rbody->use_gravity = false;
        rbody->is_kinematic = true;
        fly = &add_fly(robot.object(), true);
        main_cam.tag = "MainCamera";
        main_cam.add_component<eng::Camera>();
        orbit.player = &robot.object();  // wired before it wakes, as the scene does
        main_cam.set_active(true);
        // Place and turn both differ from the robot's start, so the check-up test can tell whether
        // each of them was taken over.
        patient_pos.set_position({-40, 0, 3});
        patient_pos.set_rotation(eng::Quat::euler(0, 180, 0));
        line.add_component<eng::LineRenderer>().set_position_count(2);
        handle = &line.add_component<game::LineRenderHandle>();
        handle->to_target = true;
        level.add_component<game::level_story_handler>().patient_pos = &patient_pos;

        gm.Robot_ = &robot.object();
        gm.Robot_parent = &robot_parent;
        gm.End_Scene = &end_scene;
        gm.robot_canvas = &canvas;
        gm.line_render_to_target = &guide;
        gm.levels_.push_back(&level);
        // These statics are shared by every test in the process, so each scene sets them again.
        // The manager's object is never activated here, which is why its instance is assigned by
        // hand.
        Game_Manager_::instance = &gm;
        game::level_manager::current_level = 0;
        game::TimeController::isGamePaused = false;
    }

    // Switches the object off before any component is added, so the caller can wire fields before
    // waking it, or leave it asleep for good.
    eng::Object& inactive(const std::string& name) {
        auto& o = e.create_object(name);
        o.set_active(false);
        return o;
    }

    // Holds plain references to objects made through the engine and owns nothing. Once the removal
    // delay may have passed, ask destroyed() or keep an eng::Ref instead of relying on obj.
    struct Point {
        eng::Object& obj;
        collision_manager& cm;
        eng::Collider& volume;
    };
    // The object is already active when the component is added, and the flags are written only
    // afterwards. They therefore work because they are read on entry, not on waking. All points
    // share the same two buttons.
    Point point(bool hospital, bool pickup, bool checkup) {
        auto& o = e.create_object("point");
        auto& v = volume_on(o);
        auto& cm = o.add_component<collision_manager>();
        cm.pick_patent_btn = &pick_btn;
        cm.checkup_btn = &checkup_btn;
        cm.hospital_point = hospital;
        cm.pickup = pickup;
        cm.checkup = checkup;
        return {o, cm, v};
    }

    // A landing has three separate effects: the manager's flag, the cleared flight flag and
    // restored gravity. Missing one of them counts as not landed.
    bool landed() const { return gm.stand_up && !fly_of(*fly) && rbody->use_gravity; }

    eng::Object& manager_obj;
    Game_Manager_& gm;
    eng::Object& robot_parent;
    eng::Collider& robot;
    eng::Collider& vehicle;
    eng::Object& end_scene;
    eng::Object& guide;
    eng::Object& line;
    eng::Object& canvas;
    eng::Object& level;
    eng::Object& patient_pos;
    eng::Object& main_cam;
    game::ThirdPersonOrbitCamBasic& orbit;
    eng::Object& pick_btn;
    eng::Object& checkup_btn;
    // Pointers rather than references, because they are filled in the constructor's body, after
    // the initialiser list has run.
    eng::Rigidbody* rbody = nullptr;
    game::FlyBehaviour* fly = nullptr;
    game::LineRenderHandle* handle = nullptr;
};

TEST_F(PointScene, OnlyTheRobotTriggersAPoint) {
    // One hospital point and one pickup point, so both the end scene and the pickup button would
    // give away a wrong arrival.
    for (bool h : {true, false}) {
        auto p = point(h, !h, false);
        enter(p.volume, vehicle);
        // Longer than the 0.1 s removal delay, so a point that wrongly accepted the vehicle would
        // already be gone.
        run(0.2);
        EXPECT_FALSE(logged("do something"));
        EXPECT_FALSE(end_scene.active_self());
        EXPECT_FALSE(pick_btn.active_self());
        EXPECT_FALSE(gm.stand_up);
        EXPECT_TRUE(p.obj.active_self());
        EXPECT_FALSE(p.obj.destroyed());
    }
}

TEST_F(PointScene, FlagsDecideInTheOrderHospitalPickupCheckup) {
    enum Kind { Hospital, Pickup, Checkup, Plain };
    struct Case {
        bool hospital, pickup, checkup;
        Kind kind;
    };
    // The rows with several flags prove the order: 1,1,1 must act as a hospital and 0,1,1 as a
    // pickup. The others show each kind alone, and a point with no flag at all.
    for (Case c : {Case{true, true, true, Hospital}, Case{true, false, false, Hospital},
                   Case{false, true, true, Pickup}, Case{false, false, true, Checkup},
                   Case{false, false, false, Plain}}) {
        SCOPED_TRACE(testing::Message() << "flags " << c.hospital << c.pickup << c.checkup);
        // Back to the state before an arrival.
        for (eng::Object* o : {&end_scene, &pick_btn, &checkup_btn}) o->set_active(false);
        // An arrival switches these off, so they have to be on beforehand for the checks to mean
        // anything.
        for (eng::Object* o : {&guide, &canvas}) o->set_active(true);
        gm.stand_up = gm.Rotate_ = false;
        game::TimeController::isGamePaused = false;
        fly->fly = true;
        rbody->use_gravity = false;
        // The check-up case leaves the orbit camera disabled and the robot at the patient, so both
        // are put back for the case after it.
        orbit.set_enabled(true);
        robot.object().set_position({50, 0, 0});
        e.log.clear();

        auto p = point(c.hospital, c.pickup, c.checkup);
        // The reference turns false when the object is destroyed, which the plain p.obj cannot
        // show.
        eng::Ref<eng::Object> alive = &p.obj;
        enter(p.volume, robot);

        EXPECT_TRUE(logged("do something"));
        EXPECT_TRUE(landed()) << "every point brings the robot down";
        EXPECT_FALSE(guide.active_self());
        EXPECT_EQ(game::TimeController::isGamePaused, c.kind == Hospital);
        EXPECT_EQ(end_scene.active_self(), c.kind == Hospital);
        EXPECT_EQ(canvas.active_self(), c.kind == Hospital) << "only the hospital keeps the robot canvas";
        EXPECT_EQ(pick_btn.active_self(), c.kind == Pickup);
        EXPECT_EQ(checkup_btn.active_self(), c.kind == Checkup);
        EXPECT_EQ(gm.Rotate_, c.kind == Checkup);
        EXPECT_EQ(orbit.enabled(), c.kind != Checkup);

        // 0.08 s stays short of the delay and the next 0.02 s reaches 0.1 s; one more frame lets
        // the removal take effect. In the hospital case the pause flag is set by now, and the
        // point must still go on time.
        run(0.08);
        EXPECT_TRUE(alive) << "removed 0.1 s later, not before";
        run(0.02);
        frames(1);
        EXPECT_FALSE(alive);
        EXPECT_EQ(errors(), 0);
    }
}

TEST_F(PointScene, CheckupPutsTheRobotAtThePatientAndKeepsTheCamera) {
    auto p = point(false, false, true);
    // Setting up the scene may already have enabled the parent, so only the difference is
    // compared. One more enable means it went off and came back exactly once.
    int parent_enables = enables(robot_parent);
    enter(p.volume, robot);

    EXPECT_NEAR(eng::distance(robot.object().position(), patient_pos.position()), 0, 1e-5);
    EXPECT_NEAR(eng::angle_between(robot.object().rotation(), patient_pos.rotation()), 0, 1e-3);
    EXPECT_EQ(enables(robot_parent), parent_enables + 1) << "the robot's root goes off and on around the move";
    EXPECT_TRUE(robot_parent.active_self());
    EXPECT_FALSE(orbit.enabled());
    run(1);
    EXPECT_TRUE(p.obj.destroyed());
    // The level manager reads the camera back long after the point is gone.
    EXPECT_FALSE(collision_manager::instance) << "the point itself is destroyed";
    // The instance tests false and is still dereferenced. This relies on a destroyed component's
    // fields staying readable, and on the point clearing neither instance nor camera_touch as it
    // goes.
    EXPECT_EQ(collision_manager::instance->camera_touch.get(), &main_cam);
}

TEST_F(PointScene, LandingBringsAFlyingRobotDownAtAPickup) {
    // Without this check the later EXPECT_FALSE would also pass for a robot that never flew.
    ASSERT_TRUE(fly_of(*fly));
    auto p = point(false, true, false);
    enter(p.volume, robot);
    EXPECT_FALSE(fly_of(*fly));
    EXPECT_TRUE(rbody->use_gravity);
    EXPECT_TRUE(gm.stand_up);
    EXPECT_TRUE(pick_btn.active_self());
}

TEST_F(PointScene, GuideLineTurnsToTheHospitalOnlyInSomeLevels) {
    for (int lvl = 0; lvl < 10; ++lvl) {
        SCOPED_TRACE(testing::Message() << "level index " << lvl);
        // levels_ holds a single level, so indices 1 to 9 have no entry there. A pickup is
        // expected to decide by the number alone, without an error.
        game::level_manager::current_level = lvl;
        handle->to_target = true;
        guide.set_active(true);
        auto p = point(false, true, false);
        enter(p.volume, robot);
        // At index 2 the line must leave its target, so to_target becomes false; at index 3 it
        // must stay true. The flag is set again on each pass because a turn leaves it false.
        bool turns = lvl == 2 || lvl == 5 || lvl == 6 || lvl == 8;
        EXPECT_EQ(handle->to_target, !turns);
        EXPECT_FALSE(guide.active_self());
    }
    EXPECT_EQ(errors(), 0);
}

TEST_F(PointScene, HospitalLeavesTheGuideLineTarget) {
    // A pickup at index 2 would turn the line, so an unchanged target here is due to the point
    // being a hospital.
    game::level_manager::current_level = 2;
    auto p = point(true, false, false);
    enter(p.volume, robot);
    EXPECT_TRUE(handle->to_target);
}

TEST_F(PointScene, InstanceIsTheLastPointEnabled) {
    auto a = point(false, true, false);
    auto b = point(false, false, true);
    EXPECT_EQ(collision_manager::instance.get(), &b.cm);
    // Switching the older point off and on makes it the instance again, so the instance follows
    // enabling and not just creation.
    a.obj.set_active(false);
    a.obj.set_active(true);
    EXPECT_EQ(collision_manager::instance.get(), &a.cm);
}

TEST_F(PointScene, ASecondEntryWithinTheRemovalDelayRepeatsTheArrival) {
    auto p = point(false, true, false);
    enter(p.volume, robot);
    // Still inside the 0.1 s delay. The button is then hidden by hand, so seeing it again proves
    // that the second entry ran the whole arrival.
    run(0.06);
    pick_btn.set_active(false);
    enter(p.volume, robot);
    EXPECT_EQ(e.log.count("do something"), 2);
    EXPECT_TRUE(pick_btn.active_self());
}

TEST_F(PointScene, WithoutALevelManagerTheArrivalStops) {
    // Only the static reference is cleared. The manager object lives on, so gm.stand_up can still
    // be read below.
    Game_Manager_::instance.reset();
    auto p = point(false, true, false);
    eng::Ref<eng::Object> alive = &p.obj;
    enter(p.volume, robot);
    run(0.5);
    // The steps run in order: button, then the manager, then landing, guide line and removal. The
    // stop at the manager leaves everything after it undone, even with 0.5 s to spare.
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(pick_btn.active_self()) << "shown before the manager is needed";
    EXPECT_FALSE(gm.stand_up);
    EXPECT_TRUE(guide.active_self());
    EXPECT_TRUE(alive) << "the removal is part of the stopped arrival";
}

TEST_F(PointScene, CheckupTakesTheCameraBeforeItNeedsTheLevelManager) {
    Game_Manager_::instance.reset();
    auto p = point(false, false, true);
    enter(p.volume, robot);
    EXPECT_EQ(errors(), 2) << "the placement and the arrival each stop at the missing manager";
    EXPECT_EQ(p.cm.camera_touch.get(), &main_cam);
    EXPECT_FALSE(orbit.enabled());
    EXPECT_TRUE(robot_parent.active_self()) << "the robot's root is never touched";
    // Unlike the pickup button, this one comes up only after the manager has been reached, so it
    // stays hidden.
    EXPECT_FALSE(checkup_btn.active_self());
}

TEST_F(PointScene, RobotWalkingIntoAPointByPhysics) {
    auto p = point(false, true, false);
    // The robot needs a frame outside the volume first, so that the move counts as a new entry.
    // The other tests deliver the entry themselves through enter().
    frames(1);
    robot.object().set_position(p.obj.position());
    frames(2);
    EXPECT_TRUE(logged("do something"));
    EXPECT_TRUE(pick_btn.active_self());
}

// ---- after-pickup markers ----

class AmbuScene : public route_test::Scene {
protected:
    AmbuScene()
        : sound(marker_sound()),
          vehicle(body("vehicle", "Vehicle")),
          robot(body("robot", "Player")),
          next(counted("next", false)),
          dialogue(counted("dialogue", false)),
          driving_canvas(counted("driving canvas")),
          marker(e.create_object("ambu marker")),
          volume(volume_on(marker)),
          ambu(marker.add_component<game::after_taking_in_ambu>()) {
        // The next marker and the dialogue start hidden and the driving canvas shown, so each
        // change that a marker makes is visible.
        ambu.next = &next;
        ambu.statmnt = &dialogue;
        ambu.korv_canvs = &driving_canvas;
    }
    eng::AudioSource& sound;
    eng::Collider& vehicle;
    eng::Collider& robot;
    eng::Object& next;
    eng::Object& dialogue;
    eng::Object& driving_canvas;
    eng::Object& marker;
    eng::Collider& volume;
    game::after_taking_in_ambu& ambu;
};

TEST_F(AmbuScene, OnlyTheVehicleCounts) {
    enter(volume, robot);
    EXPECT_TRUE(marker.active_self());
    EXPECT_EQ(sound.play_count(), 0);
}

TEST_F(AmbuScene, MarkerHandsOnToTheNext) {
    enter(volume, vehicle);
    EXPECT_EQ(sound.play_count(), 1);
    EXPECT_FALSE(marker.active_self());
    EXPECT_TRUE(next.active_self());
    // The vehicle and the dialogue change only at the last marker; an ordinary one must leave both
    // alone.
    EXPECT_TRUE(vehicle.object().active_self());
    EXPECT_FALSE(dialogue.active_self());
}

TEST_F(AmbuScene, LastMarkerTakesTheVehicleAway) {
    // The next marker stays wired, so the test also shows that islast wins over it.
    ambu.islast = true;
    enter(volume, vehicle);
    EXPECT_FALSE(marker.active_self());
    EXPECT_FALSE(next.active_self());
    EXPECT_TRUE(dialogue.active_self());
    EXPECT_FALSE(driving_canvas.active_self());
    EXPECT_FALSE(vehicle.object().active_self());
    EXPECT_EQ(errors(), 0);
}

// ---- water ----

TEST_F(AmbuScene, WaterShowsTheFailPanelToRobotAndVehicle) {
    struct Case {
        const char* tag;
        const char* message;  // null: ignored
    };
    auto& panel = counted("fail panel", false);
    auto& water_obj = e.create_object("water");
    auto& water = volume_on(water_obj);
    water_obj.add_component<game::fail_panel_show>().fail_panel = &panel;
    // The same water serves all three bodies, so the panel and the log are reset for each. The
    // "car" row expects neither panel nor message.
    for (Case c : {Case{"Player", "water 1"}, Case{"Vehicle", "water 2"}, Case{"car", nullptr}}) {
        SCOPED_TRACE(c.tag);
        panel.set_active(false);
        e.log.clear();
        auto& who = body("swimmer", c.tag);
        enter(water, who);
        EXPECT_EQ(panel.active_self(), c.message != nullptr);
        if (c.message) EXPECT_TRUE(logged(c.message));
        else EXPECT_TRUE(e.log.lines().empty());
        // Showing the panel must not stop the game's time as well.
        EXPECT_EQ(e.time.scale, 1.0f) << "the volume only shows the panel";
        EXPECT_TRUE(water_obj.active_self()) << "it stays for every entry";
    }
}

}  // namespace
