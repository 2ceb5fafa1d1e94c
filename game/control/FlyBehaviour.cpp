/*
 * Toggles flight on a button press and, while flight is the current behaviour, pushes the body
 * along the steered camera direction. The flag fly and the manager's currentBehaviour must agree:
 * every_frame brings them back in line whichever of them changed. Capsule direction, gravity and
 * the camera's vertical limit are changed for flight, so each way out of it has to restore them,
 * mostly through hand_back.
 */
#include "game/control/FlyBehaviour.hpp"

#include <cmath>
#include <string>

#include "engine/registry.hpp"
#include "game/control/BasicBehaviour.hpp"
#include "game/control/ThirdPersonOrbitCamBasic.hpp"
#include "game/control/robot_heading.hpp"
#include "game/frontend/level_manager.hpp"

namespace game {

namespace {

constexpr int kUpright = 1;  // capsule axes: 1 is y, 2 is z (lying along the robot's forward)
constexpr int kLying = 2;

}  // namespace

void FlyBehaviour::first_frame() {
    flyBool = eng::Animator::string_to_hash("Fly");
    col = get_component<eng::CapsuleCollider>();
    // Subscribing alone gives no control; the physics steps arrive only after RegisterBehaviour
    // makes this the current behaviour.
    behaviourManager->SubscribeBehaviour(*this);
}

void FlyBehaviour::every_frame() {
    BasicBehaviour& manager = *behaviourManager;
    // Flight cannot be toggled while something overrides, such as aiming. Passing the default
    // behaviour's code lets a press through during a jump, because that lock belongs to walking.
    if (eng::input().button_down(flyButton) && !manager.IsOverriding() &&
        !manager.GetTempLockStatus(manager.GetDefaultBehaviour())) {
        fly = !fly;
        // A jump cut short by flight no longer gets the steps in which it would release its lock,
        // and a lock left behind would refuse aiming.
        manager.UnlockTempBehaviour(manager.GetDefaultBehaviour());
        manager.GetRigidBody().use_gravity = !fly;
        if (fly)
            manager.RegisterBehaviour(behaviourCode);
        else
            hand_back();
    }
    // Flight cleared from outside (the robot landed at a point): walking takes over again.
    if (!fly && manager.IsCurrentBehaviour(behaviourCode)) {
        manager.GetRigidBody().use_gravity = true;
        hand_back();
    }

    // If another behaviour kept control, RegisterBehaviour did nothing, and the flag is dropped
    // here.
    fly = fly && manager.IsCurrentBehaviour(behaviourCode);

    eng::Animator& anim = manager.GetAnim();
    // Only the animation is forced to stand; the flag fly and the physics stay as they are.
    if (Game_Manager_::instance->stand_up) {
        anim.set_bool(flyBool, false);
        anim.set_bool("Grounded", true);
    } else {
        anim.set_bool(flyBool, fly);
    }
}

void FlyBehaviour::hand_back() {
    BasicBehaviour& manager = *behaviourManager;
    col->set_direction(kUpright);
    manager.GetCamScript().ResetTargetOffsets();
    // The higher limit is for flight only.
    manager.GetCamScript().ResetMaxVerticalAngle();
    manager.UnregisterBehaviour(behaviourCode);
}

void FlyBehaviour::LocalFixedUpdate() {
    // Set again on every physics step of flight; hand_back puts the normal limit back.
    behaviourManager->GetCamScript().SetMaxVerticalAngle(flyMaxVerticalAngle);
    FlyManagement(behaviourManager->GetH(), behaviourManager->GetV());
}

void FlyBehaviour::OnOverride() { col->set_direction(kUpright); }

void FlyBehaviour::FlyManagement(float horizontal, float vertical) {
    // Rotating still runs while Rotate_ is set, but its result is not used as a push.
    bool standing_at_patient = Game_Manager_::instance->Rotate_;
    eng::Vec3 direction = Rotating(horizontal, vertical);
    if (standing_at_patient) return;
    BasicBehaviour& manager = *behaviourManager;
    // Full forward steering gives an acceleration of 4 * 100 = 400 with the default speed, and 800
    // when sprinting.
    manager.GetRigidBody().add_force(direction * flySpeed * 100 * (manager.IsSprinting() ? sprintFactor : 1),
                                     eng::ForceMode::Acceleration);
}

eng::Vec3 FlyBehaviour::Rotating(float horizontal, float vertical) {
    BasicBehaviour& manager = *behaviourManager;
    if (Game_Manager_::instance->Rotate_) {
        eng::log(std::to_string(level_manager::current_level));
        return patient_position();
    }

    // The vertical part is kept, unlike in walking, so looking up while steering forward makes the
    // robot climb.
    eng::Vec3 forward = normalized_or_zero(manager.playerCamera->forward());
    // A quarter turn in the horizontal plane: forward (0, 0, 1) gives right (1, 0, 0).
    eng::Vec3 right{forward.z, 0, -forward.x};
    eng::Vec3 direction = forward * vertical + right * horizontal;

    if (manager.IsMoving() && direction != eng::Vec3::zero()) {
        turn_body_towards(manager, direction);
        manager.SetLastDirection(direction);
    }

    if (std::fabs(horizontal) > 0.2f || std::fabs(vertical) > 0.2f) {
        col->set_direction(kLying);
    } else {
        // Near standstill the body turns level again and the capsule stands up with it; above 0.2
        // on either axis it lies along the body.
        manager.Repositioning();
        col->set_direction(kUpright);
    }
    return direction;
}

void register_FlyBehaviour() {
    using C = FlyBehaviour;
    eng::register_class<C, GenericBehaviour>("FlyBehaviour")
        .field("flyButton", &C::flyButton)
        .field("flySpeed", &C::flySpeed)
        .field("sprintFactor", &C::sprintFactor)
        .field("flyMaxVerticalAngle", &C::flyMaxVerticalAngle)
        .field("flyBool", &C::flyBool)
        .field("fly", &C::fly)
        .field("col", &C::col);
}

}  // namespace game
