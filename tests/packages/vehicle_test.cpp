// The car of assets/prefabs/vehicle.json on the flat test track: throttle, brakes, reverse,
// steering, the on-screen pedals, re-placing, its camera and its tagged colliders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/camera.hpp"
#include "engine/interface.hpp"
#include "engine/physics.hpp"
#include "engine/scene_file.hpp"
#include "packages/vehicle.hpp"
#include "support/engine_fixture.hpp"

namespace {

using namespace eng;
using pkg::CarControls;
using pkg::VehicleCamera;
using pkg::VehicleController;

// Remembers the tags of the colliders that enter its trigger volume.
class GateProbe : public Behaviour {
public:
    // One tag is added for each collider that enters, so a car with several colliders leaves
    // several entries and the same tag may appear more than once. The gate test therefore asks
    // whether a tag is present, not how many there are.
    std::vector<std::string> tags;
    void trigger_entry(Collider& other) override { tags.push_back(other.object().tag); }
};

// Degrees from world +z, positive towards +x: a forward of (1, 0, 0) gives 90. The result jumps
// between 180 and -180, so subtracting two headings only gives the turn while the car has not
// crossed that seam.
float heading(const Object& o) { return std::atan2(o.forward().x, o.forward().z) * kRad2Deg; }

// How far a wheel is steered from the car's heading, by its axle (unaffected by its spin); + right.
float steered(const Object& wheel, const Object& car) {
    // Both axles are unit directions, so the cross product along the car's up axis is the signed
    // sine of the angle between them and the dot product its cosine. Feeding both to atan2 keeps
    // left and right apart.
    Vec3 a = car.right(), b = wheel.right();
    return std::atan2(dot(cross(a, b), car.up()), dot(a, b)) * kRad2Deg;
}

class VehicleTest : public test::EngineTest {
protected:
    VehicleTest() {
        // GoogleTest builds a fresh fixture for every TEST_F, so the flag has to be static to keep
        // the class from being registered again by later tests in the same process.
        static bool registered = false;
        if (!registered) {
            register_class<GateProbe>("VehicleTestGateProbe");
            registered = true;
        }
        e.builder = make_file_scene_builder(MEDIBOT_SOURCE_DIR "/assets");
        // ASSERT macros return a value and cannot be used in a constructor, hence ADD_FAILURE with
        // a plain return.
        if (!e.open_scene_now({90, "test track", "scenes/test_track.json"})) {
            ADD_FAILURE() << "test track refused";
            return;
        }
        root = e.find_path("/Vehicle");
        car = e.find_path("/Vehicle/Car_");
        vc = car->get_component<VehicleController>();
        rb = car->get_component<Rigidbody>();
        run(0.5);  // settle on the springs
    }

    // An axis keeps its value over the following frames, so a test that wants the car to coast or
    // straighten must set it back to 0. Negative throttle brakes first and then reverses.
    void throttle(float v) { e.input.set_axis("Vertical", v); }
    void steer(float v) { e.input.set_axis("Horizontal", v); }
    // In metres per second and negative when rolling backwards. The controller's limits are in
    // km/h, which is why the tests multiply by 3.6 before comparing.
    float speed() const { return vc->forward_speed(); }
    Object& wheel(const char* name) { return *e.find_path(std::string("/Vehicle/Car_/") + name); }

    // Deactivate the root, set the car's position then rotation, activate: as the game does.
    void replace(Vec3 at, float yaw) {
        // The pose is changed while everything under the root is inactive, so the controller,
        // pedals and camera all start again from the new pose on activation. Tests rely on this to
        // clear the steering, let go of pedals and snap the camera.
        root->set_active(false);
        car->set_position(at);
        car->set_rotation(Quat::euler(0, yaw, 0));
        root->set_active(true);
    }

    // These point into the loaded scene. A test that loads a scene again must look up the ones it
    // goes on using.
    Object* root = nullptr;
    Object* car = nullptr;
    VehicleController* vc = nullptr;
    Rigidbody* rb = nullptr;
};

// No input has been given and the fixture has already run half a second, so this checks the
// settled state: a bad spring balance would show as a height or speed error here.
TEST_F(VehicleTest, StandsStillOnItsWheelsAtItsPlacedPose) {
    ASSERT_TRUE(vc->ready());
    EXPECT_EQ(vc->wheels_on_ground(), 4);
    EXPECT_LT(distance(car->position(), {0, 0, 0}), 0.01f) << "springs hold the car at its authored height";
    EXPECT_LT(rb->velocity().length(), 0.01f);
    EXPECT_GT(car->up().y, 0.9999f);
    EXPECT_EQ(errors(), 0);
}

TEST_F(VehicleTest, AcceleratesAlongItsHeadingUpToTopSpeedAndRollsThroughTriggers) {
    throttle(1);
    run(3);
    EXPECT_GT(car->position().z, 12.0f) << "a brisk start";
    EXPECT_NEAR(car->position().x, 0, 0.2f) << "straight ahead";
    EXPECT_GT(speed(), 8.0f);
    EXPECT_LT(speed() * 3.6f, vc->top_speed);

    // On past the trigger gate at z = 40 and to top speed: wheels stay on the road throughout.
    int least_on_ground = 4;
    // The starting extremes lie outside the allowed band of -0.1 to 0.1, so the first frame
    // replaces them. Sampling every frame catches a brief hop or a lifted wheel that a check at
    // the end would miss.
    float lowest = 1, highest = -1, fastest = 0;
    for (int i = 0; i < 1000; ++i) {
        frames(1);
        least_on_ground = std::min(least_on_ground, vc->wheels_on_ground());
        lowest = std::min(lowest, car->position().y);
        highest = std::max(highest, car->position().y);
        fastest = std::max(fastest, vc->speed_kmh());
    }
    // Getting this far also shows that the trigger gate at z = 40 did not stop the car.
    EXPECT_GT(car->position().z, 200.0f);
    EXPECT_EQ(least_on_ground, 4);
    EXPECT_GT(lowest, -0.1f);
    EXPECT_LT(highest, 0.1f);
    EXPECT_GT(fastest, 0.9f * vc->top_speed) << "reaches close to its top speed";
    EXPECT_LT(fastest, vc->top_speed + 1.0f) << "and not beyond";
    EXPECT_GT(car->up().y, 0.99f);
}

TEST_F(VehicleTest, BrakesToAStopThenReversesAndHoldsStillWithoutInput) {
    throttle(1);
    run(3);
    float moving = speed();
    ASSERT_GT(moving, 8.0f);

    throttle(-1);
    int brake_frames = 0;
    // The loop leaves as soon as the car has nearly stopped, before reversing builds up, so only
    // braking is timed. The frame limit ends it even if the car never slows.
    while (speed() > 0.1f && brake_frames < 500) {
        frames(1);
        ++brake_frames;
    }
    float stop_time = static_cast<float>(brake_frames) * dt;
    // The two bounds hold the mean deceleration between 4 and 15 m/s^2: from 10 m/s the stop must
    // take less than 2.5 s and more than about 0.67 s.
    EXPECT_LT(stop_time, moving / 4.0f) << "braking is firmer than 4 m/s^2";
    EXPECT_GT(stop_time, moving / 15.0f) << "and no wall";

    run(2);  // still braking: at rest it backs up
    EXPECT_LT(speed(), -1.0f);
    run(6);
    EXPECT_LT(speed(), 0);
    // reverse_speed is a positive figure in km/h, so it is negated to bound a backwards speed,
    // with 1 km/h of tolerance.
    EXPECT_GT(speed() * 3.6f, -vc->reverse_speed - 1.0f);

    throttle(0);
    run(8);  // rolls out
    // Comparing positions two seconds apart is stricter than the speed check below: a creep of
    // 0.005 m/s already uses up the 0.01 m allowed.
    Vec3 parked = car->position();
    run(2);
    EXPECT_LT(distance(car->position(), parked), 0.01f) << "held by its brakes";
    EXPECT_LT(rb->velocity().length(), 0.02f);
}

TEST_F(VehicleTest, SteersWithHorizontalAndShowsItOnTheFrontWheels) {
    struct Case {
        float input;
        float sign;  // of the heading change: + is to the right
    };
    for (Case c : {Case{1, 1}, Case{-1, -1}}) {
        // Each direction starts from the same pose at rest, so the second case inherits nothing
        // from the first. Multiplying by the sign lets one bound serve both: a turn of -30 degrees
        // for input -1 becomes 30 and passes.
        replace({0, 0, 0}, 0);
        throttle(1);
        run(2);
        float before = heading(*car);
        steer(c.input);
        // A short wait lets the front wheels swing over before their angle is read; the car itself
        // is judged after two full seconds of steering.
        run(0.3);
        EXPECT_GT(steered(wheel("Wheel FL"), *car) * c.sign, 10.0f) << "front wheel turned for input " << c.input;
        EXPECT_NEAR(steered(wheel("Wheel RL"), *car), 0, 0.1f) << "rear wheels do not steer";
        run(1.7);
        float turned = heading(*car) - before;
        EXPECT_GT(turned * c.sign, 25.0f) << "input " << c.input;
        EXPECT_GT(car->position().x * c.sign, 1.0f);
        EXPECT_GT(car->up().y, 0.97f) << "no roll-over";
        EXPECT_EQ(vc->wheels_on_ground(), 4);
        steer(0);
        throttle(0);
    }
}

TEST_F(VehicleTest, WheelsFollowTheCarAndSpinAsItRolls) {
    Object& fl = wheel("Wheel FL");
    // Measured in the car's own space, so the distance driven drops out. The front left wheel has
    // negative x and positive z; the 0.1 m allowed later leaves room for suspension travel.
    Vec3 rest = car->inverse_transform_point(fl.position());
    EXPECT_LT(distance(rest, {-0.85f, 0.38f, 1.65f}), 0.01f);
    throttle(1);
    run(1);
    Vec3 now = car->inverse_transform_point(fl.position());
    EXPECT_LT(distance(now, rest), 0.1f) << "wheel centre stays near its mount";
    // Rolled about its axle: the wheel's up axis tips away from the car's.
    Vec3 wheel_up = car->inverse_transform_direction(fl.up());
    // Turning about the car's x axis cannot give the up direction an x part, while a y below 0.999
    // means the wheel stands more than about 2.5 degrees from upright.
    EXPECT_NEAR(wheel_up.x, 0, 0.01f);
    EXPECT_LT(wheel_up.y, 0.999f);
}

TEST_F(VehicleTest, OnScreenPedalsDriveLikeTheAxes) {
    auto* pedals = e.find_path("/Vehicle/Driving Canvas")->get_component<CarControls>();
    auto* accelerate = e.find_path("/Vehicle/Driving Canvas/Accelerate")->get_component<PointerEvents>();
    auto* right = e.find_path("/Vehicle/Driving Canvas/Right")->get_component<PointerEvents>();
    ASSERT_TRUE(pedals && accelerate && right);

    accelerate->pointer_down();
    EXPECT_TRUE(pedals->held(0));
    run(3);
    EXPECT_GT(car->position().z, 12.0f);
    EXPECT_LT(speed() * 3.6f, vc->top_speed);

    float before = heading(*car);
    right->pointer_down();
    run(1);
    right->pointer_up();
    EXPECT_GT(heading(*car) - before, 10.0f);

    accelerate->pointer_up();
    EXPECT_FALSE(pedals->held(0));
    run(0.5);
    float coasting = speed();
    run(1);
    EXPECT_LT(speed(), coasting) << "no push once the pedal is released";

    // A pedal held when the car's root goes away is let go.
    accelerate->pointer_down();
    // The car goes back to the pose it already has, so switching the root off and on is the only
    // change. No pointer_up is sent, and a pedal still held would drive the car away during the
    // next second.
    replace(car->position(), heading(*car));
    run(1);
    EXPECT_LT(rb->velocity().length(), 0.05f);
    EXPECT_FALSE(pedals->held(0));
    EXPECT_EQ(errors(), 0);
}

TEST_F(VehicleTest, ReplacingLeavesItAtRestAtTheNewPose) {
    throttle(1);
    steer(0.5f);
    run(3);
    // Without this the later checks for stillness could pass on a car that never moved.
    ASSERT_GT(rb->velocity().length(), 5.0f);
    throttle(0);
    steer(0);

    Vec3 at{30, 0, -20};
    replace(at, 90);
    float drift = 0;
    for (int i = 0; i < 200; ++i) {  // long enough for the body to fall asleep too
        frames(1);
        // The largest drift over all frames is kept, so a jump that springs back is still seen.
        // Steering is read on the first frame because a leftover angle could ease back to zero
        // later.
        drift = std::max(drift, distance(car->position(), at));
        if (i == 0) {
            EXPECT_EQ(vc->steer_angle(), 0) << "the old steering is not carried to the new pose";
            EXPECT_NEAR(steered(wheel("Wheel FL"), *car), 0, 0.1f);
        }
    }
    EXPECT_LT(drift, 0.01f) << "no jump, no roll";
    EXPECT_LT(angle_between(car->rotation(), Quat::euler(0, 90, 0)), 0.2f);
    EXPECT_LT(rb->velocity().length(), 0.01f);
    EXPECT_LT(rb->angular_velocity().length(), 0.01f);
    EXPECT_EQ(vc->steer_angle(), 0);
    EXPECT_EQ(vc->wheels_on_ground(), 4);
    for (const char* w : {"Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR"})
        EXPECT_LT(angle_between(wheel(w).rotation(), car->rotation()), 0.5f) << w << " is back square, spin reset";
    EXPECT_EQ(errors(), 0);
}

TEST_F(VehicleTest, HoldsWithThePauseAndOutlivesItsSceneGoingMidDrive) {
    auto finite = [](const Object& o) {
        Vec3 p = o.position();
        Quat q = o.rotation();
        // A NaN or infinity in any term makes the whole sum non-finite, so one test covers all
        // seven numbers.
        return std::isfinite(p.x + p.y + p.z + q.x + q.y + q.z + q.w);
    };
    auto* accelerate = e.find_path("/Vehicle/Driving Canvas/Accelerate")->get_component<PointerEvents>();
    accelerate->pointer_down();
    steer(0.3f);
    run(2);
    float v = speed();
    ASSERT_GT(v, 5.0f);

    // The game pauses at 0.1 behind its panel, 0.01 at a level's end and 0 in its other scene;
    // frames of no length come too. The car only slows down with game time.
    for (float scale : {0.1f, 0.01f, 0.0f}) {
        SCOPED_TRACE(scale);
        e.time.scale = scale;
        Vec3 before = car->position();
        // A frame of zero length turns any division by the frame time into a NaN or infinity,
        // which the finite checks below would find.
        e.frame(0);
        run(1);
        float moved = distance(car->position(), before);
        // The slack shrinks with the scale: at 10 m/s, a scale of 0.1 allows 1.5 m and 0.01 allows
        // 0.42 m. At 0 the fixed 0.3 m would still hide movement, so an exact check follows.
        EXPECT_LE(moved, v * scale * 1.2f + 0.3f);
        if (scale == 0) {
            EXPECT_EQ(moved, 0);
        }
        for (const char* w : {"", "/Wheel FL", "/Wheel RR"})
            EXPECT_TRUE(finite(*e.find_path(std::string("/Vehicle/Car_") + w))) << w;
        EXPECT_TRUE(finite(*e.find_path("/Vehicle/Vehicle Camera")));
    }
    e.time.scale = 1;
    run(0.5);
    EXPECT_GT(speed(), 0.8f * v) << "drives on after the pause";

    // The scene goes while the pedal and the axes are held: the fresh car stands at its pose.
    e.scene_list = {{90, "test track", "scenes/test_track.json"}};
    ASSERT_TRUE(e.load_scene("test track"));
    frames(1);
    throttle(0);
    steer(0);
    // The old car went with its scene, so car and vc are fetched again. The body is read through
    // the new car below because rb still points to the old one.
    car = e.find_path("/Vehicle/Car_");
    vc = car->get_component<VehicleController>();
    run(2);
    EXPECT_LT(distance(car->position(), {0, 0, 0}), 0.01f);
    EXPECT_LT(car->get_component<Rigidbody>()->velocity().length(), 0.01f);
    EXPECT_EQ(vc->wheels_on_ground(), 4);
    EXPECT_FALSE(e.find_path("/Vehicle/Driving Canvas")->get_component<CarControls>()->held(0));
    EXPECT_EQ(errors(), 0);
}

TEST_F(VehicleTest, CameraFollowsBehindAndAboveAndSnapsOnEnable) {
    Object& cam = *e.find_path("/Vehicle/Vehicle Camera");
    auto* vcam = cam.get_component<VehicleCamera>();
    ASSERT_TRUE(vcam);
    EXPECT_EQ(Camera::main(), cam.get_component<Camera>());
    throttle(1);
    steer(0.4f);
    run(4);
    steer(0);
    run(2);
    Vec3 to_car = car->position() - cam.position();
    // Height is dropped so that the following distance is compared on the ground plane only.
    Vec3 flat{to_car.x, 0, to_car.z};
    EXPECT_GT(dot(flat.normalized(), car->forward()), 0.8f) << "behind the car";
    EXPECT_GT(cam.position().y - car->position().y, 1.5f) << "above it";
    EXPECT_NEAR(flat.length(), vcam->distance, 3.0f);
    EXPECT_GT(dot(cam.forward(), to_car.normalized()), 0.98f) << "looking at it";

    throttle(0);
    replace({-40, 0, 60}, 180);
    // At a yaw of 180 the car faces -z, so behind it is +z and the camera belongs at (-40, height,
    // 60 + distance). No frame runs in between, so activation itself must place it.
    Vec3 expect = Vec3{-40, 0, 60} + Vec3{0, vcam->height, vcam->distance};
    EXPECT_LT(distance(cam.position(), expect), 0.01f) << "in place at once after a re-place";
}

TEST_F(VehicleTest, BodyIsTaggedVehicleAndASolidChildIsTaggedCar) {
    auto& probe = e.find_path("/Gate")->add_component<GateProbe>();
    throttle(1);
    run(8);
    // The gate stands at z = 40, so the whole car must be through before the tags are searched.
    ASSERT_GT(car->position().z, 45.0f);
    auto has = [&](const char* tag) {
        return std::find(probe.tags.begin(), probe.tags.end(), tag) != probe.tags.end();
    };
    EXPECT_TRUE(has("Vehicle"));
    EXPECT_TRUE(has("car")) << "switch points know the car by this tag";
    EXPECT_EQ(car->tag, "Vehicle");
}

TEST(VehicleSetup, MissingPiecesGiveOneErrorAndNoCrash) {
    struct Case {
        const char* what;
        int wheels;
        bool body;
        const char* error;
    };
    // Each case breaks one requirement and meets the other, so the expected message can only come
    // from the missing piece.
    for (Case c : {Case{"one wheel", 1, true, "needs at least two wheels"},
                   Case{"no rigidbody", 4, false, "needs a Rigidbody on its object"}}) {
        Engine e;
        e.log.echo = false;
        auto& ground = e.create_object("Ground");
        ground.set_position({0, -0.5f, 0});
        ground.add_component<BoxCollider>().size = {50, 1, 50};
        auto& car = e.create_object("Car");
        // The car is put together while inactive, so the controller first looks for its wheels and
        // body when everything has been added and placed.
        car.set_active(false);
        car.add_component<BoxCollider>().size = {2, 1, 4};
        if (c.body) car.add_component<Rigidbody>().mass = 1000;
        auto& vc = car.add_component<VehicleController>();
        for (int i = 0; i < c.wheels; ++i) {
            auto& w = e.create_object("Wheel", &car);
            // Odd indices go right and the first two go to the front: 0 is front left, 1 front
            // right, 2 rear left and 3 rear right.
            w.set_local_position({i % 2 ? 0.8f : -0.8f, -0.3f, i < 2 ? 1.5f : -1.5f});
            vc.wheels.push_back(&w);
        }
        car.set_position({0, 1, 0});
        car.set_active(true);
        e.input.set_axis("Vertical", 1);
        // Fifty frames with the throttle held make up one second; a count of exactly one shows the
        // error is not repeated each frame.
        for (int i = 0; i < 50; ++i) e.frame(0.02f);
        int errors = 0;
        for (auto& l : e.log.lines()) errors += l.level == LogLevel::Error;
        EXPECT_EQ(errors, 1) << c.what;
        EXPECT_TRUE(e.log.has_part(c.error)) << c.what;
        EXPECT_FALSE(vc.ready()) << c.what;
    }
}

}  // namespace
