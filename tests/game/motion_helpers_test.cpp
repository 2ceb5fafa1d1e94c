// Camera and motion helpers: turning models, the drag spinner, the pulse, facing a target,
// random turns, button-driven stepping, inside-out meshes, the frame-time read-out.
#include <cmath>

#include "engine/interface.hpp"
#include "engine/mesh.hpp"
#include "engine/physics.hpp"
#include "game/control/vThirdPersonInput.hpp"
#include "game/garage/car_selection.hpp"
#include "game/presentation/AutoRotate.hpp"
#include "game/presentation/Fps.hpp"
#include "game/presentation/ReverseNormals.hpp"
#include "game/presentation/Spinner.hpp"
#include "game/presentation/anim_by_ostra.hpp"
#include "game/presentation/for_sprinting.hpp"
#include "game/presentation/look_at_target.hpp"
#include "game/presentation/randomParticleRotation.hpp"
#include "game/presentation/rotation.hpp"
#include "packages/character.hpp"
#include "packages/tween.hpp"
#include "support/engine_fixture.hpp"

namespace {

using eng::Vec3;

class Motion : public test::EngineTest {
protected:
    // Heading of the object's forward axis about world up, degrees in (-180, 180].
    static float heading(const eng::Object& o) {
        // Measured from +z towards +x: a forward of (0,0,1) gives 0 and (1,0,0) gives 90.
        Vec3 f = o.forward();
        return std::atan2(f.x, f.z) * 180 / 3.14159265f;
    }
    // Brings an angle into the range heading() returns, so that sums of turns can be compared with
    // it: 350 becomes -10 and -190 becomes 170.
    static float wrap(float deg) {
        deg = std::fmod(deg, 360.0f);
        if (deg > 180) deg -= 360;
        if (deg <= -180) deg += 360;
        return deg;
    }
    // Reads a field as text through the registry binding, which is why callers compare with "0" or
    // "-1" or use std::stof. The lookup result is dereferenced unchecked, so the name must be
    // bound for that class.
    std::string field(const eng::Component& c, const char* name) { return c.info().field(name)->get(c); }
};

// The lookups go by string, so a renamed or unbound member shows up here at run time and not when
// compiling. An unknown class ends the test, because info is dereferenced next; a missing field or
// operation is reported and the loop goes on.
TEST(MotionRegistry, EveryHelperIsBoundByItsNames) {
    struct Case {
        const char* cls;
        std::vector<const char*> fields;
        std::vector<const char*> ops;
    };
    const Case cases[] = {
        {"AutoRotate", {"m_Speed", "x", "y", "z", "car"}, {}},
        {"Spinner", {"f_lastX", "f_difX", "f_steps", "i_direction"}, {}},
        {"anim_by_ostra", {"easetype", "time_", "shake"}, {}},
        {"for_sprinting", {"player", "moto", "vThirdPersonInput"}, {}},
        {"look_at_target", {"target"}, {}},
        {"randomParticleRotation", {"x", "y", "z"}, {}},
        {"rotation", {"xRotation", "yRotation", "zRotation"}, {"clickOn", "clickOff", "rotate"}},
        {"ReverseNormals", {}, {}},
        {"Fps", {"deltaTime", "fpsText"}, {}},
        {"camera_testng", {"robo", "cam"}, {}},
        {"flury", {}, {}},
    };
    for (const Case& c : cases) {
        const eng::ClassInfo* info = eng::Registry::get().find(c.cls);
        ASSERT_NE(info, nullptr) << c.cls;
        EXPECT_TRUE(info->make) << c.cls;
        for (const char* f : c.fields) EXPECT_NE(info->field(f), nullptr) << c.cls << "." << f;
        for (const char* o : c.ops) EXPECT_NE(info->op(o), nullptr) << c.cls << "." << o;
    }
}

TEST_F(Motion, AutoRotateTurnsInGameTimeAndTheCarFlagSettlesOnThirty) {
    auto& model = e.create_object("model");
    auto& r = model.add_component<game::AutoRotate>();
    r.y = true;
    run(1);
    EXPECT_NEAR(heading(model), 30, 1e-3) << "30 degrees per second by default";

    e.time.scale = 0;
    run(1);
    EXPECT_NEAR(heading(model), 30, 1e-3) << "a stopped game stops it";
    e.time.scale = 1;

    auto& car = e.create_object("car");
    auto& c = car.add_component<game::AutoRotate>();
    c.y = true;
    c.car = true;
    c.m_Speed = 90;
    // The 90 set above holds for a single frame of 0.02 s, 1.8 degrees. The speed then reads 30,
    // so the next 49 frames add 29.4 and the heading ends at 31.2.
    frames(1);
    EXPECT_NEAR(heading(car), 90 * dt, 1e-3) << "the scene's speed on its first frame";
    EXPECT_FLOAT_EQ(c.m_Speed, 30) << "car_selection.pressed stays false";
    frames(49);
    EXPECT_NEAR(heading(car), 90 * dt + 30 * 49 * dt, 1e-2);

    // x, then y, then z, each about its own axes.
    auto& all = e.create_object("all");
    auto& a = all.add_component<game::AutoRotate>();
    a.x = a.y = a.z = true;
    a.m_Speed = 50;  // one degree a frame
    frames(1);
    // A bare object turned by the same one-degree steps in the same order gives the expected pose.
    // Turns about different axes do not commute: even at one degree the reversed order ends about
    // 3e-4 away, well over the 1e-5 tolerance. Forward and up together fix the whole orientation.
    eng::Object ref("ref");
    ref.rotate({1, 0, 0});
    ref.rotate({0, 1, 0});
    ref.rotate({0, 0, 1});
    EXPECT_NEAR((all.forward() - ref.forward()).length(), 0, 1e-5);
    EXPECT_NEAR((all.up() - ref.up()).length(), 0, 1e-5);
}

// The expected numbers fit a step equal to the gap between f_lastX and the axis, with f_lastX then
// left at the negated axis. With the axis at 0.5 that is |0 - 0.5| = 0.5 on the first held frame
// and |-0.5 - 0.5| = 1 on each later one, so ten more frames lead from -0.5 to -10.5.
TEST_F(Motion, SpinnerTurnsByTwiceTheDragAndStopsOnRelease) {
    auto& model = e.create_object("showroom");
    auto& s = model.add_component<game::Spinner>();
    e.input.set_axis("Mouse X", 0.5f);
    e.input.press_key("mouse 0");
    frames(1);
    EXPECT_NEAR(heading(model), 0, 1e-4) << "the press itself only resets the step";
    EXPECT_EQ(field(s, "f_difX"), "0");
    frames(1);
    EXPECT_NEAR(heading(model), -0.5f, 1e-3) << "first held frame: against the 0 left before";
    frames(10);
    EXPECT_NEAR(heading(model), -10.5f, 1e-3) << "then twice the axis each frame, towards negative angles";
    EXPECT_EQ(field(s, "i_direction"), "-1");

    e.input.release_key("mouse 0");
    frames(1);
    // Taken after the frame that sees the release, so the 30 frames that follow are compared with
    // a model already let go.
    float at_release = heading(model);
    frames(30);
    EXPECT_FLOAT_EQ(heading(model), at_release) << "no turn once released";
    EXPECT_NEAR(std::stof(field(s, "f_difX")), 0.5f, 0.051f) << "the step settles towards 0.5";

    // Dragging left from the value the last drag left behind.
    e.input.set_axis("Mouse X", -0.5f);
    e.input.press_key("mouse 0");
    // The press frame is run apart because it adds no turn. The three held frames then add 0, 1
    // and 1, which takes the heading from about -10.5 to -8.5.
    frames(1);
    frames(3);
    EXPECT_NEAR(heading(model), wrap(at_release + 0 + 1 + 1), 1e-3)
        << "f_lastX -0.5 equals the first value: no turn; then +1 a frame";
    EXPECT_EQ(field(s, "i_direction"), "1");
}

TEST_F(Motion, AnimByOstraPulsesXAndYBetweenItsScaleAndOnePointOne) {
    auto& icon = e.create_object("coin icon");
    // z starts at a value different from both ends of the pulse, so a tween that also scaled z
    // would be noticed.
    icon.set_local_scale({0.8f, 0.8f, 0.5f});
    auto& a = icon.add_component<game::anim_by_ostra>();
    a.time_ = 0.5f;
    a.easetype = pkg::EaseType::EaseInOutSine;
    frames(1);
    auto* tween = icon.get_component<pkg::ScaleTween>();
    ASSERT_NE(tween, nullptr);
    EXPECT_EQ(tween->looptype, pkg::LoopType::PingPong);
    EXPECT_EQ(tween->easetype, pkg::EaseType::EaseInOutSine);
    // One leg lasts time_, 0.5 s, so each half second lands on an end of the pulse: 1.1, 0.8, 1.1.
    // The sine easing is nearly flat there; being one frame of 25 off changes the scale by only
    // about 0.001, within the 5e-3 allowed.
    run(0.5);
    EXPECT_NEAR(icon.local_scale().x, 1.1f, 5e-3);
    EXPECT_NEAR(icon.local_scale().y, 1.1f, 5e-3);
    EXPECT_FLOAT_EQ(icon.local_scale().z, 0.5f);
    run(0.5);
    EXPECT_NEAR(icon.local_scale().x, 0.8f, 5e-3) << "and back, without end";
    run(0.5);
    EXPECT_NEAR(icon.local_scale().y, 1.1f, 5e-3);
}

TEST_F(Motion, ForSprintingStopsTheFastRunWhenSwitchedOff) {
    auto& walker = e.create_object("walker");
    walker.set_active(false);
    auto& motor = walker.add_component<pkg::CharacterMotor>();
    auto& input = walker.add_component<game::vThirdPersonInput>();
    // Both the input's flag and the motor's request are switched on by hand, so finding them false
    // later proves that the hook cleared them.
    input.awee = true;
    motor.set_sprint(true);
    auto& hook = e.create_object("run button");
    auto& f = hook.add_component<game::for_sprinting>();
    // The hook is active when the component is added, so the line is logged before the input
    // pointer is set. The error count at the end therefore covers enabling without an input too.
    EXPECT_TRUE(logged("enable"));
    f.vThirdPersonInput = &input;
    hook.set_active(false);
    EXPECT_FALSE(motor.sprint_requested());
    EXPECT_FALSE(input.awee);
    ASSERT_GE(e.log.lines().size(), 2u);
    EXPECT_EQ(e.log.lines().back().text, "disbale") << "logged after the fast run stopped";
    EXPECT_EQ(errors(), 0);
}

TEST_F(Motion, LookAtTargetFollowsItsTarget) {
    auto& target = e.create_object("target");
    target.set_position({10, 0, 0});
    auto& watcher = e.create_object("watcher");
    watcher.add_component<game::look_at_target>().target = &target;
    frames(1);
    EXPECT_NEAR((watcher.forward() - Vec3{1, 0, 0}).length(), 0, 1e-5);
    // This direction points 45 degrees above the horizon. Forward alone would still allow a roll
    // about it, which the check on right() rules out.
    target.set_position({0, 5, 5});
    frames(1);
    EXPECT_NEAR((watcher.forward() - Vec3{0, 1, 1}.normalized()).length(), 0, 1e-5);
    EXPECT_NEAR(watcher.right().y, 0, 1e-5) << "world up stays up";
}

TEST_F(Motion, RandomParticleRotationAddsAFreshTurnAtEachActivation) {
    e.random.seed(7);
    // A second generator with the same seed yields the same numbers, so the random turns can be
    // predicted. This holds only while nothing else draws from e.random before the two
    // activations.
    eng::Random same;
    same.seed(7);
    auto& spark = e.create_object("spark");
    // Kept off until the component is there and its axis chosen, so the first activation already
    // turns about y.
    spark.set_active(false);
    spark.add_component<game::randomParticleRotation>().y = true;
    spark.set_active(true);
    spark.set_active(false);
    spark.set_active(true);
    float expected = same.value() * 360 + same.value() * 360;
    // The two turns can add up to nearly 720 degrees, so the difference is wrapped: for 300 + 200
    // the heading is 140, and 140 - 500 = -360 wraps to 0.
    EXPECT_NEAR(wrap(heading(spark) - expected), 0, 1e-2) << "the sum of two random turns";
    EXPECT_NEAR(spark.up().y, 1, 1e-5) << "only the chosen axis turns";
}

TEST_F(Motion, RotationStepsWhileSwitchedOnAndEachClickOnAddsAStepper) {
    auto& wheel = e.create_object("wheel");
    auto& r = wheel.add_component<game::rotation>();
    r.yRotation = 1;
    frames(1);  // first frame asks for the steps
    frames(10);
    EXPECT_NEAR(heading(wheel), 10, 1e-3) << "one step a frame at this frame rate";
    // Stepping is already on, so this adds a second stepper: ten frames at two degrees take the
    // heading from 10 to 30.
    r.clickOn();
    frames(10);
    EXPECT_NEAR(heading(wheel), 30, 1e-3) << "two stepping calls";
    r.clickOff();
    frames(10);
    EXPECT_NEAR(heading(wheel), 30, 1e-3);

    // The clickOff before cancelled both steppers, so a single one runs now and five frames add 5
    // degrees, not 10.
    r.clickOn();
    frames(5);
    EXPECT_NEAR(heading(wheel), 35, 1e-3);
    e.time.scale = 0;
    frames(2);  // a step that fell behind the frames may still come due
    float held = heading(wheel);
    frames(20);
    EXPECT_FLOAT_EQ(heading(wheel), held) << "no steps while the game is stopped";
    // Time has to run again before the object is toggled; with the game still stopped, the wheel
    // would stand still even if its steps had survived. Switching it back on does not start them
    // again either.
    e.time.scale = 1;
    wheel.set_active(false);
    wheel.set_active(true);
    frames(10);
    EXPECT_FLOAT_EQ(heading(wheel), held) << "disabling cancelled them";
}

TEST_F(Motion, ReverseNormalsTurnsTheMeshAndItsColliderInsideOut) {
    auto& dome = e.create_object("dome");
    // The object stays off until mesh and collider are filled in, so the component meets both
    // complete when it starts.
    dome.set_active(false);
    auto& filter = dome.add_component<eng::MeshFilter>();
    filter.mesh = {eng::Primitive::Custom, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2, 0, 2, 3}};
    auto& collider = dome.add_component<eng::MeshCollider>();
    // Given a primitive on purpose, so that its clearing below can be seen.
    collider.primitive = "cube";
    dome.add_component<game::ReverseNormals>();
    dome.set_active(true);
    frames(1);
    // The first two indices of each triangle are swapped, which reverses its winding and so the
    // side it faces: 0,1,2 becomes 1,0,2 and 0,2,3 becomes 2,0,3. The vertices stay as they are.
    EXPECT_EQ(filter.mesh.indices, (std::vector<int>{1, 0, 2, 2, 0, 3}));
    EXPECT_EQ(collider.indices.get(), filter.mesh.indices);
    EXPECT_EQ(collider.vertices->size(), 4u);
    EXPECT_TRUE(collider.primitive->empty()) << "the collider now uses the filter's mesh";

    // Without a filter, or without a collider: nothing else changes, nothing fails.
    e.create_object("bare").add_component<game::ReverseNormals>();
    auto& solo = e.create_object("solo");
    solo.add_component<eng::MeshFilter>().mesh = {eng::Primitive::Custom, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}};
    solo.add_component<game::ReverseNormals>();
    frames(1);
    EXPECT_EQ(solo.get_component<eng::MeshFilter>()->mesh.indices, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(errors(), 0);
}

TEST_F(Motion, FpsSmoothsRealFrameTimeAndAsksForSixty) {
    auto& label = e.create_object("fps").add_component<eng::Text>();
    auto& f = e.create_object("counter").add_component<game::Fps>();
    f.fpsText = &label;
    e.time.scale = 0;  // a stopped game still measures real frames
    frames(1);
    // From 0, one 0.02 s frame moves the average to 0.002 s, which the label shows as 2.0 ms and 1
    // / 0.002 = 500 fps.
    EXPECT_FLOAT_EQ(f.deltaTime, 0.1f * dt) << "a tenth of the way from 0";
    EXPECT_EQ(label.text, "2.0 ms (500 fps)");
    // After 81 frames in all the remaining gap is 0.9^81, about 0.0002 of 20 ms, too small to show
    // in the rounded label.
    frames(80);
    EXPECT_EQ(label.text, "20.0 ms (50 fps)") << "settled within a few dozen frames";
    // The cast is unchecked and relies on the fixture running a HeadlessApp.
    EXPECT_EQ(static_cast<eng::HeadlessApp&>(*e.app).target_frame_rate, 60);
    float before = f.deltaTime;
    // One frame of double length moves the average from about 0.020 to 0.022 s.
    e.frame(0.04f);
    EXPECT_NEAR(f.deltaTime, before + (0.04f - before) * 0.1f, 1e-6) << "a tenth of the gap per frame";
}

}  // namespace
