/*
 * Registers the rig by name with its two object references and nothing more.
 */
#include "game/presentation/camera_testng.hpp"

namespace game {

void register_camera_testng() {
    eng::register_class<camera_testng>("camera_testng")
        .field("robo", &camera_testng::robo)
        .field("cam", &camera_testng::cam);
}

}  // namespace game
