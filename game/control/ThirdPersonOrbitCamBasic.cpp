/*
 * Look axes add up into a yaw and a pitch, and the camera is placed at the robot's position plus a
 * pivot offset turned by yaw alone and a camera offset turned by both. Setters only change target
 * values; the frame step eases the field of view and the two offsets towards them, while a new
 * pitch limit acts at once. Before the easing, sphere casts shorten the camera offset until
 * nothing blocks it. when_created has to run first, as it records the default field of view and
 * fills the targets.
 */
#include "game/control/ThirdPersonOrbitCamBasic.hpp"

#include <algorithm>

#include "engine/camera.hpp"
#include "engine/physics.hpp"
#include "engine/registry.hpp"
#include "game/core/need.hpp"

namespace game {

namespace {

constexpr float kCastRadius = 0.2f;
// Both the shortening per try and the shortest camera offset kept; anything below it becomes zero.
constexpr float kPullStep = 0.2f;

// A clear line of sight for the camera's sphere from `from` to `to`.
bool clear_between(const eng::Object& robot, eng::Vec3 from, eng::Vec3 to) {
    eng::Vec3 d = to - from;
    eng::CastOptions options;
    options.hit_triggers = false;
    options.ignore_object = &robot;
    eng::RaycastHit hit;
    return !eng::sphere_cast(from, kCastRadius, d, d.length(), hit, options);
}

}  // namespace

void ThirdPersonOrbitCamBasic::when_created() {
    cam = &object();
    cam->set_position(player->position() + pivotOffset + camOffset);
    cam->set_rotation(eng::Quat::identity());
    // Starting at the rest offsets keeps the first frames from easing out of the robot's own
    // position.
    smoothPivotOffset = pivotOffset;
    smoothCamOffset = camOffset;

    // Must be read before ResetFOV below, which copies it into the target.
    defaultFOV = need<eng::Camera>(object()).field_of_view;
    angleH = player->euler_angles().y;

    ResetTargetOffsets();
    ResetFOV();
    ResetMaxVerticalAngle();

    if (camOffset.y > 0)
        eng::log("Vertical Cam Offset (Y) will be ignored during collisions!\n"
                 "It is recommended to set all vertical offset in Pivot Offset.");
}

void ThirdPersonOrbitCamBasic::every_frame() {
    eng::Input& in = eng::input();
    float dt = eng::time().delta;

    angleH += std::clamp(in.axis("Mouse X"), -1.0f, 1.0f) * horizontalAimingSpeed;
    angleV += std::clamp(in.axis("Mouse Y"), -1.0f, 1.0f) * verticalAimingSpeed;
    // The stick gives a rate, so it is scaled by time: fully held at speed 6 it turns 360 degrees
    // a second. The mouse lines above are per frame, at most 6 degrees at that speed.
    angleH += std::clamp(in.axis(XAxis), -1.0f, 1.0f) * 60 * horizontalAimingSpeed * dt;
    angleV += std::clamp(in.axis(YAxis), -1.0f, 1.0f) * 60 * verticalAimingSpeed * dt;
    // Clamping the stored angle means pushing past a limit builds up nothing to unwind later. The
    // minimum must not exceed the target maximum, or std::clamp is undefined.
    angleV = std::clamp(angleV, minVerticalAngle, targetMaxVerticalAngle);

    // Yaw alone turns the pivot, so looking up or down does not swing the shoulder point around
    // the robot.
    eng::Quat camYRotation = eng::Quat::euler(0, angleH, 0);
    eng::Quat aimRotation = eng::Quat::euler(-angleV, angleH, 0);
    cam->set_rotation(aimRotation);

    eng::Camera& camera = need<eng::Camera>(object());
    // Closes a fraction dt of the gap: from 60 towards 100 at dt 0.02, the first step reaches
    // 60.8.
    camera.field_of_view = eng::lerpf(camera.field_of_view, targetFOV, eng::clamp01(dt));

    // Pull the camera in along its offset until both ways between it and the pivot are clear.
    eng::Vec3 baseTempPosition = player->position() + camYRotation * targetPivotOffset;
    eng::Vec3 noCollisionOffset = targetCamOffset;
    // Each try keeps the direction and takes 0.2 off the length: 3, 2.8, 2.6 and so on. The loop
    // condition also keeps the division below away from a zero length.
    while (noCollisionOffset.length() >= kPullStep) {
        if (DoubleViewingPosCheck(baseTempPosition + aimRotation * noCollisionOffset)) break;
        float l = noCollisionOffset.length();
        noCollisionOffset = noCollisionOffset * ((l - kPullStep) / l);
    }
    // Nothing was clear, or the offset was short to begin with: the camera goes to the pivot
    // itself.
    if (noCollisionOffset.length() < kPullStep) noCollisionOffset = eng::Vec3::zero();

    // A custom offset shortened at all is given up entirely for the default pivot with no camera
    // offset; the default one simply uses its shortened length.
    bool customOffsetCollision = isCustomOffset && noCollisionOffset.sqr_length() < targetCamOffset.sqr_length();
    eng::Vec3 pivotAim = customOffsetCollision ? pivotOffset : targetPivotOffset;
    eng::Vec3 camAim = customOffsetCollision ? eng::Vec3::zero() : noCollisionOffset;

    // With smooth 10, dt 0.02 covers a fifth of the gap, and a frame of 0.1 s or longer covers it
    // all without overshooting.
    float t = eng::clamp01(smooth * dt);
    smoothPivotOffset = eng::lerp(smoothPivotOffset, pivotAim, t);
    smoothCamOffset = eng::lerp(smoothCamOffset, camAim, t);

    cam->set_position(player->position() + camYRotation * smoothPivotOffset + aimRotation * smoothCamOffset);
}

void ThirdPersonOrbitCamBasic::SetTargetOffsets(eng::Vec3 newPivotOffset, eng::Vec3 newCamOffset) {
    targetPivotOffset = newPivotOffset;
    targetCamOffset = newCamOffset;
    isCustomOffset = true;
}

void ThirdPersonOrbitCamBasic::ResetTargetOffsets() {
    targetPivotOffset = pivotOffset;
    targetCamOffset = camOffset;
    isCustomOffset = false;
}

// The single-axis setters leave isCustomOffset alone, so they do not change how a blocked view is
// handled.
void ThirdPersonOrbitCamBasic::ResetYCamOffset() { targetCamOffset.y = camOffset.y; }
void ThirdPersonOrbitCamBasic::SetYCamOffset(float y) { targetCamOffset.y = y; }
void ThirdPersonOrbitCamBasic::SetXCamOffset(float x) { targetCamOffset.x = x; }
void ThirdPersonOrbitCamBasic::SetFOV(float customFOV) { targetFOV = customFOV; }
void ThirdPersonOrbitCamBasic::ResetFOV() { targetFOV = defaultFOV; }
void ThirdPersonOrbitCamBasic::SetMaxVerticalAngle(float angle) { targetMaxVerticalAngle = angle; }
void ThirdPersonOrbitCamBasic::ResetMaxVerticalAngle() { targetMaxVerticalAngle = maxVerticalAngle; }

// Distance the smoothed pivot still has to go to the given offset.
float ThirdPersonOrbitCamBasic::GetCurrentPivotMagnitude(eng::Vec3 finalPivotOffset) const {
    return (finalPivotOffset - smoothPivotOffset).length();
}

// The far end is the default pivot, even while a custom pivot offset is the target.
bool ThirdPersonOrbitCamBasic::ViewingPosCheck(eng::Vec3 checkPos) const {
    return clear_between(*player, checkPos, player->position() + pivotOffset);
}

bool ThirdPersonOrbitCamBasic::ReverseViewingPosCheck(eng::Vec3 checkPos) const {
    return clear_between(*player, player->position() + pivotOffset, checkPos);
}

bool ThirdPersonOrbitCamBasic::DoubleViewingPosCheck(eng::Vec3 checkPos) const {
    return ViewingPosCheck(checkPos) && ReverseViewingPosCheck(checkPos);
}

void register_ThirdPersonOrbitCamBasic() {
    using C = ThirdPersonOrbitCamBasic;
    // when_created overwrites angleH, cam, the default field of view, the targets and the smoothed
    // offsets, so values given to those fields earlier do not last; angleV is kept.
    eng::register_class<C>("ThirdPersonOrbitCamBasic")
        .field("player", &C::player)
        .field("pivotOffset", &C::pivotOffset)
        .field("camOffset", &C::camOffset)
        .field("smooth", &C::smooth)
        .field("horizontalAimingSpeed", &C::horizontalAimingSpeed)
        .field("verticalAimingSpeed", &C::verticalAimingSpeed)
        .field("maxVerticalAngle", &C::maxVerticalAngle)
        .field("minVerticalAngle", &C::minVerticalAngle)
        .field("XAxis", &C::XAxis)
        .field("YAxis", &C::YAxis)
        .field("angleH", &C::angleH)
        .field("angleV", &C::angleV)
        .field("cam", &C::cam)
        .field("smoothPivotOffset", &C::smoothPivotOffset)
        .field("smoothCamOffset", &C::smoothCamOffset)
        .field("targetPivotOffset", &C::targetPivotOffset)
        .field("targetCamOffset", &C::targetCamOffset)
        .field("defaultFOV", &C::defaultFOV)
        .field("targetFOV", &C::targetFOV)
        .field("targetMaxVerticalAngle", &C::targetMaxVerticalAngle)
        .field("isCustomOffset", &C::isCustomOffset)
        .op("ResetTargetOffsets", &C::ResetTargetOffsets)
        .op("ResetYCamOffset", &C::ResetYCamOffset)
        .op("SetYCamOffset", &C::SetYCamOffset)
        .op("SetXCamOffset", &C::SetXCamOffset)
        .op("SetFOV", &C::SetFOV)
        .op("ResetFOV", &C::ResetFOV)
        .op("SetMaxVerticalAngle", &C::SetMaxVerticalAngle)
        .op("ResetMaxVerticalAngle", &C::ResetMaxVerticalAngle);
}

}  // namespace game
