/*
 * Flies a hovering drone, trails it with a camera and spins its propellers. Each physics step
 * turns the axes, held buttons and set_move() values into a wanted velocity relative to the
 * camera's yaw and moves the current velocity towards it; the heading then follows the wanted
 * direction, and the lean follows the velocity reached. DroneCamera keeps a yaw of its own, which
 * the controller in turn reads as forward when it steers by that camera.
 */
#include "packages/drone.hpp"

#include <cmath>

#include "engine/camera.hpp"
#include "engine/physics.hpp"

namespace pkg {

using eng::Quat;
using eng::Vec3;

float yaw_of(const Vec3& direction) { return std::atan2(direction.x, direction.z) * eng::kRad2Deg; }

namespace {

// Signed shortest turn from a to b, degrees in (-180, 180].
float delta_angle(float a, float b) {
    // fmod leaves less than one full turn, which the two corrections bring into range: from 350 to
    // 10 gives -340, then 20.
    float d = std::fmod(b - a, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// Share of the remaining gap to close in this step, chosen so that the result over a given time
// does not depend on the step length. Rate 6 and 0.02 s give about 0.11.
float smoothing_factor(float rate, float dt) { return 1.0f - std::exp(-rate * dt); }

}  // namespace

// ---- DroneController ----

void DroneController::when_enabled() {
    // The names are taken at the first enable and kept until destroy, so a rise_button changed in
    // between is not carried.
    if (use_input) carried_.enable(eng::input(), {"Horizontal", "Vertical", rise_button, sink_button});
    // Re-placed (deactivate, copy pose, activate): start hanging still, facing the new way.
    yaw_ = object().euler_angles().y;
    velocity_ = {};
    pitch_ = roll_ = 0;
    if (auto* rb = get_component<eng::Rigidbody>(); rb && !rb->is_kinematic) {
        rb->use_gravity = false;
        rb->freeze_rotation = true;
    }
}

void DroneController::when_disabled() {
    // A button held while the canvas went away never sends its release.
    rise_held_ = sink_held_ = false;
    // set_move() values are dropped too; code that steers this way must set them again after
    // enabling.
    move_right_ = move_forward_ = 0;
    carried_.disable();
}

void DroneController::when_destroyed() { carried_.destroy(); }

void DroneController::stop() {
    rise_held_ = sink_held_ = false;
    move_right_ = move_forward_ = 0;
    velocity_ = {};
    // The body must be stopped as well, because physics_step() reads a dynamic body's velocity
    // back into velocity_.
    if (auto* rb = get_component<eng::Rigidbody>()) rb->set_velocity({});
}

float DroneController::camera_yaw() const {
    if (camera) return yaw_of(camera->forward());
    if (auto* cam = eng::Camera::main()) return yaw_of(cam->object().forward());
    return yaw_;
}

Vec3 DroneController::wanted_velocity() const {
    float h = move_right_, v = move_forward_;
    bool rise = rise_held_, sink = sink_held_;
    if (use_input) {
        auto& in = eng::input();
        h += in.axis("Horizontal");
        v += in.axis("Vertical");
        rise = rise || in.button(rise_button);
        sink = sink || in.button(sink_button);
    }
    // Axes and set_move() add up, so 0.8 and 0.6 would make 1.4 without the clamp.
    h = std::clamp(h, -1.0f, 1.0f);
    v = std::clamp(v, -1.0f, 1.0f);
    Quat turn = Quat::angle_axis(camera_yaw(), Vec3::up());
    Vec3 across = turn * Vec3{h, 0, v};
    if (across.sqr_length() > 1) across = across.normalized();  // diagonals are no faster
    float climb = (rise ? 1.0f : 0.0f) - (sink ? 1.0f : 0.0f);
    return across * move_speed + Vec3::up() * (climb * climb_speed);
}

void DroneController::physics_step() {
    float dt = eng::time().delta;
    auto* rb = get_component<eng::Rigidbody>();
    bool dynamic = rb && !rb->is_kinematic;
    if (dynamic) velocity_ = rb->velocity();  // what collisions left of it
    Vec3 wanted = wanted_velocity();
    // Limits the change, not the speed: at 12 m/s per second and a 0.02 s step it is 0.24 m/s, so
    // reaching 6 m/s from rest takes 25 steps.
    velocity_ = eng::move_towards(velocity_, wanted, acceleration * dt);

    Vec3 flat{wanted.x, 0, wanted.z};
    // Below a twentieth of top speed (0.3 of 6 m/s) the heading is kept; a zero vector has yaw 0
    // and would turn the drone towards +Z whenever the input is released.
    if (flat.length() > 0.05f * move_speed) {
        float d = delta_angle(yaw_, yaw_of(flat));
        float step = turn_speed * dt;
        yaw_ += std::clamp(d, -step, step);
        // fmod keeps the sign, so 360 is added first: -3 becomes 357.
        yaw_ = std::fmod(yaw_ + 360.0f, 360.0f);
    }

    // Lean from the velocity in the drone's own frame.
    Quat heading = Quat::angle_axis(yaw_, Vec3::up());
    // The conjugate undoes the heading, so z is speed forward and x speed to the right. At 3 of 6
    // m/s forward with a max_tilt of 15, want_pitch is 7.5.
    Vec3 local = heading.conjugate() * velocity_;
    float top = move_speed > 0 ? move_speed : 1;
    float want_pitch = std::clamp(local.z / top, -1.0f, 1.0f) * max_tilt;
    float want_roll = -std::clamp(local.x / top, -1.0f, 1.0f) * max_tilt;
    float k = smoothing_factor(tilt_smoothing, dt);
    pitch_ += (want_pitch - pitch_) * k;
    roll_ += (want_roll - roll_) * k;
    Quat lean = Quat::euler(pitch_, 0, roll_);

    Quat body = model ? heading : heading * lean;
    if (model) model->set_local_rotation(lean);
    if (dynamic) {
        rb->set_velocity(velocity_);
        rb->set_rotation(body);
    } else if (rb) {
        rb->move_position(rb->position() + velocity_ * dt);
        rb->move_rotation(body);
    } else {
        object().set_position(object().position() + velocity_ * dt);
        object().set_rotation(body);
    }
}

// ---- DroneCamera ----

Vec3 DroneCamera::wanted_position() const {
    Vec3 back = Quat::angle_axis(yaw_, Vec3::up()) * Vec3{0, 0, -distance};
    return target->position() + back + Vec3{0, height, 0};
}

void DroneCamera::look() {
    Vec3 at = target->position() + Vec3{0, look_height, 0};
    // With the camera on the very point it looks at there is no direction to turn to, so the
    // rotation is left alone.
    if ((at - object().position()).sqr_length() > 1e-8f) object().look_at(at);
}

void DroneCamera::snap() {
    object().set_position(wanted_position());
    look();
}

void DroneCamera::when_enabled() {
    carried_.enable(eng::input(), {"Mouse X"});
    if (!target) eng::setup_error("DroneCamera has no target");
    yaw_ = yaw_of(target->forward());
    snap();
}

void DroneCamera::when_disabled() { carried_.disable(); }
void DroneCamera::when_destroyed() { carried_.destroy(); }

void DroneCamera::after_every_frame() {
    if (!target) return;  // reported when enabled
    // Not scaled by the frame time: the mouse axis already holds the movement of one frame.
    yaw_ += eng::input().axis("Mouse X") * turn_speed;
    yaw_ = std::fmod(yaw_ + 360.0f, 360.0f);
    float k = smoothing_factor(follow_smoothing, eng::time().delta);
    object().set_position(eng::lerp(object().position(), wanted_position(), k));
    look();
}

// ---- DronePropeller ----

void DronePropeller::every_frame() {
    eng::Object& p = propeller ? *propeller : object();
    // At 1440 degrees per second and 60 frames per second this is 24 degrees a frame.
    p.rotate({0, speed * eng::time().delta, 0}, eng::Space::Self);
}

void register_drone() {
    eng::register_class<DroneController>("DroneController")
        .field("camera", &DroneController::camera)
        .field("move_speed", &DroneController::move_speed)
        .field("climb_speed", &DroneController::climb_speed)
        .field("acceleration", &DroneController::acceleration)
        .field("turn_speed", &DroneController::turn_speed)
        .field("max_tilt", &DroneController::max_tilt)
        .field("tilt_smoothing", &DroneController::tilt_smoothing)
        .field("model", &DroneController::model)
        .field("rise_button", &DroneController::rise_button)
        .field("sink_button", &DroneController::sink_button)
        .field("use_input", &DroneController::use_input)
        .op("rise_down", &DroneController::rise_down)
        .op("rise_up", &DroneController::rise_up)
        .op("sink_down", &DroneController::sink_down)
        .op("sink_up", &DroneController::sink_up)
        .op("stop", &DroneController::stop);
    eng::register_class<DroneCamera>("DroneCamera")
        .field("target", &DroneCamera::target)
        .field("distance", &DroneCamera::distance)
        .field("height", &DroneCamera::height)
        .field("look_height", &DroneCamera::look_height)
        .field("turn_speed", &DroneCamera::turn_speed)
        .field("follow_smoothing", &DroneCamera::follow_smoothing);
    eng::register_class<DronePropeller>("DronePropeller")
        .field("propeller", &DronePropeller::propeller)
        .field("speed", &DronePropeller::speed);
}

}  // namespace pkg
