// The robot's walking, jumping and flying, its movement manager and its orbit camera, on a
// static ground box with real physics.
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "engine/animation.hpp"
#include "engine/camera.hpp"
#include "engine/physics.hpp"
#include "engine/interface.hpp"
#include "engine/registry.hpp"
#include "game/control/BasicBehaviour.hpp"
#include "game/control/FlyBehaviour.hpp"
#include "game/control/MoveBehaviour.hpp"
#include "game/control/ThirdPersonOrbitCamBasic.hpp"
#include "game/control/robot_root_motion.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/level/Game_Manager_.hpp"
#include "game/level/level_story_handler.hpp"
#include "packages/input_devices.hpp"
#include "packages/touch_controls.hpp"
#include "support/engine_fixture.hpp"

namespace {

using eng::Vec3;
using game::BasicBehaviour;
using game::FlyBehaviour;
using game::MoveBehaviour;
using game::ThirdPersonOrbitCamBasic;

// Takes over from the current behaviour the way aiming does; it forbids sprinting.
class Overrider : public game::GenericBehaviour {
public:
    // Counts the physics steps handed to this behaviour, which shows whether the manager really
    // gives it control.
    int fixed_steps = 0;
    void when_created() override {
        // The base runs first, so that nothing it does can overwrite canSprint afterwards.
        GenericBehaviour::when_created();
        canSprint = false;
    }
    void LocalFixedUpdate() override { ++fixed_steps; }
};

// Each scene's constructor calls this, but the registry outlives a single test, so the static flag
// lets the registration happen once per process.
void register_test_classes() {
    static bool done = false;
    if (done) return;
    done = true;
    eng::register_class<Overrider, game::GenericBehaviour>("RobotTestOverrider");
}

// Drops the height, so that falling or rising does not count as walking.
Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

class RobotScene : public test::EngineTest {
protected:
    RobotScene() {
        register_test_classes();
        auto& ground = e.create_object("ground");
        // The box is 1 high and centred at -0.5, which puts its top at y = 0. A robot standing on
        // it therefore has a height of about 0.
        ground.set_position({0, -0.5f, 0});
        ground.add_component<eng::BoxCollider>().size = {200, 1, 200};

        // The level manager only lends its flags and the check-up point here.
        auto& manager = e.create_object("level manager");
        manager.set_active(false);
        gm = &manager.add_component<game::Game_Manager_>();
        game::Game_Manager_::instance = gm;
        eng::Object* level = &e.create_object("level 1");
        level->set_active(false);  // only its check-up point is read
        story = &level->add_component<game::level_story_handler>();
        patient_pos = &e.create_object("patient pos", level);
        patient_pos->set_position({5, 0, 5});
        story->patient_pos = patient_pos;
        gm->levels_.push_back(level);
        game::level_manager::current_level = 0;

        robot = &e.create_object("robot");
        // Kept asleep until start(), so that all components are present and wired before the first
        // one wakes. Tests may change settings up to that call.
        robot->set_active(false);
        robot->tag = "Player";
        anim = &robot->add_component<eng::Animator>();
        body = &robot->add_component<eng::Rigidbody>();
        body->mass = 80;
        // Keeps contacts and pushes from tipping the capsule over.
        body->freeze_rotation = true;
        capsule = &robot->add_component<eng::CapsuleCollider>();
        capsule->radius = 0.4f;
        capsule->height = 1.9f;
        // Half of the 1.9 height, so the capsule's bottom lies at the robot's origin and
        // position().y reads as the height of its feet.
        capsule->center = {0, 0.95f, 0};
        manager_ = &robot->add_component<BasicBehaviour>();
        move = &robot->add_component<MoveBehaviour>();
        fly = &robot->add_component<FlyBehaviour>();
        robot->add_component<game::robot_root_motion>();

        cam_obj = &e.create_object("main camera");
        cam_obj->set_active(false);
        cam_obj->tag = "MainCamera";
        camera = &cam_obj->add_component<eng::Camera>();
        orbit = &cam_obj->add_component<ThirdPersonOrbitCamBasic>();
        orbit->player = robot;
        manager_->playerCamera = cam_obj;
    }

    void start() {
        // Loops may call this again. The objects are then already active, so only the two settling
        // frames matter.
        robot->set_active(true);
        cam_obj->set_active(true);
        frames(2);
    }

    // The value stays until it is set again, so a test has to return the axis to 0 to let go of
    // the stick.
    void axis(const std::string& name, float v) { e.input.set_axis(name, v); }
    // Down for one frame, then released.
    void tap(const std::string& button) {
        // No frame runs after the release, so the game first sees the button up in whichever frame
        // the test runs next.
        e.input.press(button);
        frames(1);
        e.input.release(button);
    }
    // Runs until the robot stands on the ground again (or `seconds` pass), and lets the
    // landing's dip into the ground settle.
    void until_landed(double seconds) {
        for (long i = 0; i < std::lround(seconds / dt); ++i) {
            frames(1);
            // All three conditions are needed: the vertical speed is also near zero at the top of
            // a jump, and the robot is still grounded just as it takes off. Running out of time is
            // not reported here, so callers check the height themselves.
            if (!move->jump && manager_->IsGrounded() && std::fabs(body->velocity().y) < 0.05f) break;
        }
        frames(10);
    }
    Vec3 horizontal_velocity() const { return flat(body->velocity()); }

    // The engine owns everything these point to; the scene only borrows it.
    game::Game_Manager_* gm = nullptr;
    game::level_story_handler* story = nullptr;
    eng::Object* patient_pos = nullptr;
    eng::Object* robot = nullptr;
    eng::Animator* anim = nullptr;
    eng::Rigidbody* body = nullptr;
    eng::CapsuleCollider* capsule = nullptr;
    BasicBehaviour* manager_ = nullptr;
    MoveBehaviour* move = nullptr;
    FlyBehaviour* fly = nullptr;
    eng::Object* cam_obj = nullptr;
    eng::Camera* camera = nullptr;
    ThirdPersonOrbitCamBasic* orbit = nullptr;
};

// ---- on-screen controls ----

TEST_F(RobotScene, KeyboardAndPadStopWithTheOnScreenControls) {
    // The check-up switches the robot's canvas off: keys and pad, still held, no longer move it.
    auto& canvas = e.create_object("robot_canvas");
    canvas.add_component<eng::Canvas>();
    e.create_object("joystick", &canvas).add_component<pkg::TouchJoystick>();
    e.create_object("jump_btn", &canvas).add_component<pkg::TouchButton>();
    pkg::KeyboardMouseMapper keys;
    pkg::GamepadMapper pad_mapper;
    pkg::KeyboardMouseState kb;
    pkg::GamepadState pad;
    pad.connected = true;
    // run() would not feed the mappers, so this loop writes both devices into the input before
    // each frame. Both are captured by reference, so a change made by hold() is picked up on the
    // next pass.
    auto play = [&](double seconds) {
        for (long i = 0; i < std::lround(seconds / dt); ++i) {
            keys.update(kb, dt, e.input);
            pad_mapper.update(pad, dt, e.input);
            frames(1);
        }
    };
    start();
    struct Device {
        const char* name;
        std::function<void(bool)> hold;
    };
    // The casts give both arms of the conditional the same type, void, since insert and clear
    // return different things. Pushing the pad's stick forward is negative, hence -1.
    for (const Device& d : {Device{"keyboard", [&](bool on) { on ? (void)kb.held.insert("w") : (void)kb.held.clear(); }},
                            Device{"gamepad", [&](bool on) { pad.left_y = on ? -1.0f : 0.0f; }}}) {
        SCOPED_TRACE(d.name);
        canvas.set_active(true);
        d.hold(true);
        play(1);
        EXPECT_GT(horizontal_velocity().length(), 1.0f) << "walks while its controls are on";
        // The input is still held here, so the robot may only stop because the controls are gone.
        canvas.set_active(false);
        play(1);
        EXPECT_LT(horizontal_velocity().length(), 0.2f) << "held input stops with the controls";
        // Measured after a second of slowing down, so the run-out does not count as movement.
        Vec3 at = robot->position();
        play(1);
        EXPECT_LT(flat(robot->position() - at).length(), 0.1f);
        // Both mappers run in every pass, so a key left held would go on driving the robot in the
        // gamepad's case.
        d.hold(false);
        play(0.5);
    }
    EXPECT_EQ(errors(), 0);
}

// ---- walking ----

TEST_F(RobotScene, WalkingStartsAsTheDefaultAndFlightOnlySubscribes) {
    start();
    EXPECT_EQ(manager_->currentBehaviour, move->behaviourCode);
    EXPECT_EQ(manager_->defaultBehaviour, move->behaviourCode);
    ASSERT_EQ(manager_->behaviours.size(), 2);
    EXPECT_NE(move->behaviourCode, fly->behaviourCode);
    // A lock value of 0 means that nobody holds the lock, so a behaviour with code 0 could not be
    // told from a free one.
    EXPECT_GT(move->behaviourCode, 0);
    EXPECT_TRUE(manager_->IsGrounded());
    EXPECT_TRUE(anim->get_bool("Grounded"));
    EXPECT_EQ(errors(), 0);
}

TEST_F(RobotScene, WalkingGoesWhereTheCameraLooks) {
    struct Case {
        float yaw, h, v;
        Vec3 expected;
    };
    // The stick is read relative to the camera. At yaw 180 its right is -x, so h = -1 gives +x; at
    // yaw 90 forward is +x and right is -z.
    for (Case c : {Case{0, 0, 1, {0, 0, 1}}, Case{90, 0, 1, {1, 0, 0}}, Case{0, 1, 0, {1, 0, 0}},
                   Case{90, 1, 0, {0, 0, -1}}, Case{180, -1, 0, {1, 0, 0}}}) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " h " << c.h << " v " << c.v);
        robot->set_position({0, 0, 0});
        robot->set_rotation(eng::Quat::identity());
        start();
        // Set after start(), because the camera takes its angle from the robot's heading when it
        // wakes.
        orbit->angleH = c.yaw;
        axis("Horizontal", c.h);
        axis("Vertical", c.v);
        run(2);
        Vec3 heading = flat(robot->forward()).normalized();
        // A dot product above 0.99 allows about 8 degrees of error. Facing, velocity and distance
        // covered are checked separately, since a robot could turn without moving or slide without
        // turning.
        EXPECT_GT(eng::dot(heading, c.expected), 0.99f);
        EXPECT_GT(eng::dot(horizontal_velocity().normalized(), c.expected), 0.99f);
        EXPECT_GT(eng::dot(flat(robot->position()), c.expected), 3.0f) << "it moved that way";
        EXPECT_NEAR(robot->position().y, 0, 0.05f);
        axis("Horizontal", 0);
        axis("Vertical", 0);
        run(1);
        EXPECT_LT(horizontal_velocity().length(), 0.2f) << "it stops with the stick";
    }
    EXPECT_EQ(errors(), 0);
}

TEST_F(RobotScene, DiagonalInputRunsAtRunSpeedAndScrollingOnlyBetweenWalkAndRun) {
    start();
    axis("Horizontal", 1);
    axis("Vertical", 1);
    run(1);
    // The raw stick length is about 1.41; without the clamp, diagonal running would be faster than
    // straight running.
    EXPECT_FLOAT_EQ(move->speed, 1.0f) << "(1, 1) is clamped to length 1";
    // A scroll this large would overshoot the range, so it lands exactly on the walking end, and
    // +5 on the running end. With the stick length at 1, the speed equals speedSeeker.
    axis("Mouse ScrollWheel", -5);
    frames(1);
    EXPECT_FLOAT_EQ(move->speedSeeker, move->walkSpeed);
    EXPECT_FLOAT_EQ(move->speed, move->walkSpeed);
    axis("Mouse ScrollWheel", 5);
    frames(1);
    EXPECT_FLOAT_EQ(move->speedSeeker, move->runSpeed);
}

TEST_F(RobotScene, SprintRunsFasterAndWidensTheViewUntilReleased) {
    start();
    axis("Vertical", 1);
    run(2);
    // The sprint is compared with this measured pace, so the test does not depend on the absolute
    // speed that the animation and physics give.
    float run_pace = horizontal_velocity().length();
    EXPECT_GT(run_pace, 2.5f);

    e.input.press("Sprint");
    run(1.5);
    EXPECT_TRUE(manager_->IsSprinting());
    EXPECT_FLOAT_EQ(move->speed, move->sprintSpeed);
    EXPECT_GT(horizontal_velocity().length(), 1.7f * run_pace);
    EXPECT_FLOAT_EQ(orbit->targetFOV, manager_->sprintFOV);
    // The view widens over time, so this only asks that it is well on its way from about 60
    // degrees.
    EXPECT_GT(camera->field_of_view, 70.0f);

    e.input.release("Sprint");
    frames(1);
    EXPECT_FLOAT_EQ(orbit->targetFOV, orbit->defaultFOV);
    EXPECT_FALSE(manager_->changedFOV);
    // changedFOV is already false, so nothing may touch this value. A manager that restored the
    // default in every frame would overwrite the 45.
    orbit->targetFOV = 45;  // someone else's view: releasing restores the default only once
    frames(3);
    EXPECT_FLOAT_EQ(orbit->targetFOV, 45.0f);
    run(1);
    EXPECT_LT(horizontal_velocity().length(), 1.2f * run_pace);
}

// ---- jumping ----

TEST_F(RobotScene, RunningJumpTakesOffHoldsTheLockAndLands) {
    start();
    axis("Vertical", 1);
    run(1);
    tap("Jump");
    EXPECT_TRUE(move->jump);
    float top = 0;
    bool locked_in_air = false;
    // Half a second of flight, sampled per frame to catch the peak. The lock is only looked at off
    // the ground, because the jump begins while the robot is still grounded.
    for (int i = 0; i < 25; ++i) {
        frames(1);
        top = std::max(top, robot->position().y);
        if (!manager_->IsGrounded()) locked_in_air |= manager_->behaviourLocked == move->behaviourCode;
    }
    EXPECT_GT(top, 1.0f);
    EXPECT_TRUE(locked_in_air);
    EXPECT_TRUE(anim->get_bool("Jump"));

    until_landed(3);
    EXPECT_FALSE(move->jump);
    EXPECT_FALSE(anim->get_bool("Jump"));
    EXPECT_EQ(manager_->behaviourLocked, 0);
    // The jump must leave the capsule with its ordinary friction, or the robot would slide after
    // landing.
    EXPECT_FLOAT_EQ(capsule->material.dynamic_friction, 0.6f);
    EXPECT_FLOAT_EQ(capsule->material.static_friction, 0.6f);
    EXPECT_NEAR(robot->position().y, 0, 0.05f);
    EXPECT_EQ(errors(), 0);
}

TEST_F(RobotScene, StandingJumpPlaysWithoutAnImpulse) {
    start();
    run(1);
    // No stick input, so the animation plays but the body gets no upward push. The robot never
    // leaves the floor, and the jump still has to clear its flag and lock.
    tap("Jump");
    frames(1);
    EXPECT_TRUE(anim->get_bool("Jump"));
    EXPECT_LT(body->velocity().y, 0.1f);
    run(1);
    EXPECT_NEAR(robot->position().y, 0, 0.05f);
    EXPECT_FALSE(move->jump) << "the standing jump ends on the ground";
    EXPECT_EQ(manager_->behaviourLocked, 0);
}

TEST_F(RobotScene, NoTakeOffInTheAirAndTriggerVolumesAreNotGround) {
    auto& volume = e.create_object("marker volume");
    // Centred at 1 and 2 high, the volume reaches up to y = 2, just below the robot's feet at 2.1.
    // Counting it as ground would make the robot grounded in mid-air.
    volume.set_position({0, 1, 0});
    auto& box = volume.add_component<eng::BoxCollider>();
    box.size = {4, 2, 4};
    box.is_trigger = true;
    robot->set_position({0, 2.1f, 0});  // the ground test reaches into the volume's top
    start();
    EXPECT_FALSE(manager_->IsGrounded());
    EXPECT_FALSE(anim->get_bool("Grounded"));
    tap("Jump");
    EXPECT_TRUE(move->jump) << "the request waits";
    // Ten frames are 0.2 s, so under ordinary gravity the robot has fallen only a few tenths of a
    // metre and is still far above the real floor.
    for (int i = 0; i < 10; ++i) {
        frames(1);
        EXPECT_FALSE(anim->get_bool("Jump"));
        EXPECT_LE(body->velocity().y, 0.0f);
    }
}

TEST_F(RobotScene, WallContactDropsFrictionAndLeavingRestoresIt) {
    auto& wall = e.create_object("wall");
    // The wall is 1 deep, so its near face is at z = 1 and the capsule of radius 0.4 meets it at
    // about z = 0.6.
    wall.set_position({0, 1, 1.5f});
    wall.add_component<eng::BoxCollider>().size = {10, 2, 1};
    start();
    axis("Vertical", 1);
    run(1);
    EXPECT_TRUE(move->isColliding);
    EXPECT_FLOAT_EQ(capsule->material.static_friction, 0);
    EXPECT_FLOAT_EQ(capsule->material.dynamic_friction, 0);
    axis("Vertical", -1);
    run(1);
    EXPECT_LT(robot->position().z, -1.0f);
    // isColliding stays true on the floor alone, so it cannot decide the friction by itself; the
    // kind of contact has to.
    EXPECT_TRUE(move->isColliding) << "still on the floor";
    EXPECT_FLOAT_EQ(capsule->material.static_friction, 0.6f) << "the floor does not take friction away";
    EXPECT_FLOAT_EQ(capsule->material.dynamic_friction, 0.6f);
}

// ---- check-up ----

TEST_F(RobotScene, CheckUpKeepsTheHeadingWhileSpeedStillFollowsTheStick) {
    robot->set_rotation(eng::Quat::euler(0, 40, 0));
    start();
    gm->Rotate_ = true;
    eng::Quat held = robot->rotation();
    axis("Horizontal", 1);
    run(1);
    EXPECT_LT(eng::angle_between(robot->rotation(), held), 0.01f);
    // Only the turning is held back. The speed still follows the stick, so the two steps must stay
    // independent.
    EXPECT_GT(anim->get_float("Speed"), 0.5f);
    EXPECT_EQ(errors(), 0);

    gm->Rotate_ = false;
    run(1);
    // The camera woke at the robot's 40 degrees, so a stick to the right steers towards 130, a
    // turn of up to 90. Asking for 30 leaves room for gradual turning.
    EXPECT_GT(eng::angle_between(robot->rotation(), held), 30.0f) << "steering turns it again";
}

TEST_F(RobotScene, CheckUpWithoutAPatientPointStopsTheStepAtTheTurn) {
    start();
    story->patient_pos = nullptr;
    gm->Rotate_ = true;
    axis("Vertical", 1);
    frames(3);
    // Each of the three steps stops with an error of its own, and a failed step must not keep the
    // next from trying.
    EXPECT_GE(errors(), 3);
    EXPECT_FLOAT_EQ(anim->get_float("Speed"), 0) << "the speed step comes after the turn";
}

// ---- flight ----

TEST_F(RobotScene, FlightLiftsTowardsTheCameraAndLandsBack) {
    start();
    tap("Fly");
    EXPECT_TRUE(fly->fly);
    EXPECT_FALSE(body->use_gravity);
    EXPECT_EQ(manager_->currentBehaviour, fly->behaviourCode);
    EXPECT_TRUE(anim->get_bool("Fly"));

    run(1);
    EXPECT_NEAR(robot->position().y, 0, 0.05f) << "no input: it hovers";
    EXPECT_FLOAT_EQ(orbit->targetMaxVerticalAngle, fly->flyMaxVerticalAngle);

    // The axis is held for 0.4 s, long enough to reach the limit, and then released so that the
    // angle stays put. Flight allows 60 degrees here, while walking stops at 30.
    axis("Mouse Y", 1);  // look up to the flight limit
    run(0.4);
    axis("Mouse Y", 0);
    EXPECT_FLOAT_EQ(orbit->angleV, 60);
    axis("Vertical", 1);
    run(1);
    // At 60 degrees the robot climbs about 1.7 times as far as it moves forward, hence the larger
    // bound for the height.
    EXPECT_GT(robot->position().y, 4.0f);
    EXPECT_GT(robot->position().z, 2.0f);
    // Direction 2 lays the capsule along z and 1 stands it along y, so the shape has to follow the
    // stick while flying.
    EXPECT_EQ(capsule->direction, 2) << "lying in flight";
    axis("Vertical", 0);
    frames(2);  // the manager reads the stick every frame, after the physics step
    EXPECT_EQ(capsule->direction, 1);

    tap("Fly");
    EXPECT_FALSE(fly->fly);
    EXPECT_TRUE(body->use_gravity);
    EXPECT_EQ(manager_->currentBehaviour, move->behaviourCode);
    EXPECT_FLOAT_EQ(orbit->targetMaxVerticalAngle, orbit->maxVerticalAngle) << "the walking limit again";
    until_landed(4);
    EXPECT_NEAR(robot->position().y, 0, 0.05f);
    EXPECT_TRUE(anim->get_bool("Grounded"));
    EXPECT_FALSE(anim->get_bool("Fly"));
    frames(1);
    // Lowering the limit alone is not enough; an angle left at 60 must also be brought back into
    // the walking range.
    EXPECT_LE(orbit->angleV, 30.0f);
    EXPECT_EQ(errors(), 0);
}

TEST_F(RobotScene, FlightIsHeldDownWhileStandingAndHandsBackWhenClearedFromOutside) {
    start();
    tap("Fly");
    axis("Mouse Y", 1);
    frames(10);
    axis("Mouse Y", 0);
    axis("Vertical", 1);
    run(0.5);
    // The robot must be clearly in the air, or the landing further down would prove nothing.
    ASSERT_GT(robot->position().y, 2.0f);
    gm->stand_up = true;
    frames(1);
    // Standing changes only what the animator shows. The flight flag survives, which is why it has
    // to be cleared separately below.
    EXPECT_TRUE(fly->fly);
    EXPECT_FALSE(anim->get_bool("Fly"));
    EXPECT_TRUE(anim->get_bool("Grounded"));

    // A pickup point lands the robot through the registry, as the route code does.
    struct Writer final : eng::LoadContext {
        // A plain bool refers to no object or material, so both lookups may return null. A value
        // that cannot be read throws and fails the test.
        eng::Object* resolve(eng::Object&, std::string_view) override { return nullptr; }
        eng::Material* material(std::string_view) override { return nullptr; }
        [[noreturn]] void fail(std::string reason) override { throw std::runtime_error(reason); }
    } w;
    eng::Component* c = robot->get_component("FlyBehaviour");
    ASSERT_EQ(c, fly);
    c->info().field("fly")->set(*c, eng::json(false), w);
    // Gravity is restored by hand next to the flag, because the manager is only expected to notice
    // the cleared flag and hand control back to walking.
    body->use_gravity = true;
    frames(1);
    EXPECT_EQ(manager_->currentBehaviour, move->behaviourCode) << "walking takes over";
    until_landed(4);  // with the stick still held: no flight push any more
    EXPECT_NEAR(robot->position().y, 0, 0.05f);
    EXPECT_EQ(errors(), 0);
}

TEST_F(RobotScene, FlyingAtThePatientKeepsItsPlaceAndLogsTheLevel) {
    game::level_manager::current_level = 0;
    start();
    tap("Fly");
    gm->Rotate_ = true;
    Vec3 at = robot->position();
    eng::Quat held = robot->rotation();
    axis("Vertical", 1);
    // Cleared right before the run, so that only this second is counted: 50 physics steps of 0.02
    // s, each logging the level index 0.
    e.log.clear();
    run(1);
    EXPECT_LT(eng::distance(robot->position(), at), 0.01f);
    EXPECT_LT(eng::angle_between(robot->rotation(), held), 0.01f);
    EXPECT_EQ(e.log.count("0"), 50) << "once per physics step";
}

TEST_F(RobotScene, FlyDuringAJumpReleasesOnlyWalkingsLock) {
    start();
    axis("Vertical", 1);
    run(1);
    tap("Jump");
    frames(3);
    // Walking must really hold the lock at this point, or its release by the flight toggle would
    // not be tested.
    ASSERT_EQ(manager_->behaviourLocked, move->behaviourCode);
    tap("Fly");
    EXPECT_TRUE(fly->fly);
    EXPECT_EQ(manager_->behaviourLocked, 0);
    tap("Fly");
    EXPECT_FALSE(fly->fly);

    // The lock is free again by now, so it can be taken under a code that is not walking's. Flight
    // may release walking's lock but has to respect this one.
    manager_->LockTempBehaviour(12345);
    tap("Fly");
    EXPECT_FALSE(fly->fly) << "another behaviour's lock blocks the toggle";
    EXPECT_TRUE(body->use_gravity);
}

// ---- manager ----

TEST_F(RobotScene, OverridingTakesTheStepsAndForbidsSprinting) {
    auto& over = robot->add_component<Overrider>();
    start();
    tap("Fly");
    // Sets the lying shape by hand, so that the upright one seen below can only come from flight's
    // reaction to being overridden.
    capsule->direction = 2;
    ASSERT_TRUE(manager_->OverrideWithBehaviour(over));
    EXPECT_FALSE(manager_->OverrideWithBehaviour(over));
    EXPECT_EQ(capsule->direction, 1) << "flight heard it was overridden";
    EXPECT_TRUE(manager_->IsOverriding());
    EXPECT_TRUE(manager_->IsOverriding(&over));
    EXPECT_FALSE(manager_->IsOverriding(fly));

    e.input.press("Sprint");
    run(0.2);
    // No frame runs between the takeover and this run, so 0.2 s at 0.02 s per step gives exactly
    // 10.
    EXPECT_EQ(over.fixed_steps, 10);
    // sprint only mirrors the button, while IsSprinting() also asks whether the behaviour in
    // control allows it.
    EXPECT_TRUE(manager_->sprint);
    EXPECT_FALSE(manager_->IsSprinting());
    tap("Fly");
    EXPECT_TRUE(fly->fly) << "no toggle while overridden";

    EXPECT_TRUE(manager_->RevokeOverridingBehaviour(over));
    EXPECT_FALSE(manager_->RevokeOverridingBehaviour(over));
    EXPECT_FALSE(manager_->IsOverriding());
    // The button has been held all along, so ending the override is enough to make the sprint
    // count again.
    EXPECT_TRUE(manager_->IsSprinting()) << "the subscribed behaviours allow it";
}

TEST_F(RobotScene, WithoutBehavioursEveryStepTurnsGravityOnAndTheRobotUpright) {
    // Disabled before start(), so neither behaviour is awake to subscribe and the manager has to
    // act on its own.
    move->set_enabled(false);
    fly->set_enabled(false);
    start();
    body->use_gravity = false;
    // The robot faces +z and has to turn to +x. It does so gradually, hence the two seconds.
    manager_->lastDirection = {1, 0, 0};
    run(2);
    EXPECT_TRUE(body->use_gravity);
    EXPECT_GT(eng::dot(robot->forward(), Vec3{1, 0, 0}), 0.99f);

    eng::Quat held = robot->rotation();
    // With its height removed this direction has no length left, so the manager must clear it
    // instead of turning the robot towards nothing.
    manager_->lastDirection = {0, 2, 0};
    frames(5);
    EXPECT_EQ(manager_->lastDirection, Vec3{});
    EXPECT_LT(eng::angle_between(robot->rotation(), held), 0.01f) << "a vertical direction has no heading";

    // No frame runs in this part. 7 becomes current as the default, 8 replaces it, and 9 finds a
    // current behaviour other than the default and only subscribes. Removing 9 changes nothing,
    // while removing the current 8 falls back to 7.
    manager_->RegisterDefaultBehaviour(7);
    manager_->RegisterBehaviour(8);
    manager_->RegisterBehaviour(9);
    EXPECT_EQ(manager_->currentBehaviour, 8) << "only the default gives way";
    manager_->UnregisterBehaviour(9);
    EXPECT_EQ(manager_->currentBehaviour, 8);
    manager_->UnregisterBehaviour(8);
    EXPECT_EQ(manager_->currentBehaviour, 7);
}

// ---- orbit camera ----

TEST_F(RobotScene, OrbitCameraFollowsBehindThePivot) {
    robot->set_rotation(eng::Quat::euler(0, 90, 0));
    start();
    EXPECT_FLOAT_EQ(orbit->angleH, 90);
    axis("Vertical", 1);
    run(2);
    axis("Vertical", 0);
    run(1);
    // The robot faces +x, so a camera 3 behind its pivot sits at -3 on x. The second without input
    // before this lets the smoothed camera catch up.
    Vec3 expected = robot->position() + orbit->pivotOffset + Vec3{-3, 0, 0};
    EXPECT_LT(eng::distance(cam_obj->position(), expected), 0.05f);
    EXPECT_GT(eng::dot(cam_obj->forward(), Vec3{1, 0, 0}), 0.99f);
    EXPECT_NEAR(camera->field_of_view, 60, 0.5f);
}

TEST_F(RobotScene, LookAxesTurnTheCameraClampedPerFrameAndWithinItsLimits) {
    start();
    float h0 = orbit->angleH;
    axis("Mouse X", 5);  // touch input beyond 1 counts as 1
    frames(1);
    // One frame at full input turns the camera by 6 degrees; taking the 5 as it stands would give
    // 30.
    EXPECT_FLOAT_EQ(orbit->angleH, h0 + 6);
    axis("Mouse X", 0);
    axis("Analog X", -1);
    frames(1);
    // The analog axis is scaled by time, the mouse axis is not: 60 * 6 * 0.02 = 7.2 degrees, which
    // ends at h0 - 1.2.
    EXPECT_NEAR(orbit->angleH, h0 + 6 - 60 * 6 * dt, 1e-4);
    axis("Analog X", 0);

    axis("Mouse Y", 1);
    run(1);
    EXPECT_FLOAT_EQ(orbit->angleV, 30);
    axis("Mouse Y", -1);
    run(1);
    EXPECT_FLOAT_EQ(orbit->angleV, -60);
    axis("Mouse Y", 0);
    frames(1);
    // At -60 degrees the forward vector's y is about -0.87. The camera is then about 2.6 above its
    // pivot, and pivotOffset adds the rest of the height checked below.
    EXPECT_LT(cam_obj->forward().y, -0.8f) << "the lowest angle looks down from above";
    EXPECT_GT(cam_obj->position().y, robot->position().y + 3.5f);
}

TEST_F(RobotScene, OrbitCameraPullsInFromAWallBehindTheRobot) {
    struct Case {
        const char* what;
        float pivot_height;
        float wall_bottom, wall_face_z;  // the wall stands behind the robot from there, 3 m high
        float min_distance, max_distance;  // of the camera from its pivot
    };
    // Unhindered, the camera would be 3 behind the pivot and so behind the wall face in both rows.
    // In the second the wall begins at 2.0, just above the 1.9 high capsule, and its face at -0.3
    // leaves no room, so the camera ends up on the pivot itself.
    for (Case c : {Case{"a step in", 1.7f, 0, -1.6f, 0.9f, 1.45f},
                   Case{"no step clear: on the pivot", 2.5f, 2.0f, -0.3f, 0, 0.05f}}) {
        SCOPED_TRACE(c.what);
        auto& wall = e.create_object("wall");
        // Turns the bottom edge and the near face into the centre of a box 3 high and 1 deep: a
        // face at -1.6 gives a centre at z = -2.1.
        wall.set_position({0, c.wall_bottom + 1.5f, c.wall_face_z - 0.5f});
        wall.add_component<eng::BoxCollider>().size = {10, 3, 1};
        orbit->pivotOffset = {0, c.pivot_height, 0};
        orbit->ResetTargetOffsets();
        start();
        run(1.5);
        Vec3 pivot = robot->position() + orbit->pivotOffset;
        float d = eng::distance(cam_obj->position(), pivot);
        EXPECT_GE(d, c.min_distance);
        EXPECT_LE(d, c.max_distance);
        EXPECT_GT(cam_obj->position().z, c.wall_face_z) << "in front of the wall";
        // Shows that the camera eases back to its full distance, and also clears the scene for the
        // next row.
        wall.destroy();
        run(1.5);
        EXPECT_NEAR(eng::distance(cam_obj->position(), robot->position() + orbit->pivotOffset), 3, 0.05f)
            << "back out once clear";
    }
    EXPECT_EQ(errors(), 0);
}

TEST_F(RobotScene, OrbitCameraWarnsAboutAVerticalCameraOffset) {
    // Has to be set before start(), because the camera checks the offset as it starts up.
    orbit->camOffset = {0, 0.5f, -3};
    start();
    EXPECT_TRUE(logged("Vertical Cam Offset (Y) will be ignored during collisions!\n"
                       "It is recommended to set all vertical offset in Pivot Offset."));
}

}  // namespace
