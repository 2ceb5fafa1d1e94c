// The walking character's input component: stick, keys and look axes into the motor, and the
// run button's fast run with the gameplay camera's view easing, on a static ground box.
#include <cmath>
#include <vector>

#include "engine/animation.hpp"
#include "engine/camera.hpp"
#include "engine/physics.hpp"
#include "game/control/vThirdPersonInput.hpp"
#include "game/level/Game_Manager_.hpp"
#include "packages/character.hpp"
#include "support/engine_fixture.hpp"

namespace {

using eng::Vec3;
using game::vThirdPersonInput;

// Feeds stick, key and look input to the walking character and checks what reaches the motor, the
// follow camera and the gameplay camera's view. The fixture leaves the walker switched off;
// start() switches it on and lets it settle for half a second, during which the input component
// finds its motor and camera. Tests that alter the camera tag or the level manager do so before
// start() for that reason. Two cameras are involved: the tagged one steers the walking direction,
// while the fast run eases the field of view of the one lent by the level manager. Speeds are
// compared on the ground plane, with the vertical part dropped.
Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

class FastRun : public test::EngineTest {
protected:
    FastRun() {
        auto& ground = e.create_object("ground");
        ground.set_position({0, -0.5f, 0});
        ground.add_component<eng::BoxCollider>().size = {400, 1, 400};

        // The level manager only lends its gameplay camera here.
        auto& manager = e.create_object("level manager");
        manager.set_active(false);
        gm = &manager.add_component<game::Game_Manager_>();
        game::Game_Manager_::instance = gm;
        gameplay_cam = &e.create_object("gameplay camera").add_component<eng::Camera>();
        // The resting view that the easing leaves from and returns to; the expected sequences
        // below count from this 70.
        gameplay_cam->field_of_view = 70;
        gm->main_cam = gameplay_cam;

        walker = &e.create_object("walker");
        // Off until start(), which also lets a test call the component before its first frame.
        walker->set_active(false);
        walker->tag = "Player";
        auto& cap = walker->add_component<eng::CapsuleCollider>();
        cap.center = {0, 0.9f, 0};
        cap.radius = 0.35f;
        cap.height = 1.8f;
        body = &walker->add_component<eng::Rigidbody>();
        body->mass = 70;
        walker->add_component<eng::Animator>();
        motor = &walker->add_component<pkg::CharacterMotor>();
        input = &walker->add_component<vThirdPersonInput>();

        cam_obj = &e.create_object("follow camera");
        cam_obj->tag = "MainCamera";
        cam_obj->add_component<eng::Camera>();
        follow = &cam_obj->add_component<pkg::FollowCamera>();
    }

    void start() {
        walker->set_active(true);
        run(0.5);  // first frame, then settle on the ground
    }
    void axis(const char* name, float v) { e.input.set_axis(name, v); }
    // Runs a frame with the key down and another with it up, so two taps in a row count as two
    // separate presses.
    void tap_key(const char* key) {
        e.input.press_key(key);
        frames(1);
        e.input.release_key(key);
        frames(1);
    }
    // The gameplay camera's field of view after each of `n` frames.
    std::vector<float> fov_frames(int n) {
        std::vector<float> out;
        for (int i = 0; i < n; ++i) {
            frames(1);
            out.push_back(gameplay_cam->field_of_view);
        }
        return out;
    }
    Vec3 ground_velocity() const { return flat(body->velocity()); }

    game::Game_Manager_* gm = nullptr;
    eng::Camera* gameplay_cam = nullptr;
    eng::Object* walker = nullptr;
    eng::Rigidbody* body = nullptr;
    pkg::CharacterMotor* motor = nullptr;
    vThirdPersonInput* input = nullptr;
    eng::Object* cam_obj = nullptr;
    pkg::FollowCamera* follow = nullptr;
};

TEST_F(FastRun, FirstFrameFindsTheMotorAndCameraAndTheStickWalks) {
    start();
    EXPECT_EQ(input->cc.get(), motor);
    EXPECT_EQ(input->tpCamera.get(), follow);
    EXPECT_EQ(input->cameraMain.get(), cam_obj->get_component<eng::Camera>());
    EXPECT_EQ(follow->target.get(), walker);
    EXPECT_FALSE(input->awee);
    EXPECT_FLOAT_EQ(gameplay_cam->field_of_view, 70);

    axis("Horizontal", 1);
    run(1.5);
    EXPECT_FLOAT_EQ(motor->input_horizontal, 1);
    EXPECT_GT(walker->position().x, 3.0f) << "the stick moves it, relative to the camera";
    // Full stick without the sprint key gives the running pace, which sets this apart from the
    // fast run's sprint speed.
    EXPECT_NEAR(ground_velocity().length(), motor->run_speed, 0.2f);
    EXPECT_EQ(errors(), 0);
}

TEST_F(FastRun, RunButtonRunsStraightAheadAtSprintWidensTheViewAndStopsAgain) {
    start();
    axis("Horizontal", 0.6f);  // still held when the button goes down
    // Lets the motor take over the 0.6 first; without this frame the later check for 0 would pass
    // even if nothing had cleared it.
    frames(1);
    input->fast_run_on();
    EXPECT_TRUE(logged("run"));
    EXPECT_TRUE(input->awee);
    // No frame has run since the call, so these values must have been set by fast_run_on itself.
    EXPECT_FLOAT_EQ(motor->input_vertical, 1);
    EXPECT_FLOAT_EQ(motor->input_horizontal, 0) << "straight ahead, not bent by the last stick value";
    EXPECT_TRUE(motor->sprint_requested());

    // 70 to 90: six steps of 3, then the snap from 88.
    EXPECT_EQ(fov_frames(8), (std::vector<float>{73, 76, 79, 82, 85, 88, 90, 90}));

    // The stick is ignored: same way, same pace.
    axis("Horizontal", -1);
    axis("Vertical", -1);
    run(1.5);
    EXPECT_FLOAT_EQ(motor->input_vertical, 1);
    EXPECT_FLOAT_EQ(motor->input_horizontal, 0);
    EXPECT_TRUE(motor->is_sprinting());
    EXPECT_NEAR(ground_velocity().length(), motor->sprint_speed, 0.2f);
    // A dot product above 0.99 allows a deviation of about 8 degrees.
    EXPECT_GT(eng::dot(ground_velocity().normalized(), Vec3::forward()), 0.99f);
    EXPECT_GT(walker->position().z, 5.0f);

    // The look axes still turn the camera, and the run follows it.
    float yaw = follow->yaw();
    axis("Mouse X", 30);
    // The look axis is held for a single frame, so the yaw changes by exactly one step of 30 times
    // the camera's speed.
    frames(1);
    axis("Mouse X", 0);
    EXPECT_NEAR(follow->yaw(), yaw + 30 * follow->x_speed, 1e-3f);
    run(1.5);
    EXPECT_GT(eng::dot(ground_velocity().normalized(), Vec3::right()), 0.99f);

    input->fast_run_off();
    EXPECT_TRUE(logged("stop"));
    EXPECT_FALSE(input->awee);
    EXPECT_FALSE(motor->sprint_requested());
    // Has to be read before another frame runs: the stick is still held at -1 and takes over again
    // on the next one.
    EXPECT_FLOAT_EQ(motor->input_vertical, 0);
    // The way back mirrors the way up: 90 falls by 3 to 72, and as another step would give 69, it
    // snaps to 70.
    EXPECT_EQ(fov_frames(8), (std::vector<float>{87, 84, 81, 78, 75, 72, 70, 70}));
    EXPECT_FLOAT_EQ(motor->input_vertical, -1) << "the stick drives again";
    EXPECT_EQ(errors(), 0);
}

TEST_F(FastRun, StopWhileNotRunningOnlyLogsAndWorksBeforeTheFirstFrame) {
    input->fast_run_off();  // the switch-off hook may fire before the character's first frame
    EXPECT_EQ(e.log.count("stop"), 1);
    start();
    input->fast_run_off();
    EXPECT_EQ(e.log.count("stop"), 2);
    EXPECT_FALSE(input->awee);
    EXPECT_FLOAT_EQ(motor->input_vertical, 0);
    frames(3);
    // A stop without a run before it must not start the easing.
    EXPECT_FLOAT_EQ(gameplay_cam->field_of_view, 70);
    EXPECT_LT(ground_velocity().length(), 0.05f);
    EXPECT_EQ(errors(), 0);
}

TEST_F(FastRun, KeysSwitchSprintAndStrafeAndJump) {
    start();
    axis("Vertical", 1);
    e.input.press_key("left shift");
    frames(1);
    EXPECT_TRUE(motor->sprint_requested());
    // Half a second with the key down spans many frames; a sprint that toggled on each of them
    // would not reliably hold.
    run(0.5);
    EXPECT_TRUE(motor->sprint_requested()) << "held, not toggled";
    e.input.release_key("left shift");
    frames(1);
    EXPECT_FALSE(motor->sprint_requested());

    tap_key("tab");
    EXPECT_TRUE(motor->is_strafing());
    tap_key("tab");
    EXPECT_FALSE(motor->is_strafing());

    // Jumping needs this to be true beforehand, or the failure would be about standing on the
    // ground and not about the key.
    ASSERT_TRUE(motor->can_jump());
    e.input.press_key("space");
    frames(1);
    e.input.release_key("space");
    EXPECT_TRUE(motor->is_jumping());
    run(0.2);
    EXPECT_GT(walker->position().y, 0.3f);
    EXPECT_EQ(errors(), 0);
}

TEST_F(FastRun, MissingMainCameraIsLoggedAndTheCharacterStillWalks) {
    // Changed before start(), because the camera is looked up during the character's first frame.
    cam_obj->tag = "Untagged";
    start();
    EXPECT_EQ(e.log.count("Missing a Camera with the tag MainCamera, please add one."), 1);
    EXPECT_EQ(follow->target.get(), walker) << "the follow camera is still found and given the character";
    axis("Vertical", 1);
    run(1);
    EXPECT_GT(walker->position().z, 2.0f);
    EXPECT_EQ(errors(), 0);
}

TEST_F(FastRun, WithoutLevelManagerOnlyTheEasingStops) {
    game::Game_Manager_::instance.reset();
    start();
    axis("Vertical", 1);
    run(1);
    EXPECT_GT(walker->position().z, 2.0f) << "input and animation passes still run";
    // The one test here that expects errors; the position check above shows that they do not stop
    // the rest of the component's work.
    EXPECT_GT(errors(), 0) << "the easing step's missing wiring";
    EXPECT_FLOAT_EQ(gameplay_cam->field_of_view, 70);
}

}  // namespace
