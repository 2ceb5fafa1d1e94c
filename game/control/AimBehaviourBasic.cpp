/*
 * Runs the robot's aiming: the aim button starts timed sequences that switch aim on or off, and
 * the flag then drives the animator, the camera offsets and sprinting. While aiming is set up,
 * this behaviour overrides the others in the manager, and that override must be revoked when
 * aiming ends or the component is disabled. The sequences check aim again after their waits, since
 * the button can change meanwhile. The interface pass separately centres the crosshair and shows
 * it once the camera pivot is close enough.
 */
#include "game/control/AimBehaviourBasic.hpp"

#include <cmath>

#include "engine/registry.hpp"
#include "game/control/BasicBehaviour.hpp"
#include "game/control/ThirdPersonOrbitCamBasic.hpp"
#include "game/control/robot_heading.hpp"

namespace game {

namespace {

constexpr float kCrosshairPivotTolerance = 0.05f;

// The rectangle the image is laid out in, and the screen (its canvas), in canvas units.
struct Layout {
    eng::Rect parent{0, 0, 1280, 720};
    eng::Vec2 screen{1280, 720};
};

// Walks up from the image: the nearest RectTransform gives the parent rectangle and the first
// Canvas gives the screen size and ends the walk. With no rectangle in between, the whole screen
// serves as parent; with no canvas, the 1280 by 720 default stays.
Layout layout_of(const eng::Object& image) {
    Layout l;
    bool parent_found = false;
    for (const eng::Object* o = image.parent(); o; o = o->parent()) {
        if (auto* canvas = o->get_component<eng::Canvas>()) {
            l.screen = canvas->reference_size;
            if (!parent_found) l.parent = {0, 0, l.screen.x, l.screen.y};
            return l;
        }
        if (auto* rt = o->get_component<eng::RectTransform>(); rt && !parent_found) {
            l.parent = rt->canvas_rect();
            parent_found = true;
        }
    }
    if (!parent_found) l.parent = {0, 0, l.screen.x, l.screen.y};
    return l;
}

// Puts the picture's top-left corner at (screen / 2 - size / 2) in whole units, counted from
// the screen's top-left corner, wherever its parent sits.
void centre_on_screen(eng::Image& image) {
    auto* rt = image.get_component<eng::RectTransform>();
    if (!rt) return;  // no size of its own: left where the scene put it
    Layout l = layout_of(image.object());
    int w = static_cast<int>(rt->size.x), h = static_cast<int>(rt->size.y);
    // For a 64 by 64 image on a 1280 by 720 screen, left is 640 - 32 = 608 and top is 360 - 32 =
    // 328, which makes bottom 720 - 328 - 64 = 328.
    int left = static_cast<int>(l.screen.x) / 2 - w / 2;
    int top = static_cast<int>(l.screen.y) / 2 - h / 2;
    // Canvas rectangles count y upwards from the bottom.
    float bottom = l.screen.y - static_cast<float>(top) - rt->size.y;
    // With anchors and pivot at the bottom-left corner, the offset is the distance from the
    // parent's corner. A parent at (100, 50) turns (608, 328) into (508, 278).
    rt->anchor_min = rt->anchor_max = {0, 0};
    rt->pivot = {0, 0};
    rt->offset = {static_cast<float>(left) - l.parent.x, bottom - l.parent.y};
}

}  // namespace

// every_frame passes this hash to the animator, so it has to be set first.
void AimBehaviourBasic::first_frame() { aimBool = eng::Animator::string_to_hash("Aim"); }

void AimBehaviourBasic::every_frame() {
    BasicBehaviour& manager = *behaviourManager;
    eng::Input& in = eng::input();
    float raw = in.axis_raw(aimButton);
    if (raw != 0 && !aim)
        start_sequence(ToggleAimOn(), "ToggleAimOn");
    else if (aim && raw == 0)
        start_sequence(ToggleAimOff(), "ToggleAimOff");

    canSprint = !aim;

    if (aim && in.button_down(shoulderButton)) {
        // Mirroring x on both offsets moves the camera to the other shoulder.
        aimCamOffset.x = -aimCamOffset.x;
        aimPivotOffset.x = -aimPivotOffset.x;
    }

    manager.GetAnim().set_bool(aimBool, aim);
}

eng::Seq AimBehaviourBasic::ToggleAimOn() {
    co_await eng::wait(0.05f);
    BasicBehaviour& manager = *behaviourManager;
    // Checked after the wait, so a lock or override that began in the meantime still stops the
    // aim.
    if (manager.GetTempLockStatus(behaviourCode) || manager.IsOverriding(this)) co_return;

    aim = true;
    // Each aim starts on the positive side: an x left at -0.4 by the shoulder button becomes 0.4
    // again.
    aimCamOffset.x = std::fabs(aimCamOffset.x);
    aimPivotOffset.x = std::fabs(aimPivotOffset.x);
    co_await eng::wait(0.1f);

    // The speed parameter is zeroed before the override takes over, so the animator does not keep
    // the last walking speed.
    manager.GetAnim().set_float(speedFloat, 0);
    manager.OverrideWithBehaviour(*this);
}

eng::Seq AimBehaviourBasic::ToggleAimOff() {
    aim = false;
    co_await eng::wait(0.3f);
    // Aiming began again meanwhile: that aim keeps the camera and the override.
    if (aim) co_return;
    BasicBehaviour& manager = *behaviourManager;
    manager.GetCamScript().ResetTargetOffsets();
    manager.GetCamScript().ResetMaxVerticalAngle();
    co_await eng::wait(0.05f);
    if (aim) co_return;
    manager.RevokeOverridingBehaviour(*this);
}

void AimBehaviourBasic::LocalFixedUpdate() {
    // Applied only while aiming; otherwise it would undo the offset reset in ToggleAimOff.
    if (aim) behaviourManager->GetCamScript().SetTargetOffsets(aimPivotOffset, aimCamOffset);
}

void AimBehaviourBasic::LocalLateUpdate() { AimManagement(); }

void AimBehaviourBasic::AimManagement() { Rotating(); }

void AimBehaviourBasic::Rotating() {
    BasicBehaviour& manager = *behaviourManager;
    eng::Vec3 forward = manager.playerCamera->forward();
    // Dropping the height keeps the stored direction level. A camera looking straight up or down
    // leaves no length, and the result is then zero.
    forward.y = 0;
    forward = normalized_or_zero(forward);
    manager.SetLastDirection(forward);

    eng::Quat targetRotation = eng::Quat::euler(0, manager.GetCamScript().GetH(), 0);
    eng::Quat current = object().rotation();
    // The turn rate grows with the remaining angle, so the robot turns fast at first and settles
    // gently. An angle of 20 with a smoothing of 0.15 gives 3, and a 0.02 s frame then covers 0.06
    // of the way.
    float minSpeed = eng::angle_between(current, targetRotation) * aimTurnSmoothing;
    object().set_rotation(eng::Quat::slerp(current, targetRotation, minSpeed * eng::time().delta));
}

void AimBehaviourBasic::interface_pass() {
    if (!crosshair) return;
    // The crosshair waits until the camera's pivot reading for the aim offset is within 0.05, so
    // it stays hidden while the camera is still moving in.
    bool on = behaviourManager->GetCamScript().GetCurrentPivotMagnitude(aimPivotOffset) <= kCrosshairPivotTolerance;
    if (on) centre_on_screen(*crosshair);
    show_crosshair(on);
}

// Switching the robot off ends the aim sequences for good; leaving the override behind would
// keep walking and flying out of control once the robot is back.
void AimBehaviourBasic::when_disabled() {
    eng::engine().stop_sequences(*this);
    show_crosshair(false);
    // Remembered before the flag is cleared, because the camera reset below depends on it.
    bool was_aiming = aim;
    aim = false;
    canSprint = true;
    BasicBehaviour* manager = behaviourManager.get();
    if (!manager) return;
    // The override can outlive the flag: ToggleAimOff clears aim at once but revokes only after
    // its waits. Testing both catches that case, while a robot that was not aiming leaves the
    // camera alone.
    bool was_overriding = manager->RevokeOverridingBehaviour(*this);
    if ((was_aiming || was_overriding) && manager->camScript) {
        manager->camScript->ResetTargetOffsets();
        manager->camScript->ResetMaxVerticalAngle();
    }
}

void AimBehaviourBasic::show_crosshair(bool on) {
    // Touches the image only when its state changes, as interface_pass calls this on every pass.
    if (crosshair && crosshair->enabled() != on) crosshair->set_enabled(on);
}

void register_AimBehaviourBasic() {
    using C = AimBehaviourBasic;
    // GenericBehaviour is named as the base type, so the class is registered as one of the
    // manager's behaviours.
    eng::register_class<C, GenericBehaviour>("AimBehaviourBasic")
        .field("aimButton", &C::aimButton)
        .field("shoulderButton", &C::shoulderButton)
        .field("crosshair", &C::crosshair)
        .field("aimTurnSmoothing", &C::aimTurnSmoothing)
        .field("aimPivotOffset", &C::aimPivotOffset)
        .field("aimCamOffset", &C::aimCamOffset)
        .field("aimBool", &C::aimBool)
        .field("aim", &C::aim)
        .op("AimManagement", &C::AimManagement);
}

}  // namespace game
