// Switch points between robot and vehicle.
#include "engine/animation.hpp"
#include "game/level/Game_Manager_.hpp"
#include "game/route/controlles_merge.hpp"
#include "route_scene.hpp"

namespace {

using game::Game_Manager_;

// The scene starts in robot form: the car parent and the black panel are hidden, and the active
// flags of the two parents are what the tests read as the current form. A test reports a collider
// entering the switch volume and then advances time to see which parent is active.
class SwitchScene : public route_test::Scene {
protected:
    SwitchScene()
        : manager_obj(e.create_object("level manager")),
          robot_parent(counted("robot parent")),
          robot_obj(e.create_object("robot", &robot_parent)),
          car_parent(counted("car parent", false)),
          black(counted("black panel", false)),
          point_obj(e.create_object("switch point")),
          volume(volume_on(point_obj)),
          merge(point_obj.add_component<game::controlles_merge>()),
          robot(body("robot collider", "Player")),
          car(body("vehicle collider", "car")),
          marker_car(body("vehicle marker collider", "Vehicle")) {
        // The manager sits on an inactive object, and the fixture fills the static instance by
        // hand, so the switch finds its manager without a running level.
        manager_obj.set_active(false);
        auto& gm = manager_obj.add_component<Game_Manager_>();
        gm.Robot_ = &robot_obj;
        gm.Robot_parent = &robot_parent;
        gm.Car_parent = &car_parent;
        Game_Manager_::instance = &gm;
        anim = &robot_obj.add_component<eng::Animator>();
        anim->set_bool("IsSprinting", true);
        merge.black_panel = &black;
    }

    // Both flags are checked here and in walking(), so a scene showing both forms, or neither,
    // passes as neither.
    bool driving() const { return car_parent.active_self() && !robot_parent.active_self(); }
    bool walking() const { return robot_parent.active_self() && !car_parent.active_self(); }

    eng::Object& manager_obj;
    eng::Object& robot_parent;
    eng::Object& robot_obj;
    eng::Object& car_parent;
    eng::Object& black;
    eng::Object& point_obj;
    eng::Collider& volume;
    game::controlles_merge& merge;
    eng::Collider& robot;
    eng::Collider& car;
    eng::Collider& marker_car;
    eng::Animator* anim = nullptr;
};

TEST_F(SwitchScene, RobotWalkingInBecomesTheVehicleAfterHalfASecond) {
    enter(volume, robot);
    EXPECT_TRUE(logged("robot"));
    EXPECT_EQ(enables(black), 1) << "black flash at once";
    EXPECT_FALSE(anim->get_bool("IsSprinting"));
    EXPECT_TRUE(walking());

    // Set again after the entry cleared it, so the later check passes only if the conversion
    // clears it a second time.
    anim->set_bool("IsSprinting", true);
    // 0.48 s stops one 0.02 s step short of the half second; the next step completes it.
    run(0.48);
    EXPECT_TRUE(walking());
    run(0.02);
    EXPECT_TRUE(driving());
    EXPECT_FALSE(anim->get_bool("IsSprinting")) << "cleared again by the conversion";
    EXPECT_TRUE(point_obj.active_self()) << "the robot may use the point again";

    enter(volume, robot);
    EXPECT_EQ(enables(black), 2);
    EXPECT_EQ(errors(), 0);
}

TEST_F(SwitchScene, VehicleDrivingInBecomesTheRobotEvenThoughThePointIsGone) {
    // The swap to vehicle form is made by hand, without going through a switch point.
    robot_parent.set_active(false);
    car_parent.set_active(true);
    enter(volume, car);
    EXPECT_TRUE(logged("car"));
    // The point goes inactive at once, yet the conversion still arrives 0.5 s after the entry, so
    // the pending request must outlive the point's active state.
    EXPECT_FALSE(point_obj.active_self());
    EXPECT_EQ(enables(black), 1);
    run(0.48);
    EXPECT_TRUE(driving());
    run(0.02);
    EXPECT_TRUE(walking());
    EXPECT_EQ(errors(), 0);
}

TEST_F(SwitchScene, TheMarkerTagOfTheVehicleDoesNotSwitch) {
    enter(volume, marker_car);
    // Twice the delay, so a switch that was merely pending would show by now.
    run(1);
    EXPECT_TRUE(walking());
    EXPECT_EQ(enables(black), 0);
    EXPECT_TRUE(point_obj.active_self());
}

TEST_F(SwitchScene, TheLaterOfTwoQuickEntriesDecides) {
    enter(volume, robot);
    // The requests are made at 0 and 0.2 s and fall due at 0.5 and 0.7 s. The checks sit at those
    // two moments, and the second request is not dropped because one is already waiting.
    run(0.2);
    enter(volume, car);
    run(0.3);
    EXPECT_TRUE(driving()) << "the robot's request ran first";
    run(0.2);
    EXPECT_TRUE(walking()) << "the vehicle's request ran last";
}

TEST_F(SwitchScene, TheDelayIsGameTime) {
    // At a tenth of normal speed, 0.5 s of game time takes 5 s of run time, so 4.98 s is still one
    // step early.
    e.time.scale = 0.1f;
    enter(volume, robot);
    run(4.98);
    EXPECT_TRUE(walking());
    run(0.02);
    EXPECT_TRUE(driving());
}

TEST_F(SwitchScene, MissingFlashPanelStopsTheSwitch) {
    merge.black_panel = nullptr;
    enter(volume, robot);
    // The entry costs one logged error and no conversion follows, even after twice the delay.
    run(1);
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(walking());
}

}  // namespace
