#pragma once
// Drone flight: a hovering flyer steered by the movement axes relative to its camera, its
// follow camera and spinning propellers. Used by the game's flying robot.
//
// Scene-file names (class: fields with defaults; operations in brackets):
//
//   DroneController  camera (null), move_speed (6), climb_speed (3), acceleration (12),
//                    turn_speed (240), max_tilt (15), tilt_smoothing (6), model (null),
//                    rise_button ("Jump"), sink_button ("Fly"), use_input (true)
//                    [rise_down(), rise_up(), sink_down(), sink_up(), stop()]
//   DroneCamera      target (null), distance (5), height (2), look_height (0.5),
//                    turn_speed (3), follow_smoothing (8)
//   DronePropeller   propeller (null), speed (1440)
//
// DroneController
//   Hovers where it is: gravity never pulls it, and without input its velocity settles to zero.
//   "Horizontal" and "Vertical" move it across the ground plane relative to the yaw of `camera`
//   (empty: the main camera, else the drone's own heading); holding `rise_button` climbs,
//   holding `sink_button` descends (both held: no climb). The rise/sink operations do the same
//   for on-screen buttons. It turns to face where it moves and leans into its motion.
//
//   Body: with a Rigidbody on the object the drone is a physics body (gravity switched off,
//   rotation frozen so knocks do not spin it) steered by its velocity, so it collides with
//   walls and the ground. A kinematic Rigidbody is moved through the physics (it pushes what
//   it meets and nothing stops it); without one the drone moves its transform directly.
//
//   camera:         object whose yaw gives "forward" for the movement axes
//   move_speed:     top speed across the ground, m/s
//   climb_speed:    top vertical speed, m/s
//   acceleration:   how fast the velocity reaches its target, m/s per second
//   turn_speed:     how fast the heading follows the movement direction, degrees/s
//   max_tilt:       lean at top speed, degrees (forward motion pitches the nose down)
//   tilt_smoothing: how fast the lean follows, 1/s
//   model:          child that leans (empty: the drone object itself leans)
//   use_input:      false leaves the drone to the operations and `set_move` alone
//
// DroneCamera (on the camera object)
//   Sits `distance` behind and `height` above `target` at its own yaw, which starts at the
//   target's heading whenever the camera is enabled and turns by "Mouse X" x `turn_speed`
//   degrees; it follows smoothly (`follow_smoothing`, 1/s) and looks at the target raised by
//   `look_height`.
//
// DronePropeller
//   Spins `propeller` (empty: its own object) about its local up axis at `speed` degrees per
//   second of game time.
#include <string>

#include "engine/engine.hpp"
#include "packages/input_devices.hpp"

namespace eng {
class Rigidbody;
}

namespace pkg {

class DroneController : public eng::Behaviour {
public:
    eng::Ref<eng::Object> camera;
    float move_speed = 6;
    float climb_speed = 3;
    float acceleration = 12;
    float turn_speed = 240;
    float max_tilt = 15;
    float tilt_smoothing = 6;
    eng::Ref<eng::Object> model;
    std::string rise_button = "Jump";
    std::string sink_button = "Fly";
    bool use_input = true;

    // On-screen buttons.
    void rise_down() { rise_held_ = true; }
    void rise_up() { rise_held_ = false; }
    void sink_down() { sink_held_ = true; }
    void sink_up() { sink_held_ = false; }
    // Drops every held input and the velocity: the drone hangs where it is.
    void stop();

    // Movement input from code, added to the axes: x right, y forward, each -1..1.
    void set_move(float right, float forward) {
        move_right_ = right;
        move_forward_ = forward;
    }

    eng::Vec3 velocity() const { return velocity_; }
    float heading() const { return yaw_; }  // degrees about up, 0 along +Z

    // While it flies it carries the axes and buttons it reads (CarriedInput), so keys and pad
    // steer it though the robot's on-screen controls are off.
    void when_enabled() override;
    void when_disabled() override;
    void when_destroyed() override;
    void physics_step() override;

private:
    eng::Vec3 wanted_velocity() const;
    CarriedInput carried_;
    float camera_yaw() const;

    eng::Vec3 velocity_{};
    float yaw_ = 0;
    float pitch_ = 0, roll_ = 0;  // current lean, degrees
    bool rise_held_ = false, sink_held_ = false;
    float move_right_ = 0, move_forward_ = 0;
};

class DroneCamera : public eng::Behaviour {
public:
    eng::Ref<eng::Object> target;
    float distance = 5;
    float height = 2;
    float look_height = 0.5f;
    float turn_speed = 3;
    float follow_smoothing = 8;

    float yaw() const { return yaw_; }
    // Puts the camera straight at its place behind the target.
    void snap();

    void when_enabled() override;  // carries "Mouse X" while on
    void when_disabled() override;
    void when_destroyed() override;
    void after_every_frame() override;

private:
    eng::Vec3 wanted_position() const;
    void look();
    float yaw_ = 0;
    CarriedInput carried_;
};

class DronePropeller : public eng::Behaviour {
public:
    eng::Ref<eng::Object> propeller;
    float speed = 1440;

    void every_frame() override;
};

// Yaw in degrees of a direction projected on the ground plane (0 along +Z, 90 along +X).
float yaw_of(const eng::Vec3& direction);

void register_drone();

}  // namespace pkg
