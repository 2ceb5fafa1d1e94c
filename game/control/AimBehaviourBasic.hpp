#pragma once
// Aiming: while the aim axis is held it takes over from the current movement behaviour, turns
// the robot with the camera, brings the orbit camera over a shoulder and shows a crosshair.
#include <string>

#include "engine/interface.hpp"
#include "engine/sequence.hpp"
#include "game/control/GenericBehaviour.hpp"

namespace game {

class AimBehaviourBasic : public GenericBehaviour {
public:
    std::string aimButton = "Aim";
    std::string shoulderButton = "Aim Shoulder";
    // The crosshair picture, drawn at its own size (its RectTransform's) in the screen's middle.
    eng::Ref<eng::Image> crosshair;
    float aimTurnSmoothing = 0.15f;
    eng::Vec3 aimPivotOffset{0.5f, 1.2f, 0};
    eng::Vec3 aimCamOffset{0, 0.4f, -0.7f};
    int aimBool = 0;
    bool aim = false;

    void first_frame() override;
    void every_frame() override;
    void when_disabled() override;
    void interface_pass() override;
    void LocalFixedUpdate() override;
    void LocalLateUpdate() override;

    void AimManagement();

private:
    eng::Seq ToggleAimOn();
    eng::Seq ToggleAimOff();
    void Rotating();
    void show_crosshair(bool on);
};

void register_AimBehaviourBasic();

}  // namespace game
