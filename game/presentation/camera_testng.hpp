#pragma once
// A camera test rig kept in the scenes; it does nothing at any moment.
#include "engine/engine.hpp"

namespace game {

class camera_testng : public eng::Behaviour {
public:
    eng::Ref<eng::Object> robo;
    eng::Ref<eng::Object> cam;
};

void register_camera_testng();

}  // namespace game
