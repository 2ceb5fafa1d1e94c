#pragma once
// The robot's default movement: walking, running, sprinting and jumping on the ground,
// steered relative to the camera; the robot keeps its heading while it stands at a patient.
#include <string>

#include "game/control/GenericBehaviour.hpp"

namespace game {

class MoveBehaviour : public GenericBehaviour {
public:
    float walkSpeed = 0.15f;
    float runSpeed = 1.0f;
    float sprintSpeed = 2.0f;
    float speedDampTime = 0.1f;
    std::string jumpButton = "Jump";
    float jumpHeight = 1.5f;
    float jumpIntertialForce = 10;
    float speed = 0;
    float speedSeeker = 0;
    int jumpBool = 0;
    int groundedBool = 0;
    bool jump = false;
    bool isColliding = false;
    eng::Ref<eng::Object> foot_steps;

    void first_frame() override;
    void every_frame() override;
    void LocalFixedUpdate() override;
    void collision_stay(const eng::Collision& collision) override;
    void collision_end(const eng::Collision& collision) override;

private:
    void MovementManagement(float horizontal, float vertical);
    void Rotating(float horizontal, float vertical);
    void JumpManagement();
    void RemoveVerticalVelocity();
    void set_frictions(float f);
};

void register_MoveBehaviour();

}  // namespace game
