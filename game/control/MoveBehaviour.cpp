/*
 * Walks, turns and jumps the robot as the manager's default behaviour. A key press is noted in
 * every_frame and used in the next physics steps, where movement is handled before the jump.
 * Walking speed goes to the animator only, while a jump also pushes the body. The animator's jump
 * flag serves as the jump's state: it is set at take-off, cleared on landing, and read by the
 * movement code in between.
 */
#include "game/control/MoveBehaviour.hpp"

#include <algorithm>
#include <cmath>

#include "engine/physics.hpp"
#include "engine/registry.hpp"
#include "game/control/BasicBehaviour.hpp"
#include "game/control/robot_heading.hpp"
#include "game/core/need.hpp"

namespace game {

void MoveBehaviour::first_frame() {
    jumpBool = eng::Animator::string_to_hash("Jump");
    groundedBool = eng::Animator::string_to_hash("Grounded");
    behaviourManager->GetAnim().set_bool(groundedBool, true);

    behaviourManager->SubscribeBehaviour(*this);
    // Makes walking both the current behaviour and the one that control falls back to when another
    // unregisters.
    behaviourManager->RegisterDefaultBehaviour(behaviourCode);
    speedSeeker = runSpeed;
}

void MoveBehaviour::every_frame() {
    // A press lasts one frame and may fall between two physics steps, so it is kept in jump until
    // JumpManagement has finished with it.
    if (!jump && eng::input().button_down(jumpButton) && behaviourManager->IsCurrentBehaviour(behaviourCode) &&
        !behaviourManager->IsOverriding())
        jump = true;
}

void MoveBehaviour::LocalFixedUpdate() {
    MovementManagement(behaviourManager->GetH(), behaviourManager->GetV());
    JumpManagement();
}

void MoveBehaviour::MovementManagement(float horizontal, float vertical) {
    BasicBehaviour& manager = *behaviourManager;
    eng::Rigidbody& body = manager.GetRigidBody();
    // Gravity is switched on again after flight. In the air without a jump, upward speed is
    // removed, so a bump or the edge of a ramp does not throw the robot up.
    if (manager.IsGrounded())
        body.use_gravity = true;
    else if (!manager.GetAnim().get_bool(jumpBool) && body.velocity().y > 0)
        RemoveVerticalVelocity();

    Rotating(horizontal, vertical);

    float len = std::sqrt(horizontal * horizontal + vertical * vertical);
    // Steering diagonally gives a length of about 1.41, which is cut to 1 so that it is no faster
    // than straight ahead.
    speed = std::min(len, 1.0f);

    speedSeeker += eng::input().axis("Mouse ScrollWheel");
    // The wheel sets a lasting pace between walking and running. Half steering at a pace of 0.6
    // gives 0.5 * 0.6 = 0.3. The clamp needs walkSpeed to be no greater than runSpeed.
    speedSeeker = std::clamp(speedSeeker, walkSpeed, runSpeed);
    speed *= speedSeeker;
    if (manager.IsSprinting()) speed = sprintSpeed;

    manager.GetAnim().set_float(speedFloat, speed, speedDampTime, eng::time().delta);
}

void MoveBehaviour::Rotating(float horizontal, float vertical) {
    BasicBehaviour& manager = *behaviourManager;
    if (Game_Manager_::instance->Rotate_) {
        (void)patient_position();
        return;
    }

    eng::Vec3 forward = manager.playerCamera->forward();
    forward.y = 0;
    // Normalising after the height is removed keeps the full steering strength when the camera
    // looks steeply down.
    forward = normalized_or_zero(forward);
    eng::Vec3 right{forward.z, 0, -forward.x};
    eng::Vec3 targetDirection = forward * vertical + right * horizontal;

    if (manager.IsMoving() && targetDirection != eng::Vec3::zero()) {
        turn_body_towards(manager, targetDirection);
        manager.SetLastDirection(targetDirection);
    }
    // Once steering fades below 0.9 on both axes, the robot goes on turning to its last heading
    // instead of stopping half way.
    if (!(std::fabs(horizontal) > 0.9f || std::fabs(vertical) > 0.9f)) manager.Repositioning();
}

void MoveBehaviour::JumpManagement() {
    BasicBehaviour& manager = *behaviourManager;
    eng::Animator& anim = manager.GetAnim();
    eng::Rigidbody& body = manager.GetRigidBody();

    if (jump && !anim.get_bool(jumpBool) && manager.IsGrounded()) {
        // The lock keeps this behaviour's steps coming even if an override is added; without them
        // the landing would not be noticed.
        manager.LockTempBehaviour(behaviourCode);
        anim.set_bool(jumpBool, true);
        // Only a moving robot is lifted; from a stand the jump is just the animation.
        if (anim.get_float(speedFloat) > 0.1f) {
            set_frictions(0);
            RemoveVerticalVelocity();
            // The take-off speed that reaches jumpHeight: with gravity 9.81 and height 1.5 it is
            // the root of 29.43, about 5.4. Vertical speed is cleared first so that it does not
            // add to this.
            float velocity = std::sqrt(2 * std::fabs(eng::physics_gravity().y) * jumpHeight);
            body.add_force(eng::Vec3::up() * velocity, eng::ForceMode::VelocityChange);
        }
    } else if (anim.get_bool(jumpBool)) {
        // The forward push applies only in free air; against a wall it would press the body onto
        // it.
        if (!manager.IsGrounded() && !isColliding && manager.GetTempLockStatus())
            body.add_force(object().forward() * jumpIntertialForce * eng::physics_gravity().length() * sprintSpeed,
                           eng::ForceMode::Acceleration);
        // Not rising counts: a body resting on the ground has no downward speed at all, and a
        // standing jump never leaves it.
        if (body.velocity().y <= 0 && manager.IsGrounded()) {
            // The speed test before this matters just after take-off, when the ground test still
            // reaches the floor but the body is rising.
            anim.set_bool(groundedBool, true);
            set_frictions(0.6f);
            jump = false;
            anim.set_bool(jumpBool, false);
            // Releasing the lock lets waiting overrides run and aiming start again.
            manager.UnlockTempBehaviour(behaviourCode);
        }
    }
}

void MoveBehaviour::RemoveVerticalVelocity() {
    eng::Rigidbody& body = behaviourManager->GetRigidBody();
    eng::Vec3 v = body.velocity();
    v.y = 0;
    body.set_velocity(v);
}

void MoveBehaviour::set_frictions(float f) { need<eng::Collider>(object()).set_friction(f); }

void MoveBehaviour::collision_stay(const eng::Collision& collision) {
    // isColliding is set for floors and walls alike, and stops the forward push of a jump. A first
    // contact whose normal is almost level, 0.1 or less upwards, counts as a wall.
    isColliding = true;
    // A wall, not a floor: slide along it instead of sticking to it.
    if (behaviourManager->IsCurrentBehaviour(behaviourCode) && collision.contact(0).normal.y <= 0.1f)
        set_frictions(0);
}

void MoveBehaviour::collision_end(const eng::Collision&) {
    isColliding = false;
    // Undoes the zero friction set at a wall or at take-off.
    set_frictions(0.6f);
}

void register_MoveBehaviour() {
    using C = MoveBehaviour;
    eng::register_class<C, GenericBehaviour>("MoveBehaviour")
        .field("walkSpeed", &C::walkSpeed)
        .field("runSpeed", &C::runSpeed)
        .field("sprintSpeed", &C::sprintSpeed)
        .field("speedDampTime", &C::speedDampTime)
        .field("jumpButton", &C::jumpButton)
        .field("jumpHeight", &C::jumpHeight)
        .field("jumpIntertialForce", &C::jumpIntertialForce)
        .field("speed", &C::speed)
        .field("speedSeeker", &C::speedSeeker)
        .field("jumpBool", &C::jumpBool)
        .field("groundedBool", &C::groundedBool)
        .field("jump", &C::jump)
        .field("isColliding", &C::isColliding)
        .field("foot_steps", &C::foot_steps);
}

}  // namespace game
