/*
 * Turns the object a little each frame about every axis switched on, and lets the garage's pressed
 * state set the speed when car is set.
 */
#include "game/presentation/AutoRotate.hpp"

#include "game/garage/car_selection.hpp"

namespace game {

void AutoRotate::every_frame() {
    // Scaled by frame time: 30 degrees per second over 0.02 s gives 0.6 degrees.
    float angle = eng::time().delta * m_Speed;
    if (x) object().rotate({angle, 0, 0});
    if (y) object().rotate({0, angle, 0});
    if (z) object().rotate({0, 0, angle});
    // Applies from the next frame on.
    if (car) m_Speed = car_selection::pressed ? 90.0f : 30.0f;
}

void register_AutoRotate() {
    eng::register_class<AutoRotate>("AutoRotate")
        .field("m_Speed", &AutoRotate::m_Speed)
        .field("x", &AutoRotate::x)
        .field("y", &AutoRotate::y)
        .field("z", &AutoRotate::z)
        .field("car", &AutoRotate::car);
}

}  // namespace game
