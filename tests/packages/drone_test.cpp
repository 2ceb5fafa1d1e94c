// The drone of assets/prefabs/drone.json over the flat test track: hovering, climbing and
// sinking, moving relative to its camera, re-placing; and a drone without a body.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics.hpp"
#include "engine/scene_file.hpp"
#include "packages/drone.hpp"
#include "support/engine_fixture.hpp"

namespace {

using namespace eng;
using pkg::DroneCamera;
using pkg::DroneController;

// Opens the real test track, switches the vehicle off and the drone on, then steers it through
// named inputs or its on-screen button calls and measures where it ends up. The constructor looks
// up the drone's root, flying body, camera and controller once, and the tests share these
// pointers. Limits are scaled by the controller's own speeds, with slack for speeding up and time
// set aside for stopping. The last test leaves the fixture out and builds a bare drone in its own
// engine, without a body or with a kinematic one.
class DroneTest : public test::EngineTest {
protected:
    DroneTest() {
        e.builder = make_file_scene_builder(MEDIBOT_SOURCE_DIR "/assets");
        if (!e.open_scene_now({90, "test track", "scenes/test_track.json"})) {
            // gtest's fatal assertions return from the function and so cannot be used in a
            // constructor; the failure is recorded and the set-up left by hand.
            ADD_FAILURE() << "test track refused";
            return;
        }
        e.find_path("/Vehicle")->set_active(false);
        root = e.find_path("/Drone");
        root->set_active(true);
        body = e.find_path("/Drone/flying_robot");
        cam = e.find_path("/Drone/Drone Camera");
        dc = body->get_component<DroneController>();
        frames(2);
    }

    Object* root = nullptr;
    Object* body = nullptr;
    Object* cam = nullptr;
    DroneController* dc = nullptr;
};

TEST_F(DroneTest, HoversInPlaceWithoutInput) {
    Vec3 start = body->position();
    EXPECT_NEAR(start.y, 3, 1e-4f);
    float worst = 0;
    for (int i = 0; i < 150; ++i) {
        frames(1);
        // Keeps the largest distance of any frame, so a dip that recovers before the end still
        // fails the test.
        worst = std::max(worst, distance(body->position(), start));
    }
    EXPECT_LT(worst, 1e-3f) << "no gravity sag, no drift";
    EXPECT_EQ(errors(), 0);
}

TEST_F(DroneTest, RisesOnJumpSinksOnFlyAndStopsAtTheGround) {
    float y0 = body->position().y;
    e.input.press("Jump");
    run(2);
    e.input.release("Jump");
    float risen = body->position().y - y0;
    // Two seconds at full climb speed is the most it can rise. The lower limit takes 80% of that
    // and a further 0.5 off for getting up to speed.
    EXPECT_GT(risen, 0.8f * 2 * dc->climb_speed - 0.5f);
    EXPECT_LT(risen, 2 * dc->climb_speed + 0.01f);
    // The drone coasts a little after the release, so the height to hold is read a second later.
    run(1);
    float held = body->position().y;
    run(1);
    EXPECT_NEAR(body->position().y, held, 1e-3f) << "hovers again once released";

    e.input.press("Fly");
    run(1);
    EXPECT_LT(body->position().y, held - 1.5f);
    // Long enough to come down from the height gained above; the drone then rests about half a
    // unit up, held by its collider while Fly is still pressed.
    run(6);
    EXPECT_GT(body->position().y, 0.4f) << "the ground stops it";
    EXPECT_LT(body->position().y, 0.6f);
    e.input.release("Fly");

    // On-screen buttons do the same.
    float low = body->position().y;
    dc->rise_down();
    run(1);
    dc->rise_up();
    EXPECT_GT(body->position().y, low + 1.5f);
}

TEST_F(DroneTest, MovesRelativeToTheCameraYawAndTurnsToFaceItsWay) {
    auto* dcam = cam->get_component<DroneCamera>();
    for (float turn : {0.0f, 90.0f, -135.0f}) {
        // The look axis is set for one frame and cleared, so the camera makes a single turn
        // instead of spinning on.
        e.input.set_axis("Mouse X", turn / dcam->turn_speed);
        frames(1);
        e.input.set_axis("Mouse X", 0);
        run(0.5);  // the camera settles behind at its new yaw
        Vec3 look = cam->forward();
        // The direction is read from the camera rather than worked out from `turn`, and flattened
        // because the camera looks down on the drone: movement must stay level.
        Vec3 along = Vec3{look.x, 0, look.z}.normalized();

        Vec3 start = body->position();
        e.input.set_axis("Vertical", 1);
        run(2);
        e.input.set_axis("Vertical", 0);
        Vec3 moved = body->position() - start;
        EXPECT_GT(moved.length(), 0.7f * 2 * dc->move_speed) << "camera turned " << turn;
        EXPECT_GT(dot(moved.normalized(), along), 0.99f) << "camera turned " << turn;
        EXPECT_NEAR(moved.y, 0, 0.01f);
        EXPECT_GT(dot(body->forward(), along), 0.95f) << "faces where it goes";
        run(2);  // stops and levels out
        EXPECT_LT(dc->velocity().length(), 0.01f);
        // The lean is carried by the model beneath the body, so it is the model's up axis that
        // shows whether the drone has levelled out.
        EXPECT_GT(body->get_component<DroneController>()->model->up().y, 0.999f);
    }

    // Sideways on Horizontal, to the camera's right.
    Vec3 right = cam->right();
    Vec3 start = body->position();
    e.input.set_axis("Horizontal", 1);
    run(1);
    e.input.set_axis("Horizontal", 0);
    Vec3 moved = body->position() - start;
    EXPECT_GT(dot(moved.normalized(), Vec3{right.x, 0, right.z}.normalized()), 0.99f);
}

TEST_F(DroneTest, LeansIntoItsMotion) {
    Object& model = *dc->model;
    e.input.set_axis("Vertical", 1);
    run(0.5);
    // Turning the model's forward into the body's frame removes the heading and leaves the lean. A
    // y of -0.1 is nearly 6 degrees nose down, and the sine of max_tilt gives the steepest value
    // allowed.
    Vec3 nose = body->inverse_transform_direction(model.forward());
    EXPECT_LT(nose.y, -0.1f) << "nose down when speeding forward";
    EXPECT_GT(nose.y, -std::sin(dc->max_tilt * kDeg2Rad) - 0.01f);
}

TEST_F(DroneTest, ReplacingHangsItStillAtTheNewPose) {
    e.input.set_axis("Vertical", 1);
    e.input.press("Jump");
    run(1);
    // The inputs are let go before the move, so any drift afterwards could only come from speed
    // kept from before the drone was switched off.
    e.input.set_axis("Vertical", 0);
    e.input.release("Jump");

    root->set_active(false);
    body->set_position({-20, 5, 15});
    body->set_euler_angles({0, 270, 0});
    root->set_active(true);
    run(2);
    EXPECT_LT(distance(body->position(), {-20, 5, 15}), 1e-3f);
    EXPECT_NEAR(dc->heading(), 270, 0.1f);
    // Points from the camera to the drone; once flattened it matches the drone's forward when the
    // camera is straight behind.
    Vec3 behind = body->position() - cam->position();
    EXPECT_GT(dot(Vec3{behind.x, 0, behind.z}.normalized(), body->forward()), 0.99f) << "camera behind it again";
}

TEST_F(DroneTest, PropellersSpinAboutTheirUpAxis) {
    Object& prop = *e.find_path("/Drone/flying_robot/Model/Propeller 1");
    Quat before = prop.local_rotation();
    // angle_between() cannot report more than 180 degrees, so the time is kept below the 0.125 s
    // that half a turn takes.
    run(0.1);
    Vec3 up = prop.local_rotation() * Vec3::up();
    EXPECT_GT(up.y, 0.9999f) << "spins flat";
    EXPECT_NEAR(angle_between(before, prop.local_rotation()), 144, 1.0f);  // 1440 degrees/s for 0.1 s
}

TEST(DroneWithoutDynamicBody, HoversAndClimbsByItsTransformOrKinematicBody) {
    for (bool kinematic : {false, true}) {
        Engine e;
        e.log.echo = false;
        auto& o = e.create_object("Drone");
        o.set_position({0, 2, 0});
        if (kinematic) {
            o.add_component<SphereCollider>();
            o.add_component<Rigidbody>().is_kinematic = true;
        }
        auto& d = o.add_component<DroneController>();
        // 100 frames of 0.02 s make 2 s, so the climb limit below follows the same sum as in the
        // test with the full drone.
        for (int i = 0; i < 100; ++i) e.frame(0.02f);
        EXPECT_NEAR(o.position().y, 2, 1e-5f) << "kinematic " << kinematic;
        d.rise_down();
        for (int i = 0; i < 100; ++i) e.frame(0.02f);
        EXPECT_GT(o.position().y, 2 + 0.8f * 2 * d.climb_speed - 0.5f) << "kinematic " << kinematic;
        for (auto& l : e.log.lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
    }
}

}  // namespace
