// Third-person motor on a capsule over a static ground box, and its follow camera.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/animation.hpp"
#include "engine/camera.hpp"
#include "engine/physics.hpp"
#include "packages/character.hpp"
#include "support/engine_fixture.hpp"

namespace {

using namespace eng;
using pkg::CharacterMotor;
using pkg::FollowCamera;

// Puts a player capsule on flat ground, drives its motor with stick input, steps the engine and
// holds the measured travel, heading and state flags against limits, several of them taken from
// the motor's own speed and height fields. hero() builds the character and by default lets it
// settle, which the tests that need a grounded start rely on. run_forward() leaves its sprint and
// input settings in place, so a test can carry on with a character already at speed. The last test
// hands the character to a follow camera, which then becomes the view it steers by.
class CharacterTest : public test::EngineTest {
protected:
    CharacterTest() {
        auto& ground = e.create_object("Ground");
        // The box is 1 thick and centred at -0.5, so its top face lies at y = 0, the height at
        // which hero() places the feet by default.
        ground.set_position({0, -0.5f, 0});
        ground.add_component<BoxCollider>().size = {200, 1, 200};
    }

    // A capsule character standing at `at` (its feet), settled on the ground.
    CharacterMotor& hero(Vec3 at = {0, 0, 0}, bool settle = true) {
        auto& o = e.create_object("Hero");
        o.tag = "Player";
        o.set_position(at);
        auto& cap = o.add_component<CapsuleCollider>();
        // With height 2 and its centre at 1, the capsule spans 0 to 2 above the object's origin,
        // so the object's position is the position of its feet.
        cap.center = {0, 1, 0};
        cap.radius = 0.4f;
        cap.height = 2;
        o.add_component<Rigidbody>().mass = 70;
        o.add_component<Animator>();
        auto& m = o.add_component<CharacterMotor>();
        m.drive_itself = true;
        // Half a second of frames lets the capsule come to rest on the ground, so is_grounded()
        // and can_jump() hold when a test starts. A character placed high up must skip this, or it
        // would fall before the test looks at it.
        if (settle) run(0.5);
        return m;
    }

    // Distance covered along +Z in `seconds` at full forward input.
    float run_forward(CharacterMotor& m, bool sprint, double seconds) {
        m.set_sprint(sprint);
        m.set_input(0, 1);
        // Taken after the input is set but before any frame runs, so the distance includes the
        // time spent speeding up when the character starts from rest.
        float z0 = m.object().position().z;
        run(seconds);
        return m.object().position().z - z0;
    }
};

TEST_F(CharacterTest, MovesForwardUnderInputAndTurnsTowardsItsMovement) {
    auto& m = hero();
    ASSERT_TRUE(m.is_grounded());
    Vec3 start = m.object().position();

    float dz = run_forward(m, false, 1.0);
    // Starting from rest costs some distance, so up to 30% of a full second at run speed may be
    // missing, while the upper limit catches a motor that overshoots its speed.
    EXPECT_GT(dz, 0.7f * m.run_speed) << "reaches close to run speed within a second";
    EXPECT_LT(dz, 1.05f * m.run_speed);
    EXPECT_NEAR(m.object().position().x, start.x, 0.05f);
    // A dot product above 0.99 between unit vectors allows about 8 degrees of error in the
    // heading.
    EXPECT_GT(dot(m.object().forward(), Vec3::forward()), 0.99f);

    // Steering right: the character turns to face +X and goes that way.
    m.set_input(1, 0);
    float x0 = m.object().position().x;
    run(1.0);
    EXPECT_GT(m.object().position().x - x0, 2.0f);
    EXPECT_GT(dot(m.object().forward(), Vec3::right()), 0.99f);
    EXPECT_NEAR(m.object().up().y, 1.0f, 1e-3f) << "stays upright";

    // Letting go stops it and it keeps its heading.
    m.set_input(0, 0);
    run(0.5);
    EXPECT_LT(m.body()->velocity().length(), 0.1f);
    EXPECT_GT(dot(m.object().forward(), Vec3::right()), 0.99f);
}

TEST_F(CharacterTest, MovesRelativeToItsViewAndStrafesWithoutTurning) {
    auto& m = hero();
    auto& view = e.create_object("View");
    // The tilt is there to show that the view's pitch is ignored: the character must still cover
    // ground along +X instead of losing speed to the downward part of the view's direction.
    view.set_euler_angles({20, 90, 0});  // looking along +X, tilted down
    m.set_view(&view);

    m.set_input(0, 1);
    run(1.0);
    EXPECT_GT(m.object().position().x, 2.0f) << "forward is the view's heading";
    EXPECT_NEAR(m.object().position().z, 0, 0.05f);
    EXPECT_GT(dot(m.object().forward(), Vec3::right()), 0.99f);

    // Strafing faces the view's heading and slides sideways at strafe speed.
    m.toggle_strafe();
    EXPECT_TRUE(m.is_strafing());
    m.set_input(1, 0);  // right of a view looking along +X is -Z
    float z0 = m.object().position().z;
    run(1.0);
    EXPECT_LT(m.object().position().z - z0, -0.7f * m.strafe_speed);
    EXPECT_GT(dot(m.object().forward(), Vec3::right()), 0.99f) << "keeps facing the view";
}

TEST_F(CharacterTest, JumpsOnlyWhenGrounded) {
    auto& m = hero();
    ASSERT_TRUE(m.can_jump());
    float y0 = m.object().position().y;

    ASSERT_TRUE(m.jump());
    // Asked before any frame has run: the jump has to block the next one by itself, while the
    // capsule still touches the ground.
    EXPECT_FALSE(m.can_jump()) << "no second take-off from the same jump";
    float peak = y0;
    for (int i = 0; i < 10; ++i) {
        frames(1);
        peak = std::max(peak, m.object().position().y);
        EXPECT_FALSE(m.jump()) << "frame " << i << " of the climb";
    }
    EXPECT_FALSE(m.is_grounded());
    EXPECT_TRUE(m.is_jumping());
    // The count of 100 frames ends the loop even if the character fails to land; the checks after
    // it then report the failure.
    for (int i = 0; i < 100 && m.is_jumping(); ++i) {
        frames(1);
        peak = std::max(peak, m.object().position().y);
    }
    EXPECT_FALSE(m.is_jumping()) << "landed";
    EXPECT_TRUE(m.is_grounded());
    EXPECT_NEAR(peak - y0, m.jump_height, 0.25f);
    EXPECT_TRUE(m.jump()) << "grounded again";
}

TEST_F(CharacterTest, RunningJumpCarriesItsPaceThroughTheAirAndStopsOnLanding) {
    auto& m = hero();
    run_forward(m, false, 1.0);
    ASSERT_TRUE(m.jump());
    m.set_input(0, 0);  // the stick let go at take-off
    // Starts at run speed and can only go down, so it ends as the lowest horizontal speed seen in
    // flight.
    float slowest = m.run_speed;
    int air_frames = 0;
    for (; air_frames < 100 && m.is_jumping(); ++air_frames) {
        frames(1);
        Vec3 v = m.body()->velocity();
        // The state is asked again after the frame because that frame may have been the landing,
        // where braking is expected. The vertical part is left out, since the speed of rising or
        // falling would hide a loss of pace.
        if (m.is_jumping()) slowest = std::min(slowest, Vec3{v.x, 0, v.z}.length());
    }
    // Guards the next check: a jump that ended at once would leave `slowest` at its starting value
    // and pass without testing anything.
    EXPECT_GT(air_frames, 10);
    EXPECT_GT(slowest, 0.9f * m.run_speed) << "no braking in mid-air";
    run(0.5);
    EXPECT_LT(m.body()->velocity().length(), 0.1f) << "stands once down";
}

TEST_F(CharacterTest, NoJumpWhileFallingFromHigh) {
    // Not settled, so the character is still in the air near y = 20 when the jump is tried.
    auto& m = hero({5, 20, 5}, false);
    frames(5);
    EXPECT_FALSE(m.is_grounded());
    EXPECT_FALSE(m.jump());
    EXPECT_LT(m.object().position().y, 20.0f);
}

TEST_F(CharacterTest, SprintIsFasterAndFeedsTheAnimator) {
    auto& runner = hero({-3, 0, 0});
    float run_dist = run_forward(runner, false, 1.0);
    Animator& anim = *runner.animator();
    EXPECT_FALSE(anim.get_bool("IsSprinting"));
    EXPECT_NEAR(anim.get_float("InputMagnitude"), 1.0f, 0.05f);

    float sprint_dist = run_forward(runner, true, 1.0);
    // The sprint is measured from a character already running, while the first run began at rest,
    // so part of the gain comes from the missing start-up.
    EXPECT_GT(sprint_dist, run_dist * 1.3f);
    EXPECT_TRUE(runner.is_sprinting());
    EXPECT_TRUE(anim.get_bool("IsSprinting"));
    EXPECT_TRUE(anim.get_bool("IsGrounded"));
    // The magnitude goes past 1 to tell sprinting from running, whereas InputVertical below stays
    // at the stick's own value.
    EXPECT_GT(anim.get_float("InputMagnitude"), 1.4f);
    EXPECT_NEAR(anim.get_float("InputVertical"), 1.0f, 0.05f);

    // The switch alone does not make a standing character sprint.
    runner.set_input(0, 0);
    run(0.5);
    EXPECT_TRUE(runner.sprint_requested());
    EXPECT_FALSE(runner.is_sprinting());
    EXPECT_FALSE(anim.get_bool("IsSprinting"));
}

TEST_F(CharacterTest, MotorWithoutBodyIsASetupError) {
    auto& o = e.create_object("Ghost");
    auto& m = o.add_component<CharacterMotor>();
    // Calling init() directly shows the exception itself; in the frame that follows, the engine
    // turns the same error into a log line instead of letting it escape.
    EXPECT_THROW(m.init(), SetupError);
    frames(1);
    EXPECT_TRUE(logged_part("needs a Rigidbody")) << "the first frame reports it";
}

TEST_F(CharacterTest, FollowCameraSitsBehindTurnsAndKeepsClearOfWalls) {
    auto& m = hero();
    auto& camo = e.create_object("Main Camera");
    camo.tag = "MainCamera";
    auto& cam = camo.add_component<Camera>();
    auto& fc = camo.add_component<FollowCamera>();
    fc.follow_smoothing = 0;
    fc.field_of_view = 50;
    frames(1);
    EXPECT_FLOAT_EQ(cam.field_of_view, 50);

    // Setting the target also places the camera straight away: the position checks below run
    // without a frame in between.
    fc.set_target(m.object());
    EXPECT_EQ(m.view.get(), &camo) << "the character steers by this camera";
    Vec3 pivot = m.object().position() + Vec3{0, fc.height, 0};
    EXPECT_NEAR(distance(camo.position(), pivot), fc.distance, 1e-3f);
    EXPECT_LT(camo.position().z, pivot.z - 2) << "behind the character";
    EXPECT_GT(dot(camo.forward(), Vec3::forward()), 0.9f);

    // Look input turns it; pitch stays within its limits.
    fc.rotate_camera(30 / fc.x_speed, 0);
    EXPECT_NEAR(fc.yaw(), 30, 1e-3f);
    fc.rotate_camera(0, -1000);
    EXPECT_FLOAT_EQ(fc.pitch(), fc.y_max);
    fc.rotate_camera(0, 1000);
    EXPECT_FLOAT_EQ(fc.pitch(), fc.y_min);
    // Positive vertical input lowers the pitch. It stands at y_min here, and y_min - (y_min - 10)
    // = 10.
    fc.rotate_camera(-30 / fc.x_speed, (fc.y_min - 10) / fc.y_speed);  // back to yaw 0, pitch 10
    frames(1);
    EXPECT_NEAR(distance(camo.position(), pivot), fc.distance, 1e-2f);

    // A wall behind the character pulls the camera in front of it.
    auto& wall = e.create_object("Wall");
    // The wall is 0.2 thick and centred at z = -1.5, so its near face is at -1.4. At pitch 10 the
    // line from the pivot meets it after about 1.4 / cos 10 = 1.42, hence the limit of 1.5 on the
    // distance.
    wall.set_position({0, 1.5f, -1.5f});
    wall.add_component<BoxCollider>().size = {10, 5, 0.2f};
    frames(1);
    EXPECT_LT(fc.current_distance(), 1.5f);
    EXPECT_GT(camo.position().z, -1.4f);
    wall.set_active(false);
    // Pulling in is checked after a single frame, but backing out is given a second to finish.
    run(1.0);
    EXPECT_NEAR(fc.current_distance(), fc.distance, 0.05f) << "backs out again once clear";
}

}  // namespace
