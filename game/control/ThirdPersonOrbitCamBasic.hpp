#pragma once
// The camera that follows the robot: turned around it by the look axes, pulled in towards it
// when a wall is in the way, with a field of view and offsets the movement code may change.
#include <string>

#include "engine/engine.hpp"

namespace game {

class ThirdPersonOrbitCamBasic : public eng::Behaviour {
public:
    eng::Ref<eng::Object> player;
    eng::Vec3 pivotOffset{0, 1.7f, 0};
    eng::Vec3 camOffset{0, 0, -3};
    float smooth = 10;
    float horizontalAimingSpeed = 6;
    float verticalAimingSpeed = 6;
    float maxVerticalAngle = 30;
    float minVerticalAngle = -60;
    std::string XAxis = "Analog X";
    std::string YAxis = "Analog Y";
    float angleH = 0;
    float angleV = 0;
    eng::Ref<eng::Object> cam;
    eng::Vec3 smoothPivotOffset;
    eng::Vec3 smoothCamOffset;
    eng::Vec3 targetPivotOffset;
    eng::Vec3 targetCamOffset;
    float defaultFOV = 0;
    float targetFOV = 0;
    float targetMaxVerticalAngle = 0;
    bool isCustomOffset = false;

    void when_created() override;
    void every_frame() override;

    void SetTargetOffsets(eng::Vec3 newPivotOffset, eng::Vec3 newCamOffset);
    void ResetTargetOffsets();
    void ResetYCamOffset();
    void SetYCamOffset(float y);
    void SetXCamOffset(float x);
    void SetFOV(float customFOV);
    void ResetFOV();
    void SetMaxVerticalAngle(float angle);
    void ResetMaxVerticalAngle();
    float GetH() const { return angleH; }
    float GetCurrentPivotMagnitude(eng::Vec3 finalPivotOffset) const;

private:
    // Sphere casts of radius 0.2 that ignore the robot and trigger volumes.
    bool ViewingPosCheck(eng::Vec3 checkPos) const;
    bool ReverseViewingPosCheck(eng::Vec3 checkPos) const;
    bool DoubleViewingPosCheck(eng::Vec3 checkPos) const;
};

void register_ThirdPersonOrbitCamBasic();

}  // namespace game
