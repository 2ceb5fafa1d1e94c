#include "game/presentation/rotation.hpp"

namespace game {

namespace {
constexpr float kStepSeconds = 0.0167f;
}

void rotation::first_frame() { clickOn(); }

void rotation::when_disabled() { clickOff(); }

// Each call adds one more repeating step: two without a clickOff step twice as fast.
void rotation::clickOn() { invoke_repeating("rotate", 0, kStepSeconds); }

void rotation::clickOff() { cancel_invokes(); }

void rotation::rotate() {
    eng::Vec3 e = object().local_euler_angles();
    object().set_local_euler_angles({e.x + xRotation, e.y + yRotation, e.z + zRotation});
}

void register_rotation() {
    eng::register_class<rotation>("rotation")
        .field("xRotation", &rotation::xRotation)
        .field("yRotation", &rotation::yRotation)
        .field("zRotation", &rotation::zRotation)
        .op("clickOn", &rotation::clickOn)
        .op("clickOff", &rotation::clickOff)
        .op("rotate", &rotation::rotate);
}

}  // namespace game
