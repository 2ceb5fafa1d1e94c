#pragma once
// The robot's movement manager: reads the steering, feeds the robot's animation, tests the
// ground, and hands each physics step to the one movement behaviour in control (or to the
// ones overriding it).
#include <string>

#include "engine/animation.hpp"
#include "engine/physics.hpp"
#include "game/control/GenericBehaviour.hpp"

namespace game {

class ThirdPersonOrbitCamBasic;

class BasicBehaviour : public eng::Behaviour {
public:
    eng::Ref<eng::Object> playerCamera;
    float turnSmoothing = 0.06f;
    float sprintFOV = 100;
    std::string sprintButton = "Sprint";
    float h = 0;
    float v = 0;
    int currentBehaviour = 0;
    int defaultBehaviour = 0;
    int behaviourLocked = 0;
    eng::Vec3 lastDirection;
    eng::Ref<eng::Animator> anim;
    eng::Ref<ThirdPersonOrbitCamBasic> camScript;
    bool sprint = false;
    bool changedFOV = false;
    int hFloat = 0;
    int vFloat = 0;
    eng::List<eng::Ref<GenericBehaviour>> behaviours;
    eng::List<eng::Ref<GenericBehaviour>> overridingBehaviours;
    eng::Ref<eng::Rigidbody> rBody;
    int groundedBool = 0;
    eng::Vec3 colExtents;

    void when_created() override;
    void every_frame() override;
    void physics_step() override;
    void after_every_frame() override;

    void SubscribeBehaviour(GenericBehaviour& behaviour);
    void RegisterDefaultBehaviour(int behaviourCode);
    void RegisterBehaviour(int behaviourCode);
    void UnregisterBehaviour(int behaviourCode);
    bool OverrideWithBehaviour(GenericBehaviour& behaviour);
    bool RevokeOverridingBehaviour(GenericBehaviour& behaviour);
    bool IsOverriding(const GenericBehaviour* behaviour = nullptr) const;
    bool IsCurrentBehaviour(int behaviourCode) const { return currentBehaviour == behaviourCode; }
    bool GetTempLockStatus(int behaviourCodeIgnoreSelf = 0) const;
    void LockTempBehaviour(int behaviourCode);
    void UnlockTempBehaviour(int behaviourCode);
    virtual bool IsSprinting() const;
    bool CanSprint() const;
    bool IsHorizontalMoving() const { return h != 0; }
    bool IsMoving() const { return h != 0 || v != 0; }
    bool IsGrounded() const;
    void Repositioning();
    eng::Vec3 GetLastDirection() const { return lastDirection; }
    void SetLastDirection(eng::Vec3 direction) { lastDirection = direction; }

    float GetH() const { return h; }
    float GetV() const { return v; }
    ThirdPersonOrbitCamBasic& GetCamScript() const { return *camScript; }
    eng::Rigidbody& GetRigidBody() const { return *rBody; }
    eng::Animator& GetAnim() const { return *anim; }
    int GetDefaultBehaviour() const { return defaultBehaviour; }

private:
    // Calls `step` on the behaviours in control; true when a subscribed one ran.
    bool run_in_control(void (GenericBehaviour::*step)());
    eng::Ref<eng::Collider> col_;  // the ground test's; a robot without one fails it as a setup error
};

void register_BasicBehaviour();

}  // namespace game
