#pragma once
// Third-person character: a motor on a capsule Rigidbody and the camera that follows it.
//
// The motor does not read input itself: an input component (the game's) writes its move
// values, switches and requests every frame, and calls its passes:
//
//   first frame:    motor.init();  camera.set_target(character)
//   every frame:    motor.set_input(h, v); motor.set_sprint(..); motor.toggle_strafe();
//                   if (motor.can_jump()) motor.jump();  camera.rotate_camera(mx, my);
//                   motor.update_animator();
//   physics step:   motor.update_motor(); motor.control_locomotion(); motor.control_rotation();
//
// With `drive_itself` set the motor runs those passes on its own (its input values are then
// whatever code last wrote).
//
// Moves are relative to the heading of `view` (the follow camera sets itself there when given
// the character as target); without a view, "forward" is world +Z and "right" world +X.
//
// Animator parameters written by update_animator() on the character's Animator (on the
// object or below it; none is fine):
//   floats "InputHorizontal", "InputVertical" (the move values, -1..1, damped 0.1 s),
//          "InputMagnitude" (0..1 moving, 1.5 sprinting, damped 0.1 s),
//          "GroundDistance" (m below the capsule), "VerticalVelocity" (m/s)
//   bools  "IsGrounded", "IsSprinting", "IsStrafing", "IsJumping"
//
// Scene-file names:
//   CharacterMotor  run_speed (4), sprint_speed (6), strafe_speed (3), acceleration (30),
//                   air_control (0.3), turn_speed (720), jump_height (1.2),
//                   ground_check_distance (0.2), idle_friction (1), view, drive_itself (false)
//                   [init(), jump(), toggle_strafe(), set_sprint(bool), set_strafe(bool)]
//   FollowCamera    target, distance (3.5), height (1.4), side_offset (0), follow_smoothing (10),
//                   x_speed (3), y_speed (3), y_min (-40), y_max (70), field_of_view (0 = the
//                   Camera's own), avoid_walls (true), clip_radius (0.2)  [set_target(object)]
#include <string>

#include "engine/animation.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"

namespace pkg {

// Registers the character, tweening and touch-control components. Idempotent.
void register_character_tween_touch();

class CharacterMotor : public eng::Behaviour {
public:
    // ---- tuning ----
    float run_speed = 4;       // m/s at full input
    float sprint_speed = 6;    // m/s at full input while sprinting
    float strafe_speed = 3;    // m/s at full input while strafing (not sprinting)
    float acceleration = 30;   // m/s² towards the wanted ground velocity
    float air_control = 0.3f;  // share of `acceleration` while airborne
    float turn_speed = 720;    // degrees per second towards the move direction
    float jump_height = 1.2f;  // m of take-off height
    float ground_check_distance = 0.2f;  // m below the capsule that still counts as ground
    float idle_friction = 1;   // friction of the capsule while standing; 0 while moving or airborne
    eng::Ref<eng::Object> view;
    bool drive_itself = false;

    // ---- input, written by the input component ----
    float input_horizontal = 0;  // sideways, -1..1
    float input_vertical = 0;    // forward, -1..1
    void set_input(float horizontal, float vertical) {
        input_horizontal = horizontal;
        input_vertical = vertical;
    }
    void set_sprint(bool on) { sprint_ = on; }
    void set_strafe(bool on) { strafe_ = on; }
    void toggle_strafe() { strafe_ = !strafe_; }
    void set_view(eng::Object* o) { view = o; }
    // Grounded, not already in a jump, and set up.
    bool can_jump() const;
    // Starts a jump when can_jump(); returns whether it did.
    bool jump();
    void jump_op() { jump(); }

    // ---- passes ----
    // Takes the Rigidbody and CapsuleCollider of the object (setup errors when missing) and
    // the Animator; keeps the body upright. Repeated calls do nothing.
    void init();
    void update_motor();        // ground test, landing, capsule friction
    void control_locomotion();  // ground velocity towards the move input
    void control_rotation();    // turn towards the move direction, or the view while strafing
    void update_animator();

    // ---- state ----
    bool is_grounded() const { return grounded_; }
    bool is_jumping() const { return jumping_; }
    bool sprint_requested() const { return sprint_; }
    // Sprint switched on and the character moving.
    bool is_sprinting() const;
    bool is_strafing() const { return strafe_; }
    float input_magnitude() const;  // 0..1
    float ground_distance() const { return ground_distance_; }  // m; infinity when nothing below
    // The wanted move direction in the world (unit or zero) from the input and the view.
    eng::Vec3 move_direction() const;
    eng::Rigidbody* body() const { return body_.get(); }
    eng::Animator* animator() const { return anim_.get(); }

    void first_frame() override;
    void physics_step() override;
    void every_frame() override;

private:
    float top_speed() const;
    void check_ground();
    eng::Vec3 view_forward() const;

    eng::Ref<eng::Rigidbody> body_;
    eng::Ref<eng::CapsuleCollider> capsule_;
    eng::Ref<eng::Animator> anim_;
    bool ready_ = false;
    bool sprint_ = false;
    bool strafe_ = false;
    bool grounded_ = false;
    bool jumping_ = false;
    float air_time_ = 0;  // since take-off
    float ground_distance_ = eng::kInfinity;
};

// Orbit camera behind a target: turned by two look values, kept clear of walls.
class FollowCamera : public eng::Behaviour {
public:
    eng::Ref<eng::Object> target;
    float distance = 3.5f;          // m from the pivot
    float height = 1.4f;            // pivot above the target's position
    float side_offset = 0;          // m to the right of the pivot (a shoulder view)
    float follow_smoothing = 10;    // 1/s; 0 snaps to the target every frame
    float x_speed = 3;              // degrees per unit of look value
    float y_speed = 3;
    float y_min = -40;              // pitch limits in degrees, positive looks down on the target
    float y_max = 70;
    float field_of_view = 0;        // > 0: given to the Camera on the first frame and by set_field_of_view
    bool avoid_walls = true;
    float clip_radius = 0.2f;

    // Follows `t` from now on, placed behind it at once. A CharacterMotor on `t` without a view
    // takes this camera as its view.
    void set_target(eng::Object& t);
    void set_target_op(eng::Object* t) {
        if (t) set_target(*t);
    }
    // Turns by look values (e.g. the axes "Mouse X", "Mouse Y"); y positive raises the view.
    void rotate_camera(float x, float y);
    void set_field_of_view(float fov);

    float yaw() const { return yaw_; }
    float pitch() const { return pitch_; }  // positive: above the target, looking down
    // Distance in use after the wall test.
    float current_distance() const { return current_distance_; }

    void first_frame() override;
    void after_every_frame() override;

private:
    void place(float dt, bool snap);

    float yaw_ = 0;
    float pitch_ = 10;
    eng::Vec3 pivot_{};
    float current_distance_ = 0;
    bool placed_ = false;
};

}  // namespace pkg
