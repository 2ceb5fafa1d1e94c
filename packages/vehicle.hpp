#pragma once
// The drivable vehicle: a car on Bullet's raycast vehicle, its on-screen pedals and wheel,
// and its follow camera. The game only activates, deactivates and moves these objects.
//
// Scene-file names (class: fields with defaults; operations in brackets):
//
//   VehicleController  wheels ([]), drive (rear), max_motor_force (6500), max_brake_force (12000),
//                      max_steer_angle (32), steer_speed (120), high_speed_steer (0.35),
//                      top_speed (70), reverse_speed (20), wheel_radius (0.38),
//                      suspension_travel (0.25), suspension_stiffness (35),
//                      suspension_damping (4.5), suspension_compression (3.5), friction_slip (2.2),
//                      roll_influence (0.05), rolling_brake_force (1500), use_input (true)
//                      [stop()]
//   CarControls        vehicle (null)
//                      [accelerate_down(), accelerate_up(), brake_down(), brake_up(),
//                       left_down(), left_up(), right_down(), right_up()]
//   VehicleCamera      target (null), distance (7), height (2.8), look_height (1.2),
//                      position_smoothing (8), rotation_smoothing (8)
//
// The prefab assets/prefabs/vehicle.json is the whole thing, ready to drop into a scene:
//
//   Vehicle                 root: the game activates and deactivates this (`Car_parent`)
//     Car                   tag "Vehicle": Rigidbody (1500 kg), BoxCollider (the body),
//                           VehicleController; the game moves this one (`Car_`)
//       Body                the drawn shell
//       Sensor              tag "car": a solid BoxCollider inside the body box, so trigger
//                           volumes (switch points) hear the car by this tag. It is solid, not a
//                           trigger, because trigger volumes never notice other triggers.
//       Wheel FL/FR/RL/RR   wheel centres, each with a drawn Tyre
//     Vehicle Camera        tag "MainCamera": Camera, VehicleCamera
//     Driving Canvas        Canvas, CarControls; buttons Accelerate, Brake, Left, Right whose
//                           PointerEvents call the CarControls operations
//
// VehicleController (on the car object, beside its Rigidbody and solid body collider)
//   Drives with "Vertical" (throttle; below zero brakes, and reverses once the car stands or
//   rolls back) and "Horizontal" (steering, +1 right) from the input, added to whatever its
//   CarControls hold down. With no throttle the car rolls out gently and is held by its brakes
//   once it stands, so it does not creep.
//
//   wheels:              wheel objects, in the order front left, front right, rear left, rear
//                        right (any count of two or more: the first two steer). Each wheel's
//                        pose in the car's frame when the car is first enabled is where its
//                        centre sits at rest; from then on the controller sets their poses
//                        every frame (suspension travel, steering about up, spin about right).
//   drive:               driven wheels: rear | front | all
//   max_motor_force:     engine push at full throttle, newtons over all driven wheels
//   max_brake_force:     braking at full pedal, newtons over all wheels
//   max_steer_angle:     front-wheel lock at rest, degrees
//   steer_speed:         how fast the wheels turn towards the wanted angle, degrees/s
//   high_speed_steer:    share of max_steer_angle left at top speed (keeps it stable)
//   top_speed:           km/h; the engine stops pushing there
//   reverse_speed:       km/h backwards
//   wheel_radius:        metres
//   suspension_travel:   how far a wheel drops below its rest place before it leaves the ground, m
//   suspension_stiffness, suspension_damping (on extension), suspension_compression
//                        (damping on compression): spring per unit of car mass, as Bullet's
//                        raycast vehicle has them
//   friction_slip:       tyre grip, as a friction coefficient
//   roll_influence:      0..1, how much the tyres' cornering grip rolls the body: it acts this
//                        share of the way from the centre of mass down to the road, so a low
//                        value keeps the car on its wheels. (The centre of mass itself is where
//                        the physics puts it: the middle of the solid colliders.)
//   rolling_brake_force: slowing with no throttle, newtons
//   use_input:           false leaves the car to CarControls and set_input alone
//
//   Re-placing (deactivate the car's root, set the car's position then rotation, activate)
//   leaves the car standing at the new pose: the body comes back at rest and the wheels, the
//   steering and every held input start afresh. In the prefab the car's origin is the road
//   point under its middle (wheel centres 0.38 up, radius 0.38), so a pose object standing on
//   the road puts the car on its wheels with no drop.
//
// CarControls (on the driving canvas; its buttons' pointer events call the operations)
//   Holds the four on-screen pedals and sends them to `vehicle`. Losing the canvas
//   (deactivated with the car) lets go of everything held.
//
// VehicleCamera (on the camera object)
//   Sits `distance` behind and `height` above `target` along its heading, follows with
//   `position_smoothing` (1/s), turns to look at the target raised by `look_height` with
//   `rotation_smoothing` (1/s). Enabling it puts it straight in place.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "packages/input_devices.hpp"

namespace pkg {

enum class Drive { Rear, Front, All };

class VehicleController : public eng::Behaviour {
public:
    VehicleController();
    ~VehicleController() override;

    eng::List<eng::Ref<eng::Object>> wheels;
    Drive drive = Drive::Rear;
    float max_motor_force = 6500;
    float max_brake_force = 12000;
    float max_steer_angle = 32;
    float steer_speed = 120;
    float high_speed_steer = 0.35f;
    float top_speed = 70;
    float reverse_speed = 20;
    float wheel_radius = 0.38f;
    float suspension_travel = 0.25f;
    float suspension_stiffness = 35;
    float suspension_damping = 4.5f;
    float suspension_compression = 3.5f;
    float friction_slip = 2.2f;
    float roll_influence = 0.05f;
    float rolling_brake_force = 1500;
    bool use_input = true;

    // Pedals and wheel held on screen (CarControls).
    void set_pedal(int which, bool held);  // 0 accelerate, 1 brake, 2 left, 3 right
    // Throttle and steering from code, added to the input: each -1..1.
    void set_input(float throttle, float steer) {
        code_throttle_ = throttle;
        code_steer_ = steer;
    }
    // Lets go of everything and stands the car still where it is.
    void stop();

    // Read-outs.
    float forward_speed() const;  // m/s along the car's forward axis, negative backwards
    float speed_kmh() const { return forward_speed() * 3.6f; }
    float steer_angle() const { return steer_; }  // degrees, + right
    int wheels_on_ground() const;
    bool ready() const;  // the raycast vehicle is built and in the world

    void when_enabled() override;
    void when_disabled() override;
    void physics_step() override;
    void every_frame() override;
    void when_destroyed() override;

    struct Rig;  // Bullet state, in vehicle.cpp

private:
    void build();
    void tear_down();
    void place_wheels();
    float throttle_input() const;
    float steer_input() const;

    std::unique_ptr<Rig> rig_;
    std::vector<eng::Vec3> rest_;  // wheel centres at rest, car frame
    std::vector<eng::Quat> rest_rot_;
    bool rest_known_ = false;
    std::array<bool, 4> pedals_{};
    float code_throttle_ = 0, code_steer_ = 0;
    float steer_ = 0;
};

class CarControls : public eng::Behaviour {
public:
    eng::Ref<VehicleController> vehicle;

    void accelerate_down() { press(0, true); }
    void accelerate_up() { press(0, false); }
    void brake_down() { press(1, true); }
    void brake_up() { press(1, false); }
    void left_down() { press(2, true); }
    void left_up() { press(2, false); }
    void right_down() { press(3, true); }
    void right_up() { press(3, false); }

    bool held(int which) const { return held_.at(static_cast<size_t>(which)); }

    // The pedals are the on-screen form of the driving axes: they carry "Horizontal" and
    // "Vertical", so keys and pad drive while the driving canvas is on.
    void when_enabled() override;
    void when_disabled() override;
    void when_destroyed() override;

private:
    void press(int which, bool on);
    std::array<bool, 4> held_{};
    CarriedInput carried_;
};

class VehicleCamera : public eng::Behaviour {
public:
    eng::Ref<eng::Object> target;
    float distance = 7;
    float height = 2.8f;
    float look_height = 1.2f;
    float position_smoothing = 8;
    float rotation_smoothing = 8;

    void snap();  // straight to its place behind the target

    void when_enabled() override;
    void after_every_frame() override;

private:
    eng::Vec3 wanted_position() const;
    eng::Quat wanted_rotation(const eng::Vec3& from) const;
};

// Registers the vehicle and drone components. Idempotent.
void register_vehicle_and_drone();

}  // namespace pkg

template <>
struct eng::EnumNames<pkg::Drive> {
    static constexpr std::array names{"rear", "front", "all"};
};
