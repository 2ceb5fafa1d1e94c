/*
 * Shares one robot between its movement behaviours. Behaviours subscribe once, and the one whose
 * code equals currentBehaviour gets the physics and late steps, unless overriding behaviours take
 * its place. A temporary lock turns that round: while it is held, the current behaviour runs even
 * if overrides exist. Steering, sprint and ground state are read once a frame and shared with the
 * behaviours through the getters, the animator and the camera script.
 */
#include "game/control/BasicBehaviour.hpp"

#include <algorithm>

#include "engine/registry.hpp"
#include "game/control/ThirdPersonOrbitCamBasic.hpp"

namespace game {

namespace {

bool runs(const eng::Ref<GenericBehaviour>& b) { return b && b->active_and_enabled(); }

}  // namespace

void BasicBehaviour::when_created() {
    // The lists start empty here, so a subscription made before this call would be lost; the
    // behaviours subscribe later, in first_frame.
    behaviours.items.clear();
    overridingBehaviours.items.clear();
    anim = get_component<eng::Animator>();
    hFloat = eng::Animator::string_to_hash("H");
    vFloat = eng::Animator::string_to_hash("V");
    groundedBool = eng::Animator::string_to_hash("Grounded");

    // References stay empty when the robot lacks a part; using one is the setup error.
    camScript = playerCamera ? playerCamera->get_component<ThirdPersonOrbitCamBasic>() : nullptr;
    rBody = get_component<eng::Rigidbody>();
    col_ = get_component<eng::Collider>();
    // The ground test takes its sphere radius from these extents, measured once, so later changes
    // of the capsule's direction do not alter it.
    if (col_) colExtents = col_->bounds_extents();
}

void BasicBehaviour::every_frame() {
    eng::Input& in = eng::input();
    float dt = eng::time().delta;
    h = in.axis("Horizontal");
    v = in.axis("Vertical");

    anim->set_float(hFloat, h, 0.1f, dt);
    anim->set_float(vFloat, v, 0.1f, dt);

    sprint = in.button(sprintButton);

    // The flag makes ResetFOV run once, on the first frame after a sprint. Resetting on every
    // other frame would overwrite a field of view set through SetFOV.
    if (IsSprinting()) {
        changedFOV = true;
        camScript->targetFOV = sprintFOV;
    } else if (changedFOV) {
        camScript->ResetFOV();
        changedFOV = false;
    }

    anim->set_bool(groundedBool, IsGrounded());
}

bool BasicBehaviour::run_in_control(void (GenericBehaviour::*step)()) {
    bool ran = false;
    if (behaviourLocked > 0 || overridingBehaviours.size() == 0) {
        for (int i = 0; i < behaviours.size(); ++i) {
            // A counted reference and an index are used because a step may change the list while
            // it runs; the size is read again on each pass.
            eng::Ref<GenericBehaviour> b = behaviours[i];
            if (runs(b) && b->GetBehaviourCode() == currentBehaviour) {
                ran = true;
                ((*b).*step)();
            }
        }
    } else {
        for (int i = 0; i < overridingBehaviours.size(); ++i) {
            eng::Ref<GenericBehaviour> b = overridingBehaviours[i];
            if (b) ((*b).*step)();
        }
    }
    // Overriding behaviours do not count as having run, so physics_step checks for them
    // separately.
    return ran;
}

void BasicBehaviour::physics_step() {
    bool ran = run_in_control(&GenericBehaviour::LocalFixedUpdate);
    // With nobody in control, for instance when the current behaviour is disabled, the robot still
    // falls and finishes turning to its last heading.
    if (!ran && overridingBehaviours.size() == 0) {
        rBody->use_gravity = true;
        Repositioning();
    }
}

void BasicBehaviour::after_every_frame() { run_in_control(&GenericBehaviour::LocalLateUpdate); }

void BasicBehaviour::SubscribeBehaviour(GenericBehaviour& behaviour) { behaviours.push_back(&behaviour); }

void BasicBehaviour::RegisterDefaultBehaviour(int behaviourCode) {
    defaultBehaviour = behaviourCode;
    currentBehaviour = behaviourCode;
}

void BasicBehaviour::RegisterBehaviour(int behaviourCode) {
    // Control can be taken only from the default behaviour. If another one already holds it, the
    // request is dropped without notice, so the caller has to check IsCurrentBehaviour, as flight
    // does.
    if (currentBehaviour == defaultBehaviour) currentBehaviour = behaviourCode;
}

void BasicBehaviour::UnregisterBehaviour(int behaviourCode) {
    // A behaviour can give up only its own turn; a call from one that is not current changes
    // nothing.
    if (currentBehaviour == behaviourCode) currentBehaviour = defaultBehaviour;
}

bool BasicBehaviour::OverrideWithBehaviour(GenericBehaviour& behaviour) {
    if (IsOverriding(&behaviour)) return false;
    // Only the first override interrupts the current behaviour, so OnOverride is not repeated when
    // more overrides join. It is called before the list grows.
    if (overridingBehaviours.size() == 0) {
        for (int i = 0; i < behaviours.size(); ++i) {
            eng::Ref<GenericBehaviour> b = behaviours[i];
            if (runs(b) && b->GetBehaviourCode() == currentBehaviour) b->OnOverride();
        }
    }
    overridingBehaviours.push_back(&behaviour);
    return true;
}

bool BasicBehaviour::RevokeOverridingBehaviour(GenericBehaviour& behaviour) {
    auto& items = overridingBehaviours.items;
    auto it = std::find_if(items.begin(), items.end(), [&](const auto& b) { return b.raw() == &behaviour; });
    if (it == items.end()) return false;
    items.erase(it);
    return true;
}

bool BasicBehaviour::IsOverriding(const GenericBehaviour* behaviour) const {
    // Null asks whether anything at all is overriding.
    if (!behaviour) return overridingBehaviours.size() > 0;
    for (const auto& b : overridingBehaviours)
        if (b.raw() == behaviour) return true;
    return false;
}

bool BasicBehaviour::GetTempLockStatus(int behaviourCodeIgnoreSelf) const {
    // True when somebody other than the given code holds the lock. With the default 0 a lock by
    // anyone counts; passing the holder's own code gives false.
    return behaviourLocked != 0 && behaviourLocked != behaviourCodeIgnoreSelf;
}

void BasicBehaviour::LockTempBehaviour(int behaviourCode) {
    // The first holder keeps the lock until UnlockTempBehaviour is called with the same code;
    // later requests are ignored.
    if (behaviourLocked == 0) behaviourLocked = behaviourCode;
}

void BasicBehaviour::UnlockTempBehaviour(int behaviourCode) {
    if (behaviourLocked == behaviourCode) behaviourLocked = 0;
}

bool BasicBehaviour::IsSprinting() const { return sprint && CanSprint(); }

bool BasicBehaviour::CanSprint() const {
    // One refusal is enough, and subscribed behaviours are asked even when they are not the
    // current one.
    for (const auto& b : behaviours)
        if (b && !b->AllowSprint()) return false;
    for (const auto& b : overridingBehaviours)
        if (b && !b->AllowSprint()) return false;
    return true;
}

bool BasicBehaviour::IsGrounded() const {
    float r = colExtents.x;
    // The sphere starts with its centre 2r above the robot's position and travels r + 0.2 down.
    // With r = 0.3 its lowest point goes from 0.3 above the position to 0.2 below, which tolerates
    // small gaps and steps.
    eng::Vec3 origin = object().position() + eng::Vec3::up() * (2 * r);
    // The robot's own colliders and trigger volumes are not ground.
    eng::CastOptions options;
    options.hit_triggers = false;
    options.ignore_object = &object();
    eng::RaycastHit hit;
    (void)col_.checked();
    return eng::sphere_cast(origin, r, -eng::Vec3::up(), r + 0.2f, hit, options);
}

void BasicBehaviour::Repositioning() {
    if (lastDirection == eng::Vec3::zero()) return;
    // The stored direction itself is flattened, so a climb or dive left over from flight is gone
    // and the robot levels out.
    lastDirection.y = 0;
    // A purely vertical direction has no heading to turn to.
    if (lastDirection == eng::Vec3::zero()) return;
    eng::Quat targetRotation = eng::Quat::look_rotation(lastDirection);
    // Each call covers a fixed share of the remaining turn, 6 percent at 0.06. No frame time is
    // involved, so the speed depends on how often this is called.
    eng::Quat newRotation = eng::Quat::slerp(rBody->rotation(), targetRotation, turnSmoothing);
    rBody->move_rotation(newRotation);
}

void register_BasicBehaviour() {
    using C = BasicBehaviour;
    // The private col_ is not among the registered fields; when_created looks it up.
    eng::register_class<C>("BasicBehaviour")
        .field("playerCamera", &C::playerCamera)
        .field("turnSmoothing", &C::turnSmoothing)
        .field("sprintFOV", &C::sprintFOV)
        .field("sprintButton", &C::sprintButton)
        .field("h", &C::h)
        .field("v", &C::v)
        .field("currentBehaviour", &C::currentBehaviour)
        .field("defaultBehaviour", &C::defaultBehaviour)
        .field("behaviourLocked", &C::behaviourLocked)
        .field("lastDirection", &C::lastDirection)
        .field("anim", &C::anim)
        .field("camScript", &C::camScript)
        .field("sprint", &C::sprint)
        .field("changedFOV", &C::changedFOV)
        .field("hFloat", &C::hFloat)
        .field("vFloat", &C::vFloat)
        .field("behaviours", &C::behaviours)
        .field("overridingBehaviours", &C::overridingBehaviours)
        .field("rBody", &C::rBody)
        .field("groundedBool", &C::groundedBool)
        .field("colExtents", &C::colExtents)
        .op("RegisterDefaultBehaviour", &C::RegisterDefaultBehaviour)
        .op("RegisterBehaviour", &C::RegisterBehaviour)
        .op("UnregisterBehaviour", &C::UnregisterBehaviour)
        .op("LockTempBehaviour", &C::LockTempBehaviour)
        .op("UnlockTempBehaviour", &C::UnlockTempBehaviour)
        .op("Repositioning", &C::Repositioning);
}

}  // namespace game
