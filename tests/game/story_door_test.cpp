// The driver hand-over at the parked ambulance, around the dummy's animated doors.
#include "engine/animation.hpp"
#include "game/story/open_door.hpp"
#include "route_scene.hpp"

namespace {

// Builds a parked dummy ambulance with animated doors and a trigger carrying open_door, then plays
// the hand-over step by step. The robot entering the volume takes away its controls and shows the
// first dialogue; open_door_ then runs the loading up to the second dialogue, and close_door runs
// the closing, which gives the controls back. The tests call those two methods directly, in that
// order. The doors and the stretcher are found by child index, so the order in which the fixture
// creates objects is part of the set-up.
class DoorScene : public route_test::Scene {
protected:
    DoorScene()
        : robot(body("robot", "Player")),
          vehicle(body("vehicle", "Vehicle")),
          trigger(e.create_object("door trigger")),
          volume(volume_on(trigger)),
          dummy(e.create_object("dummy ambulance")) {
        robot.object().add_component<eng::Animator>();
        trigger.add_component<eng::Animator>().set_enabled(false);
        // child 0 / child 1: stretcher; child 1 / child 0 / children 1 and 2: the doors.
        auto& base = e.create_object("base", &dummy);
        // A filler that takes index 0, so that the stretcher becomes child 1 of the base. The
        // hinge does the same for the rear, putting the doors at 1 and 2; creating these in
        // another order would hand the component the wrong objects.
        e.create_object("frame", &base);
        stretcher = &animated("stretcher", base, {"load", "resevrs Stracher"});
        auto& body_ = e.create_object("body", &dummy);
        auto& rear = e.create_object("rear", &body_);
        e.create_object("hinge", &rear);
        door1 = &animated("door 1", rear, {"open", "d1reverse"});
        door2 = &animated("door 2", rear, {"open", "d2reverse"});
        // Away from the origin and turned round, so that the ambulance matching this pose later
        // can only come from a copy.
        dummy.set_position({12, 0, 30});
        dummy.set_rotation(eng::Quat::euler(0, 180, 0));

        auto& d = trigger.add_component<game::open_door>();
        d.ambulnce = &counted("ambulance");
        d.dummy_ambu = &dummy;
        d.statment = &counted("first dialogue", false);
        d.black_panel = &counted("black panel", false);
        d.driver_hnd = &counted("carried driver");
        d.driver_in_ambu = &counted("driver inside", false);
        d.statmnt2 = &counted("second dialogue", false);
        d.controlls_robo = &counted("robot controls");
        d.robo_pos = &e.create_object("robot pose");
        d.robo_pos->set_position({12, 0, 26});
        d.robot = &robot.object();
        d.to_ambu_particle = &counted("marker to ambulance", false);
        d.KORV_cam_ = &e.create_object("vehicle camera");
        d.cam_pos = &e.create_object("camera pose");
        d.cam_pos->set_position({0, 5, -8});
        door = &d;
    }

    // Adds a child with one state per name, so the reverse clips can be asked for by name. The
    // animator is left disabled, which lets a test see the scene enable it.
    eng::Animator& animated(const std::string& name, eng::Object& parent, std::vector<std::string> states) {
        auto& a = e.create_object(name, &parent).add_component<eng::Animator>();
        for (auto& s : states) a.controller.states.push_back({s, "", 1, true});
        a.set_enabled(false);
        return a;
    }
    int n(double s) const { return static_cast<int>(std::lround(s / dt)); }

    eng::Collider& robot;
    eng::Collider& vehicle;
    eng::Object& trigger;
    eng::Collider& volume;
    eng::Object& dummy;
    eng::Animator* stretcher = nullptr;
    eng::Animator* door1 = nullptr;
    eng::Animator* door2 = nullptr;
    game::open_door* door = nullptr;
};

TEST_F(DoorScene, FirstFramePlacesTheVehicleCamera) {
    // No trigger and no call: the camera is placed by the component's own start.
    frames(1);
    EXPECT_NEAR(eng::distance(door->KORV_cam_->position(), {0, 5, -8}), 0, 1e-5);
}

TEST_F(DoorScene, OnlyTheRobotOpensTheScene) {
    enter(volume, vehicle);
    EXPECT_FALSE(door->statment->active_self());
    EXPECT_TRUE(door->controlls_robo->active_self());
    enter(volume, robot);
    EXPECT_TRUE(trigger.get_component<eng::Animator>()->enabled());
    EXPECT_FALSE(door->controlls_robo->active_self());
    EXPECT_TRUE(door->statment->active_self());
    // The robot can leave and the trigger object remains, as the later steps are methods of the
    // component it carries.
    EXPECT_TRUE(trigger.active_self()) << "the trigger stays";
}

TEST_F(DoorScene, ControlsComeBackOnlyAtTheEndOfTheClosing) {
    enter(volume, robot);
    door->open_door_();
    // Seven seconds see the loading through to the second dialogue, yet the controls must still be
    // off.
    run(7);
    EXPECT_TRUE(door->statmnt2->active_self());
    EXPECT_TRUE(stretcher->enabled() && door1->enabled() && door2->enabled());
    EXPECT_FALSE(door->controlls_robo->active_self());
    door->close_door();
    // The stretcher reverses within the call itself, before a frame has passed.
    EXPECT_EQ(stretcher->current_state(), "resevrs Stracher");
    // The closing lasts 3.9 s. One frame earlier the real ambulance is still shown and the
    // controls are off; both change on the same frame.
    frames(n(3.9) - 1);
    EXPECT_FALSE(door->controlls_robo->active_self());
    EXPECT_TRUE(door->ambulnce->active_self());
    frames(1);
    EXPECT_TRUE(door->controlls_robo->active_self());
    EXPECT_FALSE(door->ambulnce->active_self());
    EXPECT_EQ(door1->current_state(), "d1reverse");
    EXPECT_EQ(door2->current_state(), "d2reverse");
    // The ambulance is already inactive here but has been given the dummy's pose, (12, 0, 30)
    // turned by 180 degrees.
    EXPECT_NEAR(eng::distance(door->ambulnce->position(), dummy.position()), 0, 1e-5);
    EXPECT_NEAR(eng::angle_between(door->ambulnce->rotation(), dummy.rotation()), 0, 1e-3);
    EXPECT_EQ(errors(), 0);
}

TEST_F(DoorScene, DummyMissingADoorControllerStopsTheLoadingBeforeTheFlash) {
    // Door 2 is the last animator the loading reaches, so the stretcher and door 1 are already
    // playing when the lookup fails.
    e.destroy(*door2);
    frames(1);
    // Taken as a baseline, so the later check counts just the flashes that follow open_door_.
    int flashes = enables(*door->black_panel);
    door->open_door_();
    run(7);
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(logged_part("(sequence con_door_open)"));
    EXPECT_TRUE(stretcher->enabled());
    EXPECT_TRUE(door1->enabled()) << "the parts before the missing one still play";
    EXPECT_EQ(enables(*door->black_panel), flashes + 1) << "only the opening flash";
    // The driver is still being carried, since the sequence ended before the hand-over.
    EXPECT_TRUE(door->driver_hnd->active_self());
}

}  // namespace
