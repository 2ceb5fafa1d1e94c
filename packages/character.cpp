/*
 * Moves a capsule body from input values and keeps an orbit camera behind its target. In a physics
 * step update_motor() comes first: it finds the ground, ends jumps and sets friction, and
 * control_locomotion() then relies on that ground state. The camera closes the loop, because its
 * heading decides which way the motor's forward input points. rotate_camera() only changes angles,
 * which the next placement applies.
 */
#include "packages/character.hpp"

#include <cmath>

#include "engine/animation.hpp"
#include "engine/camera.hpp"
#include "packages/touch_controls.hpp"
#include "packages/tween.hpp"

namespace pkg {

using eng::Vec3;

namespace {

constexpr float kMoving = 0.05f;     // input magnitude below which the character stands
constexpr float kMinAirTime = 0.1f;  // s after take-off before a landing can count

// Returns zero for a vertical or nearly vertical vector, since normalising it would divide by
// almost nothing; callers test for that zero.
Vec3 flat_unit(Vec3 v) {
    v.y = 0;
    return v.length() > 1e-5f ? v.normalized() : Vec3{};
}

}  // namespace

// ---------------------------------------------------------------- motor

void CharacterMotor::init() {
    // Looks the components up again when either reference has turned null, so the passes can call
    // this every time.
    if (ready_ && body_ && capsule_) return;
    auto* rb = get_component<eng::Rigidbody>();
    if (!rb) eng::setup_error("CharacterMotor on " + object().path() + " needs a Rigidbody");
    auto* cap = get_component<eng::CapsuleCollider>();
    if (!cap) eng::setup_error("CharacterMotor on " + object().path() + " needs a CapsuleCollider");
    body_ = rb;
    capsule_ = cap;
    anim_ = get_component<eng::Animator>();
    if (!anim_) anim_ = object().get_component_in_children<eng::Animator>();
    // Turning is ours; contacts must not tip the capsule over.
    rb->freeze_rotation = true;
    ready_ = true;
}

void CharacterMotor::first_frame() { init(); }

void CharacterMotor::physics_step() {
    if (!drive_itself) return;
    update_motor();
    control_locomotion();
    control_rotation();
}

void CharacterMotor::every_frame() {
    if (drive_itself) update_animator();
}

float CharacterMotor::input_magnitude() const {
    // NaN or infinity counts as no input, or it would spread into the body's velocity. The cap
    // keeps diagonals from being faster: (1, 1) has length 1.41 and gives 1, while (0.3, 0.4)
    // gives 0.5.
    float h = std::isfinite(input_horizontal) ? input_horizontal : 0.0f;
    float v = std::isfinite(input_vertical) ? input_vertical : 0.0f;
    return std::min(1.0f, std::sqrt(h * h + v * v));
}

bool CharacterMotor::is_sprinting() const { return sprint_ && input_magnitude() > kMoving; }

float CharacterMotor::top_speed() const {
    if (is_sprinting()) return sprint_speed;
    return strafe_ ? strafe_speed : run_speed;
}

Vec3 CharacterMotor::view_forward() const {
    if (!view) return Vec3::forward();
    Vec3 f = flat_unit(view->forward());
    if (f == Vec3{}) f = flat_unit(view->up());  // looking straight down: its up points ahead
    return f == Vec3{} ? Vec3::forward() : f;
}

Vec3 CharacterMotor::move_direction() const {
    if (input_magnitude() <= 0) return {};
    float h = std::isfinite(input_horizontal) ? input_horizontal : 0.0f;
    float v = std::isfinite(input_vertical) ? input_vertical : 0.0f;
    Vec3 f = view_forward();
    // Forward turned a quarter to the right: (0, 0, 1) gives (1, 0, 0). The result carries
    // direction only; control_locomotion() multiplies the input magnitude back in.
    Vec3 r{f.z, 0, -f.x};
    return (f * v + r * h).normalized();
}

void CharacterMotor::check_ground() {
    eng::Bounds b = capsule_->bounds();
    float r = std::max(0.01f, std::min(b.extents.x, b.extents.z));
    Vec3 bottom{b.center.x, b.min().y, b.center.z};
    // Start a half-radius sphere one radius up, so resting contact never has it start inside
    // the ground (a cast ignores what it starts in).
    float cast_r = 0.5f * r;
    // With r = 0.3 the sphere has radius 0.15 and its underside starts 0.15 above the capsule's
    // bottom. That gap is taken off the hit distance: 0.15 means standing, 0.35 means 0.2 m of
    // air.
    Vec3 origin = bottom + Vec3::up() * r;
    eng::CastOptions o;
    o.hit_triggers = false;
    o.ignore_body = body_.get();
    o.ignore_object = &object();
    eng::RaycastHit hit;
    constexpr float kLookDown = 20;
    if (eng::sphere_cast(origin, cast_r, -Vec3::up(), kLookDown, hit, o))
        ground_distance_ = std::max(0.0f, hit.distance - (r - cast_r));
    else
        ground_distance_ = eng::kInfinity;
    grounded_ = ground_distance_ <= ground_check_distance;
}

void CharacterMotor::update_motor() {
    init();
    float dt = eng::time().delta;
    if (jumping_) air_time_ += dt;
    check_ground();
    if (jumping_) {
        // A jump at 4.85 m/s is only about 0.1 m up after 0.02 s, still within the default
        // ground_check_distance, so the test would report ground and allow full acceleration.
        // After this window a landing also needs the body to have stopped rising.
        if (air_time_ < kMinAirTime) grounded_ = false;  // still leaving the ground
        else if (grounded_ && body_->velocity().y <= 0.01f) jumping_ = false;
    }
    // Standing still holds on slopes; moving or flying the motor alone sets the pace.
    bool hold = grounded_ && !jumping_ && input_magnitude() <= kMoving;
    float f = hold ? idle_friction : 0.0f;
    if (capsule_->material.static_friction != f || capsule_->material.dynamic_friction != f) capsule_->set_friction(f);
}

void CharacterMotor::control_locomotion() {
    init();
    float dt = eng::time().delta;
    Vec3 v = body_->velocity();
    Vec3 ground{v.x, 0, v.z};
    float mag = input_magnitude();
    if (!grounded_ && mag <= kMoving) return;  // airborne without input: keep the momentum
    Vec3 want = move_direction() * (top_speed() * mag);
    // With the defaults and a 0.02 s step the velocity changes by at most 0.6 m/s, so 0 to 4 m/s
    // takes 7 steps; in the air the change is 0.18. Without input on the ground the same rate
    // brakes the body.
    float rate = acceleration * (grounded_ ? 1.0f : air_control) * dt;
    ground = eng::move_towards(ground, want, rate);
    // The vertical part goes back as read, so gravity and jumps are untouched.
    body_->set_velocity({ground.x, v.y, ground.z});
}

void CharacterMotor::control_rotation() {
    init();
    Vec3 facing;
    if (strafe_) {
        if (view) facing = view_forward();
    } else if (input_magnitude() > kMoving) {
        facing = move_direction();
    }
    if (facing == Vec3{}) return;
    eng::Quat want = eng::Quat::look_rotation(facing);
    eng::Quat now = body_->rotation();
    body_->set_rotation(eng::rotate_towards(now, want, turn_speed * eng::time().delta));
}

bool CharacterMotor::can_jump() const { return ready_ && body_ && grounded_ && !jumping_; }

bool CharacterMotor::jump() {
    if (!can_jump()) return false;
    Vec3 v = body_->velocity();
    // The speed that reaches a height h is sqrt(2gh): 1.2 m under 9.81 m/s² needs 4.85 m/s. It
    // replaces any vertical speed. The floor at 0 keeps a negative height from giving NaN.
    v.y = std::sqrt(2.0f * std::fabs(eng::physics_gravity().y) * std::max(0.0f, jump_height));
    body_->set_velocity(v);
    capsule_->set_friction(0);
    // Set now rather than by the next update_motor(), so a second jump() before it is refused.
    jumping_ = true;
    grounded_ = false;
    air_time_ = 0;
    return true;
}

void CharacterMotor::update_animator() {
    if (!anim_) return;
    float dt = eng::time().delta;
    float h = std::isfinite(input_horizontal) ? std::clamp(input_horizontal, -1.0f, 1.0f) : 0.0f;
    float v = std::isfinite(input_vertical) ? std::clamp(input_vertical, -1.0f, 1.0f) : 0.0f;
    float mag = input_magnitude() * (is_sprinting() ? 1.5f : 1.0f);
    anim_->set_float("InputHorizontal", h, 0.1f, dt);
    anim_->set_float("InputVertical", v, 0.1f, dt);
    anim_->set_float("InputMagnitude", mag, 0.1f, dt);
    // With no ground in reach the distance is infinite; the Animator gets the cast's reach, 20, as
    // a finite number instead.
    anim_->set_float("GroundDistance", std::isfinite(ground_distance_) ? ground_distance_ : 20.0f);
    anim_->set_float("VerticalVelocity", body_ ? body_->velocity().y : 0.0f);
    anim_->set_bool("IsGrounded", grounded_);
    anim_->set_bool("IsSprinting", is_sprinting());
    anim_->set_bool("IsStrafing", strafe_);
    anim_->set_bool("IsJumping", jumping_);
}

// ---------------------------------------------------------------- camera

void FollowCamera::set_target(eng::Object& t) {
    target = &t;
    yaw_ = t.euler_angles().y;
    if (auto* m = t.get_component<CharacterMotor>(); m && !m->view) m->view = &object();
    place(0, true);
}

void FollowCamera::rotate_camera(float x, float y) {
    // The wrap keeps yaw small: 350 + 5 * 3 = 365 becomes 5. Non-finite values are dropped for
    // each axis, because the stored angle would never recover from them.
    if (std::isfinite(x)) yaw_ = std::fmod(yaw_ + x * x_speed, 360.0f);
    if (std::isfinite(y)) pitch_ = std::clamp(pitch_ - y * y_speed, y_min, y_max);
}

void FollowCamera::set_field_of_view(float fov) {
    if (!(fov > 0)) return;
    field_of_view = fov;
    if (auto* cam = get_component<eng::Camera>()) cam->field_of_view = fov;
}

void FollowCamera::first_frame() {
    if (field_of_view > 0) set_field_of_view(field_of_view);
    // A target given as a field goes through set_target() here to pick up its heading and offer
    // itself as view. One already placed is skipped, which keeps turns made since.
    if (target && !placed_) set_target(*target);
}

void FollowCamera::after_every_frame() {
    if (!target) return;
    // Snaps if the target arrived only after the first frame; easing would start from the world
    // origin.
    place(eng::time().delta, !placed_);
}

void FollowCamera::place(float dt, bool snap) {
    eng::Object& t = *target;
    pitch_ = std::clamp(pitch_, y_min, y_max);
    Vec3 want_pivot = t.position() + Vec3::up() * height;
    // A smoothing of 10 at 0.02 s gives 0.2, a fifth of the remaining way. Long frames are capped
    // at 1, so the pivot cannot overshoot.
    float k = follow_smoothing > 0 ? eng::clamp01(follow_smoothing * dt) : 1.0f;
    pivot_ = snap ? want_pivot : eng::lerp(pivot_, want_pivot, k);

    eng::Quat rot = eng::Quat::euler(pitch_, yaw_, 0);
    Vec3 offset = rot * Vec3{side_offset, 0, -distance};
    float full = offset.length();
    Vec3 dir = offset.normalized();
    // A wall that allows 2 m brings the camera from 3.5 to 2 in one frame. Once it is gone, a k of
    // 0.2 gives 2.3, then 2.54.
    float allowed = full;
    if (avoid_walls && full > 0) {
        eng::CastOptions o;
        o.hit_triggers = false;
        o.ignore_object = &t;
        o.ignore_body = t.get_component<eng::Rigidbody>();
        eng::RaycastHit hit;
        // The distance is that of the sphere's centre, so the camera stays clip_radius off the
        // surface.
        if (eng::sphere_cast(pivot_, clip_radius, dir, full, hit, o)) allowed = hit.distance;
    }
    // In at once so no wall comes between; back out smoothly.
    if (snap || allowed < current_distance_) current_distance_ = allowed;
    else current_distance_ = std::min(allowed, eng::lerpf(current_distance_, allowed, k));

    object().set_position(pivot_ + dir * current_distance_);
    object().set_rotation(rot);
    placed_ = true;
}

// ---------------------------------------------------------------- registration

void register_character_tween_touch() {
    static bool done = false;
    if (done) return;
    done = true;
    using eng::register_class;
    // Scene files use these strings, so renaming one breaks them. The jump operation goes through
    // jump_op(), which drops the bool result.
    register_class<CharacterMotor>("CharacterMotor")
        .field("run_speed", &CharacterMotor::run_speed)
        .field("sprint_speed", &CharacterMotor::sprint_speed)
        .field("strafe_speed", &CharacterMotor::strafe_speed)
        .field("acceleration", &CharacterMotor::acceleration)
        .field("air_control", &CharacterMotor::air_control)
        .field("turn_speed", &CharacterMotor::turn_speed)
        .field("jump_height", &CharacterMotor::jump_height)
        .field("ground_check_distance", &CharacterMotor::ground_check_distance)
        .field("idle_friction", &CharacterMotor::idle_friction)
        .field("view", &CharacterMotor::view)
        .field("drive_itself", &CharacterMotor::drive_itself)
        .op("init", &CharacterMotor::init)
        .op("jump", &CharacterMotor::jump_op)
        .op("toggle_strafe", &CharacterMotor::toggle_strafe)
        .op("set_sprint", &CharacterMotor::set_sprint)
        .op("set_strafe", &CharacterMotor::set_strafe);
    register_class<FollowCamera>("FollowCamera")
        .field("target", &FollowCamera::target)
        .field("distance", &FollowCamera::distance)
        .field("height", &FollowCamera::height)
        .field("side_offset", &FollowCamera::side_offset)
        .field("follow_smoothing", &FollowCamera::follow_smoothing)
        .field("x_speed", &FollowCamera::x_speed)
        .field("y_speed", &FollowCamera::y_speed)
        .field("y_min", &FollowCamera::y_min)
        .field("y_max", &FollowCamera::y_max)
        .field("field_of_view", &FollowCamera::field_of_view)
        .field("avoid_walls", &FollowCamera::avoid_walls)
        .field("clip_radius", &FollowCamera::clip_radius)
        .op("set_target", &FollowCamera::set_target_op);
    register_tween();
    register_touch_controls();
}

}  // namespace pkg
