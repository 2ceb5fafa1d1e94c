/*
 * Connects player input to a character motor and a follow camera. The physics step runs the motor,
 * while each frame reads the input first, then updates the animator, then eases the field of view,
 * so the animator sees that frame's input. The flag awee is the shared state: fast_run_on and
 * fast_run_off set it, the input pass reads it to ignore the stick, and the easing reads it to
 * choose the wider view.
 */
#include "game/control/vThirdPersonInput.hpp"

#include <cmath>

#include "engine/registry.hpp"
#include "game/core/need.hpp"
#include "game/level/Game_Manager_.hpp"

namespace game {

namespace {

constexpr float kRunFOV = 90;
constexpr float kWalkFOV = 70;
constexpr float kFOVStep = 3;  // degrees per frame

}  // namespace

pkg::CharacterMotor& vThirdPersonInput::motor() {
    // Looked up on first use and then kept, so callers need not wait for first_frame. An object
    // without the motor is a setup error.
    if (!cc) cc = &need<pkg::CharacterMotor>(object());
    return *cc;
}

void vThirdPersonInput::first_frame() {
    init_controller();
    init_camera();
}

void vThirdPersonInput::init_controller() {
    cc = &need<pkg::CharacterMotor>(object());
    cc->init();
}

void vThirdPersonInput::init_camera() {
    cameraMain = eng::Camera::main();
    if (!cameraMain) eng::log("Missing a Camera with the tag MainCamera, please add one.");

    // A camera already wired in is kept. Otherwise the main camera's own FollowCamera is tried,
    // then one found through the engine; with none at all, the later steps skip the camera.
    if (!tpCamera && cameraMain) tpCamera = cameraMain->get_component<pkg::FollowCamera>();
    if (!tpCamera) tpCamera = eng::engine().find_component<pkg::FollowCamera>();

    // The character goes where the player looks.
    if (cameraMain && !cc->view) cc->set_view(&cameraMain->object());
    if (tpCamera) tpCamera->set_target(object());
}

void vThirdPersonInput::physics_step() {
    pkg::CharacterMotor& m = motor();
    m.update_motor();
    m.control_locomotion();
    m.control_rotation();
}

void vThirdPersonInput::every_frame() {
    input_pass();
    motor().update_animator();
    ease_field_of_view();
}

void vThirdPersonInput::input_pass() {
    eng::Input& in = eng::input();
    pkg::CharacterMotor& m = motor();

    // During a fast run the motor keeps the (0, 1) that fast_run_on gave it, because nothing here
    // overwrites it.
    if (!awee) m.set_input(in.axis(horizontalInput), in.axis(verticallInput));

    if (tpCamera) tpCamera->rotate_camera(in.axis(rotateCameraXInput), in.axis(rotateCameraYInput));

    // Sprint changes on the press and the release, not on every frame, so the sprint switched on
    // by fast_run_on is not cleared merely because the key is up.
    if (in.key_down(sprintInput)) m.set_sprint(true);
    else if (in.key_up(sprintInput)) m.set_sprint(false);

    if (in.key_down(strafeInput)) m.toggle_strafe();

    if (in.key_down(jumpInput) && m.can_jump()) m.jump();
}

void vThirdPersonInput::ease_field_of_view() {
    eng::Camera& cam = *Game_Manager_::instance->main_cam;
    float target = awee ? kRunFOV : kWalkFOV;
    float difference = target - cam.field_of_view;
    // Moves by a fixed step and lands exactly on the target once it is 3 degrees or less away, so
    // it cannot swing around it. From 70 to 90 it goes 73, 76, 79, 82, 85, 88, 90: seven frames.
    if (std::fabs(difference) > kFOVStep)
        cam.field_of_view += difference >= 0 ? kFOVStep : -kFOVStep;
    else
        cam.field_of_view = target;
}

void vThirdPersonInput::fast_run_on() {
    eng::log("run");
    awee = true;
    pkg::CharacterMotor& m = motor();
    // Straight ahead: a sideways value left from the stick would bend the run for good.
    m.set_input(0, 1);
    m.set_sprint(true);
}

void vThirdPersonInput::fast_run_off() {
    eng::log("stop");
    pkg::CharacterMotor& m = motor();
    m.set_sprint(false);
    awee = false;
    // Takes back the forward push at once; from the next input pass the stick is in charge again.
    m.input_vertical = 0;
}

void register_vThirdPersonInput() {
    using C = vThirdPersonInput;
    eng::register_class<C>("vThirdPersonInput")
        .field("horizontalInput", &C::horizontalInput)
        .field("verticallInput", &C::verticallInput)
        .field("jumpInput", &C::jumpInput)
        .field("strafeInput", &C::strafeInput)
        .field("sprintInput", &C::sprintInput)
        .field("rotateCameraXInput", &C::rotateCameraXInput)
        .field("rotateCameraYInput", &C::rotateCameraYInput)
        .field("cc", &C::cc)
        .field("tpCamera", &C::tpCamera)
        .field("cameraMain", &C::cameraMain)
        .field("awee", &C::awee)
        .op("fast_run_on", &C::fast_run_on)
        .op("fast_run_off", &C::fast_run_off);
}

}  // namespace game
