// The robot's aiming: held aim axis takes over from walking, turns the robot with the camera,
// brings the orbit camera over a shoulder and shows the crosshair; on a static ground box.
#include <cmath>

#include "engine/animation.hpp"
#include "engine/camera.hpp"
#include "engine/interface.hpp"
#include "engine/physics.hpp"
#include "game/control/AimBehaviourBasic.hpp"
#include "game/control/BasicBehaviour.hpp"
#include "game/control/MoveBehaviour.hpp"
#include "game/control/ThirdPersonOrbitCamBasic.hpp"
#include "game/control/robot_root_motion.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/level/Game_Manager_.hpp"
#include "support/engine_fixture.hpp"

namespace {

using eng::Vec3;
using game::AimBehaviourBasic;
using game::BasicBehaviour;
using game::MoveBehaviour;
using game::ThirdPersonOrbitCamBasic;

// Drives the robot's aiming through input axes and buttons and checks how the behaviours,
// animator, orbit camera and crosshair respond as time passes. The fixture assembles the robot and
// the camera switched off, so a test can still change settings before start() switches both on and
// runs two frames. From then on aim_axis and tap feed the input, frames and run move time forward,
// and the checks read the components through the pointers kept here. Several checks sit just
// before and just after a delay, so they depend on the behaviour's timing as well as its end
// state.
class Aim : public test::EngineTest {
protected:
    Aim() {
        auto& ground = e.create_object("ground");
        // The box is 1 high and centred at -0.5, which puts its top at y = 0, where the bottom of
        // the robot's capsule starts.
        ground.set_position({0, -0.5f, 0});
        ground.add_component<eng::BoxCollider>().size = {200, 1, 200};

        // Walking reads the level manager's check-up flag.
        auto& manager = e.create_object("level manager");
        manager.set_active(false);
        game::Game_Manager_::instance = &manager.add_component<game::Game_Manager_>();
        // The level is static and outlives a single test, so it is set again for each one.
        game::level_manager::current_level = 0;

        robot = &e.create_object("robot");
        // Stays off until start(), because the player and camera references below have to be in
        // place before the behaviours first run.
        robot->set_active(false);
        robot->tag = "Player";
        anim = &robot->add_component<eng::Animator>();
        body = &robot->add_component<eng::Rigidbody>();
        body->mass = 80;
        body->freeze_rotation = true;
        auto& capsule = robot->add_component<eng::CapsuleCollider>();
        capsule.radius = 0.4f;
        capsule.height = 1.9f;
        // Half of the height 1.9 is 0.95, so the capsule's lowest point lies at the robot's own
        // origin.
        capsule.center = {0, 0.95f, 0};
        manager_ = &robot->add_component<BasicBehaviour>();
        move = &robot->add_component<MoveBehaviour>();
        robot->add_component<game::robot_root_motion>();
        aim = &robot->add_component<AimBehaviourBasic>();

        cam_obj = &e.create_object("main camera");
        cam_obj->set_active(false);
        cam_obj->tag = "MainCamera";
        cam_obj->add_component<eng::Camera>();
        orbit = &cam_obj->add_component<ThirdPersonOrbitCamBasic>();
        orbit->player = robot;
        manager_->playerCamera = cam_obj;

        // The crosshair sits in a panel off the screen's middle; it is centred on the screen all
        // the same. Odd sizes show the whole-unit halves.
        auto& hud = e.create_object("hud");
        hud.add_component<eng::Canvas>();
        auto& panel = e.create_object("panel", &hud);
        auto& panel_rt = panel.add_component<eng::RectTransform>();
        panel_rt.anchor_min = panel_rt.anchor_max = {0, 0};
        panel_rt.offset = {50, 40};
        panel_rt.size = {200, 100};
        auto& cross = e.create_object("crosshair", &panel);
        cross.add_component<eng::RectTransform>().size = {33, 21};
        crosshair = &cross.add_component<eng::Image>();
        crosshair->sprite = "crosshair";
        aim->crosshair = crosshair;
    }

    // Call this after any change to the starting settings.
    void start() {
        robot->set_active(true);
        cam_obj->set_active(true);
        frames(2);
    }
    void aim_axis(float v) { e.input.set_axis("Aim", v); }
    // Holds the aim axis until aiming has taken over and the camera has settled on the shoulder.
    void aim_and_settle() {
        aim_axis(1);
        run(1);
    }
    // Holds the button down for exactly one frame. The release is only seen once the caller runs
    // another frame.
    void tap(const char* button) {
        e.input.press(button);
        frames(1);
        e.input.release(button);
    }
    bool overriding() const { return manager_->IsOverriding(aim); }
    // The camera's place relative to the robot, along the camera's own right.
    float camera_side() const { return eng::dot(cam_obj->position() - robot->position(), cam_obj->right()); }

    eng::Object* robot = nullptr;
    eng::Animator* anim = nullptr;
    eng::Rigidbody* body = nullptr;
    BasicBehaviour* manager_ = nullptr;
    MoveBehaviour* move = nullptr;
    AimBehaviourBasic* aim = nullptr;
    eng::Object* cam_obj = nullptr;
    ThirdPersonOrbitCamBasic* orbit = nullptr;
    eng::Image* crosshair = nullptr;
};

TEST_F(Aim, HoldingAimTakesOverMovesTheCameraOverTheShoulderAndShowsTheCrosshair) {
    start();
    EXPECT_FALSE(crosshair->enabled()) << "not drawn while the camera is behind the robot";
    EXPECT_EQ(manager_->behaviours.size(), 1) << "aiming overrides, it does not subscribe";

    aim_axis(1);
    frames(1);
    EXPECT_FALSE(aim->aim) << "aiming starts after a short delay";
    // Lands between two stages: the start delay is over and the aim flag is set, but the behaviour
    // has not yet taken control. A further 0.1 s passes the second stage.
    run(0.06);
    EXPECT_TRUE(aim->aim);
    EXPECT_FALSE(overriding());
    run(0.1);
    EXPECT_TRUE(anim->get_bool("Aim"));
    EXPECT_TRUE(overriding());
    EXPECT_FLOAT_EQ(anim->get_float("Speed"), 0);
    run(1);

    EXPECT_TRUE(orbit->isCustomOffset);
    EXPECT_EQ(orbit->targetPivotOffset, aim->aimPivotOffset);
    EXPECT_EQ(orbit->targetCamOffset, aim->aimCamOffset);
    EXPECT_NEAR(camera_side(), 0.5f, 0.02f) << "over the right shoulder";
    EXPECT_TRUE(crosshair->enabled());
    // The middle of this rectangle is at 624 + 16.5 = 640.5 and 349 + 10.5 = 359.5; the odd sizes
    // put it half a unit off.
    EXPECT_EQ(crosshair->get_component<eng::RectTransform>()->canvas_rect(), (eng::Rect{624, 349, 33, 21}));

    // Walking is out of control: the stick moves nothing.
    e.input.set_axis("Vertical", 1);
    run(0.5);
    EXPECT_LT(eng::distance(robot->position(), Vec3{0, 0, 0}), 0.05f);
    // Centres the stick before the release, so the robot does not walk off when control comes
    // back.
    e.input.set_axis("Vertical", 0);

    // Release: aiming ends at once, the camera is given back after 0.3 s, control after 0.35 s.
    aim_axis(0);
    frames(1);
    EXPECT_FALSE(aim->aim);
    // One frame plus 0.26 s is still short of the 0.3 s after which the camera is given back. The
    // next 0.04 s passes that point but not 0.35 s, so the camera is free while control is still
    // held.
    run(0.26);
    EXPECT_TRUE(orbit->isCustomOffset);
    run(0.04);
    EXPECT_FALSE(orbit->isCustomOffset);
    EXPECT_EQ(orbit->targetPivotOffset, orbit->pivotOffset);
    EXPECT_FLOAT_EQ(orbit->targetMaxVerticalAngle, orbit->maxVerticalAngle);
    EXPECT_TRUE(overriding());
    run(0.06);
    EXPECT_FALSE(overriding());
    EXPECT_FALSE(crosshair->enabled());
    EXPECT_FALSE(anim->get_bool("Aim"));

    e.input.set_axis("Vertical", 1);
    run(1);
    EXPECT_GT(robot->position().z, 1.0f) << "walking is back in control";
    EXPECT_EQ(errors(), 0);
}

TEST_F(Aim, TurnsTheRobotWithTheCameraAndForbidsSprinting) {
    start();
    aim_and_settle();
    ASSERT_TRUE(overriding());
    // The share worked out below assumes a full 90 degrees to turn, so the robot must still face
    // its starting way.
    ASSERT_NEAR(eng::angle_between(robot->rotation(), eng::Quat::identity()), 0, 0.01f);

    // One frame: the turn's share is the remaining angle x smoothing x frame time.
    orbit->angleH = 90;
    frames(1);
    eng::Quat target = eng::Quat::euler(0, 90, 0);
    // With a frame of 0.02 s, for example, the share is 90 * 0.15 * 0.02 = 0.27, which leaves 65.7
    // of the 90 degrees.
    EXPECT_NEAR(eng::angle_between(robot->rotation(), target), 90 * (1 - 90 * 0.15f * dt), 0.05f);
    EXPECT_LT(eng::distance(manager_->GetLastDirection(), Vec3::right()), 1e-4f);
    // The share shrinks with the angle: it closes in ever more slowly.
    run(3);
    // Because the speed falls with the square of the angle, 1/angle grows by about 0.15 per
    // second. After 3 s that is roughly 1 / (1/90 + 0.45), or 2.2 degrees, just inside the limit.
    EXPECT_LT(eng::angle_between(robot->rotation(), target), 2.5f);
    EXPECT_NEAR(camera_side(), 0.5f, 0.02f) << "the shoulder view turns with it";

    e.input.press("Sprint");
    run(0.2);
    // The button itself is still registered; it is the answer of IsSprinting and the camera's view
    // that aiming holds back.
    EXPECT_TRUE(manager_->sprint);
    EXPECT_FALSE(manager_->IsSprinting());
    EXPECT_NE(orbit->targetFOV, manager_->sprintFOV);
    EXPECT_EQ(errors(), 0);
}

TEST_F(Aim, ShoulderButtonSwitchesSidesAndAimingAgainStartsOnTheRight) {
    // A sideways part in the camera offset makes its change of sign visible next to that of the
    // pivot.
    aim->aimCamOffset = {0.2f, 0.4f, -0.7f};
    start();
    tap("Aim Shoulder");
    EXPECT_FLOAT_EQ(aim->aimPivotOffset.x, 0.5f) << "no switch while not aiming";

    aim_and_settle();
    tap("Aim Shoulder");
    EXPECT_FLOAT_EQ(aim->aimPivotOffset.x, -0.5f);
    EXPECT_FLOAT_EQ(aim->aimCamOffset.x, -0.2f);
    run(1);
    EXPECT_FLOAT_EQ(orbit->targetPivotOffset.x, -0.5f);
    // Pivot and camera offset add up here: -0.5 - 0.2 = -0.7.
    EXPECT_LT(camera_side(), -0.6f) << "over the left shoulder";
    EXPECT_TRUE(crosshair->enabled()) << "the crosshair follows the switched pivot";

    aim_axis(0);
    // Longer than the 0.35 s release, so the next aim is a new one and not a continuation.
    run(1);
    aim_and_settle();
    EXPECT_FLOAT_EQ(aim->aimPivotOffset.x, 0.5f);
    EXPECT_FLOAT_EQ(aim->aimCamOffset.x, 0.2f);
    EXPECT_GT(camera_side(), 0.6f);
    EXPECT_EQ(errors(), 0);
}

TEST_F(Aim, ShortTapRunsTheAimOnSequenceToItsEndAndThenLetsGo) {
    start();
    aim_axis(1);
    frames(1);
    aim_axis(0);
    bool took_over = false;
    for (int i = 0; i < 50; ++i) {
        frames(1);
        // Control is held only for a while in the middle of the sequence, so it is sampled on
        // every frame; a check after the loop alone would miss it.
        took_over = took_over || overriding();
    }
    EXPECT_TRUE(took_over);
    EXPECT_FALSE(aim->aim);
    EXPECT_FALSE(overriding());
    EXPECT_FALSE(orbit->isCustomOffset);
    EXPECT_EQ(errors(), 0);
}

TEST_F(Aim, AimingAgainWhileLettingGoKeepsControl) {
    dt = 0.01f;  // fine frames: the new aim starts before the first one has taken over
    start();
    aim_axis(1);
    // Stops on the first frame that aims. The limit of 20 frames turns an aim that never starts
    // into a failed assertion, not an endless loop.
    for (int i = 0; i < 20 && !aim->aim; ++i) frames(1);
    ASSERT_TRUE(aim->aim);
    ASSERT_FALSE(overriding());
    aim_axis(0);
    frames(1);
    aim_axis(1);
    // Outlasts the 0.35 s of the first release, so a late end left over from it would show up in
    // the checks below.
    run(1);
    EXPECT_TRUE(aim->aim);
    EXPECT_TRUE(overriding()) << "the earlier let-go must not take the new aim's control";
    EXPECT_TRUE(orbit->isCustomOffset);
    EXPECT_EQ(errors(), 0);
}

TEST_F(Aim, SwitchingTheRobotOffWhileLettingGoGivesControlBack) {
    start();
    aim_and_settle();
    aim_axis(0);
    run(0.1);
    ASSERT_TRUE(overriding());
    robot->set_active(false);  // e.g. the robot gets into the vehicle
    frames(1);
    robot->set_active(true);
    // Only 0.1 s of the release and two frames have gone by, well under 0.35 s, so control comes
    // back through the switching off and not because the delay ran out.
    frames(1);
    EXPECT_FALSE(overriding());
    EXPECT_FALSE(aim->aim);
    EXPECT_FALSE(orbit->isCustomOffset);
    EXPECT_FALSE(crosshair->enabled());

    e.input.set_axis("Vertical", 1);
    run(1);
    EXPECT_GT(robot->position().z, 1.0f) << "walking is in control again";
    EXPECT_EQ(errors(), 0);
}

}  // namespace
