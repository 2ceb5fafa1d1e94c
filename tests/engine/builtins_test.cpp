// Built-in components: animator state machine, clips and events; image fill; buttons; director;
// cameras; audio; text.
#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/builtins.hpp"
#include "engine/scene_file.hpp"
#include "support/engine_fixture.hpp"

namespace {

using namespace eng;
using ::testing::HasSubstr;

// Receives animation events and button clicks.
class Probe : public Behaviour {
public:
    // Filled by note() in the order the calls arrive, so a test can compare a whole run of events
    // or pointer moments with one expected list.
    std::vector<std::string> notes;
    int pings = 0;
    // Stays empty because nothing in these tests assigns it. That is what makes boom() raise the
    // setup error the animation event test looks for.
    Ref<Object> missing;
    void note(const std::string& s) { notes.push_back(s); }
    void ping() { ++pings; }
    void boom() { missing->set_active(false); }  // a wiring mistake: empty reference
};

// Registers the built-ins and the probe in its constructor. Events, button targets and scene files
// reach Probe through the string "BuiltinTestProbe" and the operation names given here, so
// renaming one means changing the strings in the tests too.
struct Registered {
    Registered() {
        register_builtins();
        register_class<Probe>("BuiltinTestProbe").op("note", &Probe::note).op("ping", &Probe::ping).op("boom", &Probe::boom);
    }
};

class BuiltinTest : public test::EngineTest {
protected:
    // gtest builds a new fixture for each test, while a function-local static is built once per
    // process. Registration therefore runs with the first fixture and is not repeated.
    BuiltinTest() { static Registered once; }

    // A controller shared by several tests. idle comes first and so is the default state, walk
    // follows its bool in both directions, and jump can be entered from any state by its trigger.
    static AnimController walker() {
        AnimController c;
        c.parameters = {{"walk", AnimParamType::Bool}, {"jump", AnimParamType::Trigger}, {"Speed", AnimParamType::Float, 0.5f}};
        // The values are name, clip, speed and loop. idle and walk name no clip; jump names "hop",
        // so a test that needs its timing has to supply that clip.
        c.states = {{"idle", "", 1, true}, {"walk", "", 1, true}, {"jump", "hop", 1, false}};
        // The values are from, to, conditions and exit time. The last entry has no condition, so
        // jump is left on its exit time alone; 1.0 means one full length of the clip, 0.5 s for
        // hop.
        c.transitions = {
            {"idle", "walk", {{"walk", AnimCondMode::True}}, {}},
            {"walk", "idle", {{"walk", AnimCondMode::False}}, {}},
            {"any", "jump", {{"jump", AnimCondMode::Trigger}}, {}},
            {"jump", "idle", {}, 1.0f},
        };
        return c;
    }
    // Has a length but no curves or events. The 0.5 s are what the jump state's exit time is
    // measured against.
    static AnimClip hop() {
        AnimClip c;
        c.name = "hop";
        c.length = 0.5f;
        return c;
    }
};

using AnimatorTest = BuiltinTest;
using BuiltinImage = BuiltinTest;
using BuiltinButton = BuiltinTest;
using BuiltinDirector = BuiltinTest;
using BuiltinCamera = BuiltinTest;
using BuiltinAudio = BuiltinTest;
using BuiltinText = BuiltinTest;
using BuiltinLayout = BuiltinTest;

// ---------------------------------------------------------------- animator

TEST_F(AnimatorTest, ParametersByNameAndIdentity) {
    auto& a = e.create_object("robot").add_component<Animator>();
    a.controller = walker();
    // An int parameter takes its default from the fourth value, here 2. The 0 before it is the
    // float default, which a float parameter such as Speed uses instead.
    a.controller.parameters.push_back({"lane", AnimParamType::Int, 0, 2});

    EXPECT_FLOAT_EQ(a.get_float("Speed"), 0.5f) << "declared default";
    EXPECT_EQ(a.get_int("lane"), 2);
    a.set_bool("walk", true);
    a.set_float("Speed", 3);
    a.set_int("lane", -4);
    EXPECT_TRUE(a.get_bool("walk"));
    EXPECT_FLOAT_EQ(a.get_float("Speed"), 3);
    EXPECT_EQ(a.get_int("lane"), -4);

    // The hash is a second way to address the same parameter: a value set through the id is read
    // back below by name. Names are case sensitive, so "speed" gives a different id.
    int id = Animator::string_to_hash("Speed");
    EXPECT_EQ(id, Animator::string_to_hash("Speed"));
    EXPECT_NE(id, Animator::string_to_hash("speed"));
    a.set_float(id, 7);
    EXPECT_FLOAT_EQ(a.get_float("Speed"), 7);

    // Never set and not declared: false / 0, and no error.
    EXPECT_FALSE(a.get_bool("nope"));
    EXPECT_EQ(a.get_float("nope"), 0);
    // Setting an undeclared name is allowed too. The value is kept and can be read back, and the
    // error count stays at 0.
    a.set_bool("pickpatient", true);
    EXPECT_TRUE(a.get_bool("pickpatient"));
    EXPECT_EQ(errors(), 0);

    // Damped: approaches without overshoot, settles, and a zero step changes nothing.
    float prev = 0;
    // Starts the damped value from a known 0. The loop then runs 60 steps of 0.02 s, 1.2 s in all
    // or twelve damping times of 0.1 s, enough to come within 0.001 of the target.
    a.set_float("H", 0);
    for (int i = 0; i < 60; ++i) {
        a.set_float("H", 1, 0.1f, dt);
        float h = a.get_float("H");
        EXPECT_GE(h, prev);
        EXPECT_LE(h, 1.0f);
        prev = h;
    }
    EXPECT_NEAR(prev, 1.0f, 1e-3f);
    // The zero step comes before a normal one so that anything not finite it left behind would
    // carry over into the next step, whose result is then checked.
    a.set_float("H", 1, 0.1f, 0);
    a.set_float("H", 0, 0.1f, dt);
    EXPECT_TRUE(std::isfinite(a.get_float("H")));
    EXPECT_LT(a.get_float("H"), 1.0f);
}

TEST_F(AnimatorTest, TransitionsOnBoolTriggerAndExitTime) {
    auto& a = e.create_object("robot").add_component<Animator>();
    a.controller = walker();
    // The jump state looks its clip up by the name "hop"; the 0.5 s exit below depends on this
    // clip being present.
    a.clips = {hop()};
    frames(1);
    EXPECT_EQ(a.current_state(), "idle") << "the first state is the default";

    // The bool is set between frames, and the state changes in the frame after it. Each change in
    // this test is therefore followed by one frame before the state is read.
    a.set_bool("walk", true);
    frames(1);
    EXPECT_EQ(a.current_state(), "walk");
    frames(5);
    EXPECT_EQ(a.current_state(), "walk") << "stays while the condition holds";
    a.set_bool("walk", false);
    frames(1);
    EXPECT_EQ(a.current_state(), "idle");

    a.set_trigger("jump");
    frames(1);
    EXPECT_EQ(a.current_state(), "jump");
    EXPECT_FALSE(a.get_bool("jump")) << "a trigger is used up by its transition";
    frames(10);  // 0.22 s of a 0.5 s clip
    // Set while the animator is already in jump. The any-state transition would lead back into the
    // same state, so it must not be taken.
    a.set_trigger("jump");
    frames(1);
    EXPECT_EQ(a.current_state(), "jump");
    // One frame to enter, ten more and one after the second trigger make 12 frames, 0.24 s. A
    // restart would have put the time back near zero.
    EXPECT_NEAR(a.state_time(), 12 * dt, 1e-4f) << "a transition from any state does not restart its own state";
    // Cleared so that the second trigger, which no transition took, cannot send idle straight back
    // into jump once the exit time is reached.
    a.reset_trigger("jump");
    // 12 frames so far and 20 more make 32, or 0.64 s, which is past the 0.5 s clip.
    frames(20);
    EXPECT_EQ(a.current_state(), "idle") << "left after its exit time";
}

TEST_F(AnimatorTest, PlayJumpsAndSpeedScalesTime) {
    auto& o = e.create_object("door");
    auto& a = o.add_component<Animator>();
    a.controller = walker();
    // Without this the walk state would be left at once, because its transition to idle holds
    // while the walk bool is false. With no transitions, only play() changes the state.
    a.controller.transitions.clear();
    a.controller.states[1].speed = 2;
    frames(1);
    a.play("walk");
    a.speed = 1.5f;
    frames(10);
    EXPECT_EQ(a.current_state(), "walk");
    // The animator's speed and the state's speed multiply: 10 frames of 0.02 s at 1.5 times 2 give
    // 0.6 s of state time.
    EXPECT_NEAR(a.state_time(), 10 * dt * 1.5f * 2, 1e-4f);

    a.speed = 0;
    float t = a.state_time();
    frames(10);
    EXPECT_FLOAT_EQ(a.state_time(), t) << "speed 0 freezes";

    // An unknown state name leaves the current state running and logs one line with the object's
    // path and the name asked for.
    a.play("door_open");
    EXPECT_EQ(a.current_state(), "walk");
    EXPECT_TRUE(logged("Animator on /door: no state \"door_open\""));

    // Disabled: nothing moves; enabled again: back to the default state.
    a.speed = 1;
    // The speed is back at 1 before this, so the clock standing still is due to the disabled
    // component and not to a speed of 0.
    a.set_enabled(false);
    frames(5);
    EXPECT_FLOAT_EQ(a.state_time(), t);
    // No frame runs before the next check: the return to the default state happens in the enabling
    // itself.
    a.set_enabled(true);
    EXPECT_EQ(a.current_state(), "idle");
}

TEST_F(AnimatorTest, ClipPosesDescendantsByPath) {
    auto& car = e.create_object("car");
    // Curves address objects by their path below the animator's object, so this nesting has to
    // match "Body/Wheel" in the clip.
    auto& wheel = car.add_child("Body").add_child("Wheel");
    auto& a = car.add_component<Animator>();
    AnimClip drive;
    drive.name = "drive";
    // A curve holds a path, a property and keys of time and value. An empty path means the
    // animator's own object, and "Body/Gone" matches nothing on purpose of the quiet skip checked
    // at the end.
    drive.curves = {{"Body/Wheel", AnimProperty::Position, {{0, {0, 0, 0}}, {1, {0, 0, 10}}}},
                    {"Body/Wheel", AnimProperty::Rotation, {{0, {0, 0, 0}}, {1, {0, 90, 0}}}},
                    {"", AnimProperty::Scale, {{0, {1, 1, 1}}, {1, {2, 2, 2}}}},
                    {"Body/Gone", AnimProperty::Position, {{0, {5, 5, 5}}}}};
    a.clips = {drive};
    a.controller.states = {{"drive", "drive", 1, false}};

    // Halfway between keys at 0 s and 1 s, the values are interpolated linearly: 0 to 10 gives 5,
    // 0 to 90 degrees gives 45, and 1 to 2 gives 1.5.
    run(0.5);
    EXPECT_NEAR(wheel.local_position().z, 5, 1e-3f);
    EXPECT_NEAR(wheel.local_euler_angles().y, 45, 1e-2f);
    EXPECT_NEAR(car.local_scale().x, 1.5f, 1e-3f);
    run(1);
    EXPECT_FLOAT_EQ(wheel.local_position().z, 10) << "a clip that does not loop holds its last key";
    // Read once the clip has reached its last key. From here the pose written would be the same in
    // each frame, so a changed version would reveal a needless write.
    uint32_t pose = wheel.pose_version();
    frames(3);
    EXPECT_EQ(wheel.pose_version(), pose) << "an unchanged pose is not written again";

    a.controller.states[0].loop = true;
    // Playing the state again starts it from time 0, so 1.3 s wrap to 0.3 s of the 1 s clip and z
    // is 0.3 times 10, which is 3.
    a.play("drive");
    run(1.3);
    EXPECT_NEAR(wheel.local_position().z, 3, 1e-2f) << "a looping clip wraps";
    EXPECT_EQ(errors(), 0) << "a curve whose object is missing is skipped quietly";
}

TEST_F(AnimatorTest, EventsCallOperationsOnTheObjectsBehaviours) {
    auto& police = e.create_object("police car");
    auto& probe = police.add_component<Probe>();
    // A second probe on the same object, to tell delivery to all behaviours with the operation
    // from delivery to the first one found.
    auto& second = police.add_component<Probe>();
    auto& a = police.add_component<Animator>();
    AnimClip arrive;
    arrive.name = "arrive";
    arrive.length = 1;
    // An event holds a time, an operation name and an argument, with nullptr for an operation that
    // takes none. Two events may share a time, and both then fire.
    arrive.events = {{0, "note", "start"}, {0.5f, "note", "half"}, {0.5f, "ping", nullptr}};
    a.clips = {arrive};
    a.controller.states = {{"arrive", "arrive", 1, true}};

    frames(1);
    EXPECT_EQ(probe.notes, (std::vector<std::string>{"start"})) << "an event at 0 fires on entering the state";
    // With the frame before, the clock reaches 2.52 s. Starts fall at 0, 1 and 2 s and halves at
    // 0.5, 1.5 and 2.5 s, which gives the three pairs below.
    run(2.5);  // two full passes more, and a half
    EXPECT_EQ(probe.notes, (std::vector<std::string>{"start", "half", "start", "half", "start", "half"}));
    EXPECT_EQ(probe.pings, 3);
    EXPECT_EQ(second.pings, 3) << "every behaviour with the operation receives it";
    EXPECT_EQ(errors(), 0);

    // Nobody on the object handles it: one error line per firing.
    auto& lone = e.create_object("lone").add_component<Animator>();
    // This object has no behaviour besides its animator, so nothing can take the event. The state
    // does not loop, so the event comes up once.
    lone.clips = {AnimClip{"c", 1, {}, {{0.1f, "stop_tire", nullptr}}}};
    lone.controller.states = {{"s", "c", 1, false}};
    run(0.5);
    EXPECT_TRUE(logged("animation event \"stop_tire\" on /lone has no receiver"));
}

TEST_F(AnimatorTest, ClocksStayFiniteWhateverTheSpeeds) {
    // Speeds whose product is infinite, on looping and held clips, with events: the pose stays
    // on the keys and the clocks finite (before, the time became infinite, wrapped to NaN and
    // was read before the key list and cast to an integer).
    constexpr float kHuge = 3e38f;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // The two speeds are multiplied. 3e38 squared overflows a float to infinity, and infinity
    // times the frozen clock's 0 is NaN, so the cases break a naive clock in different ways.
    struct Case {
        const char* what;
        float speed, state_speed;
        bool loop;
    };
    for (const Case& c : {Case{"huge times huge, looping", kHuge, kHuge, true},
                          Case{"huge times huge, held", kHuge, kHuge, false},
                          Case{"infinite, looping", kInf, 1, true},
                          Case{"minus infinite, looping", -kInf, 1, true},
                          Case{"infinite, frozen clock", kInf, 0, true}}) {
        auto& o = e.create_object(c.what);
        auto& probe = o.add_component<Probe>();
        auto& a = o.add_component<Animator>();
        // The keys run from y 0 to 4 over 0.5 s with an event in the middle. Where the clock lands
        // is left open, so the pose is checked against this range and not against one value.
        a.clips = {AnimClip{"spin", 0.5f, {{"", AnimProperty::Position, {{0, {0, 0, 0}}, {0.5f, {0, 4, 0}}}}},
                            {{0.25f, "ping", nullptr}}}};
        a.controller.states = {{"spin", "spin", c.state_speed, c.loop}};
        a.speed = c.speed;
        frames(5);
        EXPECT_TRUE(std::isfinite(a.state_time())) << c.what;
        EXPECT_TRUE(std::isfinite(a.normalized_time())) << c.what;
        float y = o.local_position().y;
        EXPECT_TRUE(y >= 0 && y <= 4) << c.what << ": pose " << y << " is off the keys";
        // An endless step would pass the event endlessly often. The bound allows 65 firings for
        // each of the five frames, 325 in all.
        EXPECT_LE(probe.pings, 5 * 65) << c.what << ": at most the last passes fire";
        // Destruction takes effect in the following frame, which is run here so that the next case
        // starts without this animator.
        o.destroy();
        frames(1);
    }
    // The timeline's clock too.
    auto& o = e.create_object("timeline");
    // A Director keeps its own clock, apart from the animator's, so it gets the infinite speed
    // separately. The error count at the end covers the animator cases as well.
    auto& d = o.add_component<Director>();
    d.clip = AnimClip{"c", 1, {{"", AnimProperty::Position, {{0, {0, 0, 0}}, {1, {0, 1, 0}}}}}, {}};
    d.wrap = DirectorWrap::Loop;
    d.set_speed(kInf);
    frames(3);
    EXPECT_TRUE(std::isfinite(d.time));
    EXPECT_TRUE(std::isfinite(o.local_position().y));
    EXPECT_EQ(errors(), 0);
}

TEST_F(AnimatorTest, SetupErrorInAnEventIsLoggedAndPlayGoesOn) {
    auto& o = e.create_object("cut");
    auto& probe = o.add_component<Probe>();
    auto& a = o.add_component<Animator>();
    // Three events in a row: one that throws, one that works, and one whose integer does not fit
    // note(), which takes a string. The middle one shows that a failure does not swallow the
    // events after it.
    a.clips = {AnimClip{"c", 1, {{"", AnimProperty::Position, {{0, {0, 0, 0}}, {1, {0, 1, 0}}}}},
                        {{0.1f, "boom", nullptr}, {0.2f, "note", "after"}, {0.3f, "note", 5}}}};
    a.controller.states = {{"s", "c", 1, false}};
    run(0.5);
    // One error for the empty reference and one for the argument. The 5 is refused and not turned
    // into text, which is why only "after" reaches the notes.
    EXPECT_EQ(errors(), 2);
    EXPECT_TRUE(logged_part("Setup error in BuiltinTestProbe on /cut (animation event): reference not set"));
    EXPECT_TRUE(logged_part("argument 5 does not fit an operation taking"));
    EXPECT_EQ(probe.notes, (std::vector<std::string>{"after"}));
    EXPECT_NEAR(o.local_position().y, 0.5f, 1e-3f) << "the clip goes on after the failed events";
}

// The same controller and clips, from a scene file; mistakes name their place.
TEST_F(AnimatorTest, SceneFileDefinesControllerAndClips) {
    const std::string assets = std::string(MEDIBOT_SOURCE_DIR) + "/tests/fixtures/scenes/good";
    // Wraps the given JSON object as the Animator's fields in a one-object scene with a probe and
    // a child "Arm". On failure it returns an empty pointer and the reason in error.
    auto scene_with = [&](const std::string& fields, std::string& error) {
        std::string text = R"({"objects": [{"name": "Doc", "children": [{"name": "Arm"}], "components": [
            {"type": "BuiltinTestProbe"}, {"type": "Animator", "fields": )" + fields + "}]}]}";
        return build_scene_from_text(assets, SceneEntry{5, "anim", "scenes/anim.json"}, text, error);
    };
    // default_state picks idle although walking is listed first. The lane condition already holds
    // through its default of 1, so the animator staying in idle until walk is set shows that one
    // met condition is not enough.
    const std::string good = R"({
        "controller": {
          "parameters": [{"name": "walk", "type": "bool"}, {"name": "lane", "type": "int", "default": 1}],
          "default_state": "idle",
          "states": [{"name": "walking", "clip": "wave", "loop": false}, {"name": "idle"}],
          "transitions": [{"from": "idle", "to": "walking",
                           "conditions": [{"parameter": "walk", "mode": "true"},
                                          {"parameter": "lane", "mode": "equals", "threshold": 1}]}]},
        "clips": [{"name": "wave", "curves": [{"path": "Arm", "property": "position", "keys": [[0, [0, 0, 0]], [1, [2, 0, 0]]]}],
                   "events": [{"time": 0.5, "operation": "note", "argument": "waved"}]}],
        "speed": 2})";
    std::string error;
    auto s = scene_with(good, error);
    ASSERT_TRUE(s) << error;
    // Ownership of the scene moves to the engine, so s must not be used after this and the objects
    // are looked up through the engine.
    e.install_scene(std::move(s));
    Object& doc = *e.find_path("/Doc");
    auto& a = *doc.get_component<Animator>();
    frames(1);
    EXPECT_EQ(a.current_state(), "idle");
    a.set_bool("walk", true);
    run(0.3);  // 0.6 s of clip at speed 2
    EXPECT_EQ(a.current_state(), "walking");
    EXPECT_EQ(doc.get_component<Probe>()->notes, (std::vector<std::string>{"waved"}));
    // The clip stands at 0.6 s of a 1 s curve from 0 to 2, so the arm is at 1.2.
    EXPECT_NEAR(doc.find_child("Arm")->local_position().x, 2 * 0.3f * 2, 1e-3f);

    // Pairs the faulty fields with the part of the message that names the place, written as a path
    // with list indexes such as transitions[0].to.
    struct Bad {
        const char* fields;
        const char* part;
    };
    // The number cases parse as JSON but do not fit their target: 5000000000 is beyond a 32-bit
    // int, and 1e300, 1e40 and 1e39 are beyond the largest float, about 3.4e38.
    const Bad bad[] = {
        {R"({"controller": {"states": [{"name": "a"}], "transitions": [{"from": "a", "to": "b"}]}})",
         "controller.transitions[0].to: no state \"b\""},
        {R"({"controller": {"parameters": [{"name": "f", "type": "float"}], "states": [{"name": "a"}],
             "transitions": [{"from": "any", "to": "a", "conditions": [{"parameter": "f", "mode": "true"}]}]}})",
         "controller.transitions[0].conditions[0].mode: \"true\" does not apply to the float parameter \"f\""},
        {R"({"controller": {"parameters": [{"name": "x", "type": "number"}]}})",
         "controller.parameters[0].type: expected one of bool, float, int, trigger"},
        {R"({"controller": {"states": [{"name": "a", "loops": true}]}})", "controller.states[0]: unknown key \"loops\""},
        {R"({"clips": [{"name": "c", "curves": [{"property": "position", "keys": [[0, [1, 2]]]}]}]})",
         "clips[0].curves[0].keys[0]: expected a vector [x, y, z]"},
        {R"({"clips": [{"name": "c"}, {"name": "c"}]})", "clips[1].name: clip \"c\" appears twice"},
        {R"({"clips": [{"name": "c", "events": [{"time": 1}]}]})", "clips[0].events[0].operation: missing"},
        // Numbers a float or an int cannot hold are refused, never converted.
        {R"({"controller": {"parameters": [{"name": "n", "type": "int", "default": 5000000000}]}})",
         "controller.parameters[0].default: expected an integer"},
        {R"({"controller": {"states": [{"name": "a", "speed": 1e300}]}})",
         "controller.states[0].speed: expected a finite number"},
        {R"({"clips": [{"name": "c", "curves": [{"keys": [[1e40, [0, 0, 0]]]}]}]})",
         "clips[0].curves[0].keys[0][0]: expected a finite number"},
        {R"({"clips": [{"name": "c", "curves": [{"keys": [[0, [1e39, 0, 0]]]}]}]})",
         "clips[0].curves[0].keys[0]: expected a vector [x, y, z]"},
    };
    for (const Bad& b : bad) {
        std::string why;
        EXPECT_FALSE(scene_with(b.fields, why)) << b.fields;
        // The scene's path has to be in the message as well, since the place inside the fields
        // does not tell which file to open.
        EXPECT_THAT(why, HasSubstr("scenes/anim.json")) << why;
        EXPECT_THAT(why, HasSubstr(b.part)) << why;
    }
}

// ---------------------------------------------------------------- interface

TEST_F(BuiltinImage, FillAmountStaysWithinZeroAndOne) {
    auto& img = e.create_object("bar").add_component<Image>();
    // Pairs of input and expected result. NaN compares false with everything, so a clamp has to
    // deal with it explicitly; it ends as 0, while infinity is cut to 1 like other large values.
    const std::pair<float, float> cases[] = {{0.25f, 0.25f}, {-1, 0}, {1.7f, 1}, {0, 0}, {1, 1},
                                             {std::numeric_limits<float>::quiet_NaN(), 0},
                                             {std::numeric_limits<float>::infinity(), 1}};
    for (auto [in, want] : cases) {
        img.set_fill_amount(in);
        EXPECT_FLOAT_EQ(img.fill_amount(), want) << in;
    }
    img.set_fill_amount(0.9f);
    // 0.9 plus 0.7 would be 1.6. Callers may add to the current amount without clamping first.
    img.set_fill_amount(img.fill_amount() + 0.14f * 5);
    EXPECT_FLOAT_EQ(img.fill_amount(), 1) << "growing past the end holds at 1";

    // A scene value goes through the same check.
    std::string error;
    auto s = build_scene_from_text(std::string(MEDIBOT_SOURCE_DIR) + "/tests/fixtures/scenes/good",
                                   SceneEntry{5, "ui", "scenes/ui.json"},
                                   R"({"objects": [{"name": "Bar", "components": [{"type": "Image", "fields": {"fill_amount": 3}}]}]})",
                                   error);
    ASSERT_TRUE(s) << error;
    // Read straight from the built scene, which is not installed and has run no frame: the 3 was
    // already cut to 1 while the fields were loaded.
    EXPECT_FLOAT_EQ(s->roots[0]->get_component<Image>()->fill_amount(), 1);
}

TEST_F(BuiltinButton, ClickFiresOnlyWhenInteractableEnabledAndActive) {
    struct Case {
        bool interactable, enabled, active;
        int pings;
    };
    // The first case has all three switches on; the others turn off one each, so a wrong count
    // points at one switch.
    const Case cases[] = {{true, true, true, 1}, {false, true, true, 0}, {true, false, true, 0}, {true, true, false, 0}};
    for (const Case& c : cases) {
        auto& target = e.create_object("target");
        auto& probe = target.add_component<Probe>();
        auto& panel = e.create_object("panel");
        // The button sits on a child of the panel, so the inactive case reaches it through its
        // parent and not through its own switch.
        auto& b = panel.add_child("call").add_component<Button>();
        b.on_click.add(target, "BuiltinTestProbe", "ping");
        b.interactable = c.interactable;
        b.set_enabled(c.enabled);
        panel.set_active(c.active);
        b.click();
        EXPECT_EQ(probe.pings, c.pings) << c.interactable << c.enabled << c.active;
    }

    auto& target = e.create_object("t2");
    auto& probe = target.add_component<Probe>();
    auto& pe = e.create_object("stick").add_component<PointerEvents>();
    pe.on_pointer_down.add(target, "BuiltinTestProbe", "note", std::string("down"));
    pe.on_pointer_up.add(target, "BuiltinTestProbe", "note", std::string("up"));
    pe.pointer_down();
    pe.pointer_up();
    // The third press comes after disabling and must leave no note, which is why the list below
    // still ends at "up".
    pe.set_enabled(false);
    pe.pointer_down();
    EXPECT_EQ(probe.notes, (std::vector<std::string>{"down", "up"}));
}

TEST_F(BuiltinText, Utf8PrefixCountsCharacters) {
    const std::string line = "Xin chào bác sĩ";  // multi-byte letters
    EXPECT_EQ(utf8_length(line), 15u);
    // Seven characters end after the accented letter, which takes two bytes in UTF-8. Counting
    // bytes would cut that letter in half.
    EXPECT_EQ(utf8_prefix(line, 7), "Xin chà");
    EXPECT_EQ(utf8_prefix(line, 100), line);
    EXPECT_EQ(utf8_prefix(line, 0), "");
    // The byte 0xff does not occur in valid UTF-8. The literal is split in two because "\xffb"
    // would be read as one longer hex escape.
    EXPECT_EQ(utf8_length("a\xff" "b"), 3u) << "a stray byte counts as one character";
}

TEST_F(BuiltinLayout, RectTransformPlacesInTheReferenceCanvas) {
    auto& canvas = e.create_object("Canvas");
    canvas.add_component<Canvas>();
    auto& panel = canvas.add_child("panel").add_component<RectTransform>();
    // Anchors from 0 to 1 stretch the panel over its parent, and size is then added to that span:
    // 1280 - 80 = 1200 and 720 - 40 = 680, centred at (40, 20).
    panel.anchor_min = {0, 0};
    panel.anchor_max = {1, 1};
    panel.size = {-80, -40};  // 40 and 20 in from each edge
    // "group" has no RectTransform and is passed over, so the button is placed against the panel.
    // Its anchor x is 40 + 1200 = 1240, and the pivot of 1 puts its right edge 10 before that.
    auto& btn = panel.object().add_child("group").add_child("ok").add_component<RectTransform>();
    btn.anchor_min = btn.anchor_max = {1, 0};
    btn.pivot = {1, 0};
    btn.offset = {-10, 10};
    btn.size = {200, 50};
    EXPECT_EQ(panel.canvas_rect(), (Rect{40, 20, 1200, 680}));
    EXPECT_EQ(btn.canvas_rect(), (Rect{1240 - 10 - 200, 20 + 10, 200, 50}));
}

// ---------------------------------------------------------------- director, camera, audio

TEST_F(BuiltinDirector, SpeedScalesItsTimeAndEndsByWrapMode) {
    auto& o = e.create_object("timeline");
    auto& probe = o.add_component<Probe>();
    auto& d = o.add_component<Director>();
    d.duration = 2;
    // The clip's own length is 0; the Director's duration of 2 s sets the end. The event at 1 s
    // lies between the stops below.
    d.clip = AnimClip{"t", 0, {{"", AnimProperty::Position, {{0, {0, 0, 0}}, {2, {4, 0, 0}}}}}, {{1, "ping", nullptr}}};
    EXPECT_TRUE(d.playing()) << "plays when enabled";
    // One second at half speed brings the clock to 0.5 s, a quarter of the curve from 0 to 4, so x
    // is 1 and the event is still ahead.
    d.set_speed(0.5f);
    run(1);
    EXPECT_NEAR(d.time, 0.5f, 1e-4f);
    EXPECT_NEAR(o.local_position().x, 1, 1e-3f);
    EXPECT_EQ(probe.pings, 0);
    d.pause();
    run(1);
    EXPECT_NEAR(d.time, 0.5f, 1e-4f);
    d.play();
    // From 0.5 s, one second at speed 2 would reach 2.5 s. The clock stops at 2 and passes the
    // event once; holding is what happens with no wrap mode set.
    d.set_speed(2);
    run(1);
    EXPECT_FLOAT_EQ(d.time, 2) << "holds at its end";
    EXPECT_TRUE(d.playing());
    EXPECT_EQ(probe.pings, 1);

    // Changed while the clock stands at its end, so the next run wraps from there without another
    // call to play().
    d.wrap = DirectorWrap::Loop;
    run(1.4);  // 2.8 s more: through the event again at 3 s, then on to 0.8 s of the next pass
    EXPECT_NEAR(d.time, 0.8f, 1e-3f);
    EXPECT_EQ(probe.pings, 2);

    // From 0.8 s the clock would reach 2.8 s. It passes the event at 1 s a third time, meets the
    // end at 2 s, stops and goes back to 0.
    d.wrap = DirectorWrap::None;
    run(1);
    EXPECT_EQ(probe.pings, 3);
    EXPECT_FALSE(d.playing()) << "stops at its end and rewinds";
    EXPECT_EQ(d.time, 0);
}

TEST_F(BuiltinCamera, AllCamerasAreEnabledOnesOnActiveObjects) {
    auto& cam = e.create_object("main");
    // Camera::main() is expected to return the camera on the object with this tag.
    cam.tag = "MainCamera";
    auto& c1 = cam.add_component<Camera>();
    auto& off = e.create_object("off");
    // The camera itself is enabled and its own object is switched on; only the parent is inactive,
    // and that is enough to leave it out.
    off.add_child("cam").add_component<Camera>();
    off.set_active(false);
    e.create_object("disabled").add_component<Camera>().set_enabled(false);
    auto& c2 = e.create_object("other").add_component<Camera>();
    // Compares addresses, so both the choice of cameras and their order, here the order of
    // creation, have to match.
    EXPECT_EQ(e.all_cameras(), (std::vector<Camera*>{&c1, &c2}));
    EXPECT_EQ(Camera::main(), &c1);
    EXPECT_FLOAT_EQ(c1.field_of_view, 60);
}

TEST_F(BuiltinAudio, PlaysWhenEnabledAndStopsWhenSwitchedOff) {
    auto& o = e.create_object("robot line");
    auto& src = o.add_component<AudioSource>();
    EXPECT_EQ(src.play_count(), 1) << "play_on_enable";
    src.set_enabled(false);
    EXPECT_FALSE(src.is_playing());
    src.play();
    EXPECT_EQ(src.play_count(), 1) << "a disabled source stays silent";
    // Enabling plays the source again, which makes the count 2. The explicit play() after it makes
    // 3.
    src.set_enabled(true);
    EXPECT_TRUE(src.is_playing());
    src.play();
    EXPECT_EQ(src.play_count(), 3) << "playing again restarts";
    // Scaled time stands still from here, so the 0.6 s run can end the 0.5 s clip only by real
    // time.
    e.time.scale = 0;
    src.length = 0.5f;
    run(0.6);
    EXPECT_FALSE(src.is_playing()) << "a clip ends in real time, whatever the time scale";
    e.listener_volume = 0.5f;
    src.volume = 0.8f;
    // The source's volume and the listener's multiply: 0.8 times 0.5 is 0.4.
    EXPECT_FLOAT_EQ(src.effective_volume(), 0.4f);
    // Started again because the clip had ended; otherwise switching the object off would have
    // nothing to stop.
    src.play();
    o.set_active(false);
    EXPECT_FALSE(src.is_playing());
}

}  // namespace
