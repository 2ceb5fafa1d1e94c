/*
 * Sets the camera's field of view on enabling, then moves it around the robot a little each frame.
 */
#include "game/presentation/cam_rotate_arround.hpp"

#include "game/level/Game_Manager_.hpp"

namespace game {

void cam_rotate_arround::when_enabled() {
    eng::need<eng::Camera>(object()).field_of_view = FOV;
}

void cam_rotate_arround::every_frame() {
    // Read anew each frame, so the orbit follows a moving robot; the manager's instance and its
    // Robot_ must be set by then.
    eng::Vec3 centre = Game_Manager_::instance->Robot_->position();
    object().rotate_around(centre, eng::Vec3::up(), value * eng::time().delta);
}

void register_cam_rotate_arround() {
    eng::register_class<cam_rotate_arround>("cam_rotate_arround")
        .field("value", &cam_rotate_arround::value)
        .field("change_FOV", &cam_rotate_arround::change_FOV)
        .field("FOV", &cam_rotate_arround::FOV);
}

}  // namespace game
