#pragma once
// The robot's flight: the fly button toggles it; gravity is off and the robot is pushed in
// the camera's direction. Held down on the ground while the level keeps the robot standing.
#include <string>

#include "engine/physics.hpp"
#include "game/control/GenericBehaviour.hpp"

namespace game {

class FlyBehaviour : public GenericBehaviour {
public:
    std::string flyButton = "Fly";
    float flySpeed = 4;
    float sprintFactor = 2;
    float flyMaxVerticalAngle = 60;
    int flyBool = 0;
    bool fly = false;
    eng::Ref<eng::CapsuleCollider> col;

    void first_frame() override;
    void every_frame() override;
    void LocalFixedUpdate() override;
    void OnOverride() override;

private:
    void FlyManagement(float horizontal, float vertical);
    eng::Vec3 Rotating(float horizontal, float vertical);
    void hand_back();
};

void register_FlyBehaviour();

}  // namespace game
