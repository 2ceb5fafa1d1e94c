// Touch controls and the keyboard, mouse and gamepad mappers, all read back through eng::Input.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/interface.hpp"
#include "engine/scene_file.hpp"
#include "packages/input_devices.hpp"
#include "packages/touch_controls.hpp"
#include "support/engine_fixture.hpp"

namespace {

using namespace eng;

// What game code sees of one button in each frame's every-frame moment.
class EdgeProbe : public Behaviour {
public:
    // The button to watch; the two mouse axes are recorded whatever its value.
    std::string name = "Jump";
    struct Seen {
        bool down, held, up;
        float x, y;
    };
    // One entry per frame. The tests clear it after a first frame, so index 0 is the first frame
    // that sees their input.
    std::vector<Seen> seen;
    void every_frame() override {
        auto& in = input();
        seen.push_back({in.button_down(name), in.button(name), in.button_up(name), in.axis("Mouse X"),
                        in.axis("Mouse Y")});
    }
};

// Registers the probe under a class name from its constructor, so that a static object can do it
// exactly once.
struct Registered {
    Registered() { register_class<EdgeProbe>("TouchTestEdgeProbe"); }
};

// Gives each test a canvas of 1280 by 720 units with the controls placed on it in the same
// coordinates the touches use. The pointer calls act at once on eng::Input, so many checks need no
// frame in between.
class TouchTest : public test::EngineTest {
protected:
    TouchTest() {
        // The fixture is built anew for each test, but a static local is constructed once per
        // process, so the class is not registered twice.
        static Registered once;
        canvas.add_component<Canvas>().reference_size = {1280, 720};
    }

    // A control under the canvas, its area `size` wide with its centre at `centre`.
    template <class T>
    T& control(const char* name, Vec2 centre, Vec2 size) {
        auto& o = e.create_object(name, &canvas);
        auto& rt = o.add_component<RectTransform>();
        // With both anchors in the canvas's lower left corner, the offset equals the centre in
        // canvas coordinates, with y growing upwards.
        rt.anchor_min = rt.anchor_max = {0, 0};
        rt.offset = centre;
        rt.size = size;
        return o.add_component<T>();
    }

    // Built before the constructor body runs, and after the base class that owns the engine, so
    // the body can already add the Canvas component to it.
    Object& canvas = e.create_object("Canvas");
};

TEST_F(TouchTest, JoystickWritesAxesWithDeadZoneAndClampsToItsRadius) {
    auto& stick = control<pkg::TouchJoystick>("Stick", {200, 200}, {300, 300});
    stick.radius = 100;
    stick.dead_zone = 0.1f;
    auto& knob = e.create_object("Knob", &stick.object());
    knob.add_component<RectTransform>();
    stick.knob = &knob;

    // A drag and the axis values it must give. The output is (length / radius - dead zone) / (1 -
    // dead zone) along the drag: 55 of 100 gives (0.55 - 0.1) / 0.9 = 0.5. The drag {5, -5} is
    // about 7 long, below the dead zone's 10. {-120, 160} is 200 long, so it is cut to length 1
    // and keeps its direction, -0.6 and 0.8.
    struct Case {
        Vec2 drag;  // from the area's centre
        float h, v;
    };
    const Case cases[] = {
        {{0, 0}, 0, 0},       {{5, -5}, 0, 0},  // inside the dead zone
        {{55, 0}, 0.5f, 0},   {{0, -100}, 0, -1},
        {{300, 0}, 1, 0},     {{-120, 160}, -0.6f, 0.8f},  // beyond the rim: full deflection
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drag.x << "," << c.drag.y);
        // The pointer goes down at the exact centre, so the drag alone decides the result, and
        // each case ends with a release that must zero the axes and bring the knob home.
        ASSERT_TRUE(stick.pointer_down(200, 200));
        stick.pointer_move(200 + c.drag.x, 200 + c.drag.y);
        EXPECT_NEAR(input().axis("Horizontal"), c.h, 1e-4f);
        EXPECT_NEAR(input().axis("Vertical"), c.v, 1e-4f);
        Vec2 k = knob.get_component<RectTransform>()->offset;
        EXPECT_LE(std::sqrt(k.x * k.x + k.y * k.y), stick.radius + 1e-3f) << "the knob stays on the rim";
        stick.pointer_up();
        EXPECT_EQ(input().axis("Horizontal"), 0);
        EXPECT_EQ(input().axis("Vertical"), 0);
        EXPECT_EQ(knob.get_component<RectTransform>()->offset, (Vec2{0, 0}));
    }

    // Outside its area it takes nothing; while held it follows only its own pointer.
    EXPECT_FALSE(stick.pointer_down(600, 600));
    // Going down off centre deflects the stick right away, without a move. Pointer 3 now owns it,
    // so pointer 4 can neither take, move nor release it, and the axis still shows 3's position.
    ASSERT_TRUE(stick.pointer_down(150, 200, 3));
    EXPECT_FALSE(stick.pointer_down(200, 200, 4));
    EXPECT_FALSE(stick.pointer_move(300, 200, 4));
    EXPECT_NEAR(input().axis("Horizontal"), -0.5f + 0.5f / 9, 1e-4f) << "50 left: (0.5 - 0.1) / 0.9";
    EXPECT_FALSE(stick.pointer_up(4));
    // No pointer_up arrives when a control is switched off, so the stick has to clear its axes
    // itself.
    stick.object().set_active(false);
    EXPECT_EQ(input().axis("Horizontal"), 0) << "switched off mid-drag lets go";
}

TEST_F(TouchTest, FloatingJoystickOnNamedAxesThroughTheRouter) {
    auto& stick = control<pkg::TouchJoystick>("Look Stick", {1000, 200}, {400, 400});
    stick.horizontal_axis = "Analog X";
    stick.vertical_axis = "Analog Y";
    stick.floating = true;
    stick.dead_zone = 0;
    frames(1);

    EXPECT_FALSE(pkg::touch_down(100, 600, 1)) << "no control there";
    // The touch lands 100 left of and 100 below the area's centre. A fixed stick would deflect
    // here; a floating one takes this point as its centre and starts at zero.
    ASSERT_TRUE(pkg::touch_down(900, 100, 2));
    EXPECT_EQ(stick.center(), (Vec2{900, 100})) << "centred where the touch began";
    pkg::touch_move(900, 150, 2);
    // A move of 50 gives 0.5 with no dead zone, so the radius left at its default is 100.
    EXPECT_NEAR(input().axis("Analog Y"), 0.5f, 1e-4f);
    // The default axis name must stay untouched once the stick has been given other names.
    EXPECT_EQ(input().axis("Vertical"), 0);
    pkg::touch_up(2);
    EXPECT_EQ(input().axis("Analog Y"), 0);
}

TEST_F(TouchTest, ButtonEdgesArePressedOnlyInTheirFrame) {
    auto& jump = control<pkg::TouchButton>("Jump", {1100, 150}, {120, 120});
    // Just the key is set here: the button name keeps its default, Jump, which is also the one the
    // probe watches.
    jump.key = "space";
    auto& aim = control<pkg::TouchButton>("Aim", {900, 150}, {120, 120});
    aim.button = "Aim";
    aim.axis = "Aim";
    auto& probe = e.create_object("Probe").add_component<EdgeProbe>();
    frames(1);
    probe.seen.clear();

    ASSERT_TRUE(pkg::touch_down(1100, 150, 7));
    // The touch arrives between frames. Entries 0 and 1 are the two frames with the finger down,
    // and entries 2 and 3 follow the release.
    frames(2);
    EXPECT_TRUE(input().key("space"));
    pkg::touch_up(7);
    frames(2);
    ASSERT_EQ(probe.seen.size(), 4u);
    EXPECT_TRUE(probe.seen[0].down && probe.seen[0].held && !probe.seen[0].up);
    EXPECT_TRUE(!probe.seen[1].down && probe.seen[1].held);
    EXPECT_TRUE(probe.seen[2].up && !probe.seen[2].held && !probe.seen[2].down);
    EXPECT_TRUE(!probe.seen[3].up && !probe.seen[3].held);
    EXPECT_FALSE(input().key("space"));

    // Bound operations work the same; the axis form reads 1 while held.
    aim.press();
    EXPECT_TRUE(input().button_down("Aim"));
    EXPECT_EQ(input().axis_raw("Aim"), 1);
    aim.press();  // a second press while held is no new edge
    frames(1);
    // Repeated after the edge has expired, since a press that ignored the held state would raise
    // button_down again here.
    aim.press();
    EXPECT_FALSE(input().button_down("Aim"));
    aim.object().set_active(false);
    EXPECT_TRUE(input().button_up("Aim")) << "switched off while pressed lets go";
    EXPECT_EQ(input().axis_raw("Aim"), 0);
}

TEST_F(TouchTest, LookAreaDragBecomesOneFrameOfLookAxes) {
    // Covers the whole canvas, so none of the drags below can leave it.
    auto& look = control<pkg::TouchLookArea>("Look", {640, 360}, {1280, 720});
    look.sensitivity = 0.1f;
    auto& probe = e.create_object("Probe").add_component<EdgeProbe>();
    frames(1);
    probe.seen.clear();

    // With sensitivity 0.1, going from 700 to 710 gives 10 * 0.1 = 1 on Mouse X, and 400 to 380
    // gives -2 on Mouse Y. The two moves must add up, not replace one another.
    ASSERT_TRUE(look.pointer_down(700, 400, 1));
    look.pointer_move(705, 390, 1);
    look.pointer_move(710, 380, 1);  // travel adds up between frames
    frames(1);
    frames(1);  // no travel
    look.pointer_move(700, 380, 1);
    // The release comes before the frame that reads the travel, yet the last -10 must still arrive
    // as -1.
    look.pointer_up(1);
    frames(1);
    ASSERT_EQ(probe.seen.size(), 3u);
    EXPECT_NEAR(probe.seen[0].x, 1.0f, 1e-5f);
    EXPECT_NEAR(probe.seen[0].y, -2.0f, 1e-5f);
    EXPECT_EQ(probe.seen[1].x, 0);
    EXPECT_EQ(probe.seen[1].y, 0);
    EXPECT_NEAR(probe.seen[2].x, -1.0f, 1e-5f);
    EXPECT_EQ(input().axis("Mouse X"), 0);
}

TEST_F(TouchTest, LosingTheCanvasLetsGoOfEveryHeldControl) {
    auto& stick = control<pkg::TouchJoystick>("Stick", {200, 200}, {300, 300});
    auto& sprint = control<pkg::TouchButton>("Sprint", {1100, 150}, {120, 120});
    sprint.button = "Sprint";
    sprint.key = "left shift";
    sprint.axis = "Sprint";
    auto& look = control<pkg::TouchLookArea>("Look", {900, 500}, {400, 300});
    frames(1);
    // One finger per control, each with its own id, so the router has three separate holds to drop
    // when the canvas goes.
    ASSERT_TRUE(pkg::touch_down(250, 200, 1));
    ASSERT_TRUE(pkg::touch_down(1100, 150, 2));
    ASSERT_TRUE(pkg::touch_down(900, 500, 3));
    frames(1);
    pkg::touch_move(950, 520, 3);
    // These make sure that the values really are non-zero beforehand; otherwise the zero checks
    // after the switch-off would prove nothing.
    ASSERT_GT(input().axis("Mouse X"), 1);
    ASSERT_GT(input().axis("Horizontal"), 0.3f);
    ASSERT_TRUE(input().button("Sprint"));

    // The fingers stay down while the canvas goes: nothing may stay held behind it.
    canvas.set_active(false);
    EXPECT_EQ(input().axis("Horizontal"), 0);
    EXPECT_FALSE(input().button("Sprint"));
    // Letting go this way still gives a proper release edge, so game code waiting for button_up is
    // told.
    EXPECT_TRUE(input().button_up("Sprint"));
    EXPECT_FALSE(input().key("left shift"));
    EXPECT_EQ(input().axis("Sprint"), 0);
    EXPECT_EQ(input().axis("Mouse X"), 0);
    EXPECT_FALSE(stick.held() || sprint.pressed() || look.held());
    frames(1);

    // Back with the fingers still down: they belong to no control until pressed anew.
    canvas.set_active(true);
    // The old fingers are still known by their ids, but the link to their controls is gone: moving
    // one must not deflect the stick, and lifting them must not raise a second release.
    pkg::touch_move(300, 200, 1);
    pkg::touch_up(1);
    pkg::touch_up(2);
    frames(1);
    EXPECT_EQ(input().axis("Horizontal"), 0);
    EXPECT_FALSE(input().button("Sprint"));
    EXPECT_FALSE(input().button_down("Sprint") || input().button_up("Sprint"));
}

TEST_F(TouchTest, TapWithinOneFrameStillShowsTheKeyHeldForAFrame) {
    auto& sprint = control<pkg::TouchButton>("Sprint", {1100, 150}, {120, 120});
    sprint.button = "Sprint";
    sprint.key = "left shift";
    frames(1);
    // Down and up between two frames, as a quick tap on a slow frame arrives.
    ASSERT_TRUE(pkg::touch_down(1100, 150, 1));
    // The release is held back until the next frame. Applied at once, it would cancel the press
    // before game code had a frame in which to see it.
    pkg::touch_up(1);
    EXPECT_TRUE(input().key_down("left shift"));
    EXPECT_FALSE(input().key_up("left shift")) << "the release must not land in the same frame as the press";
    EXPECT_TRUE(input().button_down("Sprint"));
    frames(1);
    EXPECT_TRUE(input().key_up("left shift")) << "released in the next frame";
    EXPECT_FALSE(input().key("left shift"));
    // The delayed release is an ordinary edge and lasts for one frame as well.
    frames(1);
    EXPECT_FALSE(input().key_up("left shift"));
}

TEST_F(TouchTest, ScenePlacedControlsBindToPointerEvents) {
    // The scene text wires PointerEvents to the button's press and release by name, and gives the
    // stick a radius of 50 and no dead zone, which the last checks depend on.
    const char* text = R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Jump", "components": [
            {"type": "RectTransform", "fields": {"anchor_min": [1, 0], "anchor_max": [1, 0], "offset": [-100, 100]}},
            {"type": "TouchButton", "fields": {"button": "Jump", "key": "space"}},
            {"type": "PointerEvents", "fields": {
                "on_pointer_down": [{"target": ".", "call": "TouchButton.press"}],
                "on_pointer_up": [{"target": ".", "call": "TouchButton.release"}]}}]},
        {"name": "Stick", "components": [
            {"type": "TouchJoystick", "fields": {"horizontal_axis": "Analog X", "vertical_axis": "Analog Y",
                                                  "radius": 50, "dead_zone": 0, "floating": true}}]}]}]})";
    std::string error;
    auto scene = build_scene_from_text(MEDIBOT_SOURCE_DIR "/tests/fixtures/assets", {5, "touch", "touch.json"}, text,
                                       error);
    // Stops here if the text is refused, as the lines below look up its objects and use them
    // without checking.
    ASSERT_TRUE(scene) << error;
    e.install_scene(std::move(scene));
    frames(1);

    Object& jump = *e.find_path("/Canvas/Jump");
    // Goes through the event component, so it proves that the bindings in the text reach
    // TouchButton.
    jump.get_component<PointerEvents>()->pointer_down();
    EXPECT_TRUE(input().button_down("Jump"));
    EXPECT_TRUE(input().key("space"));
    frames(1);
    jump.get_component<PointerEvents>()->pointer_up();
    EXPECT_TRUE(input().button_up("Jump"));
    // Anchored to the lower right corner with offset -100, 100, the button is centred at 1280 -
    // 100 = 1180, 100. This touch takes the router's way to the same button.
    EXPECT_TRUE(pkg::touch_down(1180, 100, 1)) << "the button's area, bottom right";
    EXPECT_TRUE(input().button("Jump"));
    pkg::touch_up(1);

    // Bound without coordinates, the stick follows the pointer from where it went down.
    auto& stick = *e.find_path("/Canvas/Stick")->get_component<pkg::TouchJoystick>();
    input().pointer = {300, 300};
    // This form takes no arguments, so the stick reads the shared pointer position: once now, for
    // its floating centre, and again in the frame below. 25 of 50 gives 0.5.
    stick.pointer_down_op();
    input().pointer = {300, 325};
    frames(1);
    EXPECT_NEAR(input().axis("Analog Y"), 0.5f, 1e-4f);
    stick.pointer_up_op();
    EXPECT_EQ(input().axis("Analog Y"), 0);
}

// ---------------------------------------------------------------- devices

// Every source holds a control for three frames: each name it feeds reads pressed in the first
// frame only, held throughout, released in the frame after.
TEST_F(TouchTest, EverySourceGivesOneFrameEdgesUnderTheSharedNames) {
    auto& jump = control<pkg::TouchButton>("Jump", {1100, 150}, {120, 120});
    jump.key = "space";
    auto& escape = control<pkg::TouchButton>("Back", {100, 650}, {80, 80});
    escape.button = "";
    escape.key = "Escape";
    pkg::KeyboardMouseMapper keys;
    pkg::GamepadMapper pad_mapper;
    pkg::KeyboardMouseState kb;
    pkg::GamepadState pad;
    pad.connected = true;

    // One name that a source feeds. `key` selects which functions read it back, those for keys or
    // those for buttons.
    struct Name {
        bool key;
        const char* name;
    };
    // A source and the names it has to drive. `hold` changes the raw device state or the touch;
    // the mappers turn the device state into input during the loop.
    struct Case {
        const char* source;
        std::function<void(bool)> hold;
        std::vector<Name> names;
    };
    auto key = [&](const char* k) {
        // Both branches are cast to void because insert and erase return different types, which
        // the conditional operator would not accept. The key name is captured by value, as the
        // lambda outlives this call.
        return [&kb, k](bool on) { on ? (void)kb.held.insert(k) : (void)kb.held.erase(k); };
    };
    auto button = [&](pkg::PadButton b) { return [&pad, b](bool on) { pad[b] = on; }; };
    auto touch = [&](Vec2 at) {
        return [at](bool on) { on ? (void)pkg::touch_down(at.x, at.y, 4) : pkg::touch_up(4); };
    };
    // The cases share one keyboard and one pad state by reference, so each has to undo its own
    // change before the next begins; hold(false) does that. The right trigger returns to 0.1
    // instead of 0, so a slight pull must count as released.
    const std::vector<Case> cases = {
        {"space", key("space"), {{false, "Jump"}, {true, "space"}}},
        {"left shift", key("left shift"), {{false, "Sprint"}, {true, "left shift"}}},
        {"tab", key("tab"), {{false, "Aim Shoulder"}, {true, "tab"}}},
        {"f", key("f"), {{false, "Fly"}}},
        {"right mouse", key("mouse 1"), {{false, "Aim"}}},
        {"left mouse", key("mouse 0"), {{true, "mouse 0"}}},
        {"Escape", key("Escape"), {{true, "Escape"}}},
        {"pad A", button(pkg::PadButton::A), {{false, "Jump"}, {true, "space"}}},
        {"pad Y", button(pkg::PadButton::Y), {{false, "Fly"}}},
        {"pad left stick", button(pkg::PadButton::LeftStick), {{false, "Sprint"}, {true, "left shift"}}},
        {"pad right shoulder", button(pkg::PadButton::RightShoulder), {{false, "Aim Shoulder"}, {true, "tab"}}},
        {"pad Start", button(pkg::PadButton::Start), {{true, "Escape"}}},
        {"pad left trigger", [&](bool on) { pad.left_trigger = on ? 1.0f : 0.0f; }, {{false, "Aim"}}},
        {"pad right trigger", [&](bool on) { pad.right_trigger = on ? 0.9f : 0.1f; }, {{true, "mouse 0"}}},
        {"touch jump", touch({1100, 150}), {{false, "Jump"}, {true, "space"}}},
        {"touch escape", touch({100, 650}), {{true, "Escape"}}},
    };
    frames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Frames 0 to 2 are held, frame 3 brings the release, and frame 4 checks that the release
        // edge has gone.
        for (int f = 0; f < 5; ++f) {
            if (f == 0) c.hold(true);
            if (f == 3) c.hold(false);
            // Both mappers run whatever the source, so an idle device must not release a name that
            // another one holds. The order matters too: change, map, read, and then the frame that
            // ends the edges.
            keys.update(kb, dt, input());
            pad_mapper.update(pad, dt, input());
            for (const Name& n : c.names) {
                SCOPED_TRACE(testing::Message() << n.name << " in frame " << f);
                bool down = n.key ? input().key_down(n.name) : input().button_down(n.name);
                bool held = n.key ? input().key(n.name) : input().button(n.name);
                bool up = n.key ? input().key_up(n.name) : input().button_up(n.name);
                EXPECT_EQ(down, f == 0);
                EXPECT_EQ(held, f < 3);
                EXPECT_EQ(up, f == 3);
            }
            frames(1);
        }
    }
}


// Switched-off controls silence the names they carry for all writers, while the written values
// stay stored beneath and show again when the controls are gone.
TEST_F(TouchTest, InputTheControlsCarryStopsWithThemWhateverTheDevice) {
    // The robot's on-screen controls (joystick, jump, look area) are switched off for a cut
    // scene: keys and pad, still held, no longer move it. Names no control carries go on.
    control<pkg::TouchJoystick>("Stick", {200, 200}, {300, 300});
    control<pkg::TouchButton>("Jump", {1100, 150}, {120, 120});
    control<pkg::TouchLookArea>("Look", {900, 400}, {600, 400});
    // A device and the raw state of it being held, written afresh before every update.
    struct Device {
        const char* name;
        std::function<void(pkg::KeyboardMouseState&, pkg::GamepadState&)> hold;
    };
    for (const Device& d : {Device{"keyboard and mouse",
                                   [](pkg::KeyboardMouseState& kb, pkg::GamepadState&) {
                                       kb.held = {"d", "w", "space", "f"};
                                       kb.mouse_dx = 30;  // the mouse keeps moving
                                   }},
                            Device{"gamepad", [](pkg::KeyboardMouseState&, pkg::GamepadState& pad) {
                                       pad.left_x = 1;
                                       pad.left_y = -1;  // forward
                                       pad[pkg::PadButton::A] = true;
                                       pad[pkg::PadButton::Y] = true;
                                   }}}) {
        SCOPED_TRACE(d.name);
        pkg::KeyboardMouseMapper keys;
        pkg::GamepadMapper pad_mapper;
        pkg::KeyboardMouseState kb;
        pkg::GamepadState pad;
        pad.connected = true;
        // Runs whole frames with the device held, mapper first, so the engine's frame sees that
        // update's input.
        auto step = [&](int n) {
            for (int i = 0; i < n; ++i) {
                d.hold(kb, pad);
                keys.update(kb, dt, input());
                pad_mapper.update(pad, dt, input());
                frames(1);
            }
        };
        auto& in = input();
        // The keyboard axes build up over several updates, so 30 frames are given before they are
        // compared.
        step(30);
        EXPECT_GT(in.axis("Horizontal"), 0.5f);
        EXPECT_GT(in.axis("Vertical"), 0.5f);
        EXPECT_TRUE(in.button("Jump"));

        canvas.set_active(false);  // the cut scene hides the controls
        // The devices keep writing during these frames. Clearing the values once at the switch-off
        // would not be enough; they have to stay blocked.
        step(3);
        EXPECT_EQ(in.axis("Horizontal"), 0);
        EXPECT_EQ(in.axis("Vertical"), 0);
        EXPECT_EQ(in.axis("Mouse X"), 0);
        EXPECT_FALSE(in.button("Jump"));
        EXPECT_FALSE(in.button_down("Jump"));
        EXPECT_TRUE(in.key("space")) << "the key itself is not carried by the controls";
        EXPECT_TRUE(in.button("Fly")) << "no control carries Fly";

        canvas.set_active(true);  // back after the cut scene
        // The device was never let go, so its input returns without a new press.
        step(30);
        EXPECT_GT(in.axis("Horizontal"), 0.5f);
        EXPECT_TRUE(in.button("Jump"));
        // Release everything for the next device.
        kb = {};
        pad = {};
        pad.connected = true;
        keys.update(kb, dt, in);
        pad_mapper.update(pad, dt, in);
        frames(1);
    }
    // Written straight into the input, with no mapper involved, to show that the block applies to
    // the name and not to a device.
    input().set_axis("Vertical", 1);  // any writer, a scenario too
    canvas.set_active(false);
    EXPECT_EQ(input().axis("Vertical"), 0);

    // Another control carrying a name keeps it alive while this one is off; controls that are
    // gone carry nothing.
    input().set_axis("Horizontal", 1);
    // This stick is not under the canvas, so it stays on while the other one is off, and one
    // active carrier is enough for the name to read through.
    auto& other = e.create_object("Other stick").add_component<pkg::TouchJoystick>();
    EXPECT_EQ(input().axis("Horizontal"), 1) << "the second joystick carries Horizontal";
    other.set_enabled(false);
    EXPECT_EQ(input().axis("Horizontal"), 0);
    canvas.destroy();
    other.object().destroy();
    // After this frame neither stick counts any longer. Both axes read 1 again, Vertical still
    // from the write made before the canvas was switched off.
    frames(1);
    EXPECT_EQ(input().axis("Horizontal"), 1);
    EXPECT_EQ(input().axis("Vertical"), 1);
}

TEST_F(TouchTest, ControlsNeverShownStopNothing) {
    // A menu, or controls that have not been on yet: the keyboard moves freely.
    canvas.set_active(false);
    control<pkg::TouchJoystick>("Stick", {200, 200}, {300, 300});
    pkg::KeyboardMouseMapper keys;
    pkg::KeyboardMouseState kb;
    kb.held = {"d"};
    for (int i = 0; i < 30; ++i) {
        keys.update(kb, dt, input());
        frames(1);
    }
    EXPECT_GT(input().axis("Horizontal"), 0.9f);
}

TEST(KeyboardMouseMapper, KeyAxesSmoothTowardsTheirKeys) {
    Input in;
    pkg::KeyboardMouseMapper m;
    pkg::KeyboardMouseState raw;
    const float dt = 0.1f;  // sensitivity and gravity 3: 0.3 per update
    // There is no engine here, so the step ends the input frame itself.
    auto step = [&] {
        m.update(raw, dt, in);
        in.end_frame();
    };

    raw.held = {"d"};
    struct Expect {
        float value, raw;
    };
    // The smoothed value climbs by 0.3 per update and stops at 1 where 0.9 + 0.3 would pass it,
    // while the raw value is 1 from the first update on.
    std::vector<Expect> want = {{0.3f, 1}, {0.6f, 1}, {0.9f, 1}, {1, 1}, {1, 1}};
    for (size_t i = 0; i < want.size(); ++i) {
        step();
        EXPECT_NEAR(in.axis("Horizontal"), want[i].value, 1e-5f) << "update " << i;
        EXPECT_EQ(in.axis_raw("Horizontal"), want[i].raw);
    }
    // Without a key the value falls by gravity at the same rate: 1 - 0.3 = 0.7.
    raw.held = {};
    step();
    EXPECT_NEAR(in.axis("Horizontal"), 0.7f, 1e-5f) << "falls back by gravity";
    EXPECT_EQ(in.axis_raw("Horizontal"), 0);
    // The opposite key first drops the value to 0 and then moves it by 0.3. Without that snap the
    // result would be 0.7 - 0.3 = 0.4, still to the right.
    raw.held = {"left"};
    step();
    EXPECT_NEAR(in.axis("Horizontal"), -0.3f, 1e-5f) << "snaps through zero when turning";
    raw.held = {"left", "right"};
    for (int i = 0; i < 4; ++i) step();
    EXPECT_EQ(in.axis("Horizontal"), 0) << "both ways cancel";

    // Idle keys leave a value written by another device alone.
    for (int i = 0; i < 5; ++i) step();
    raw.held = {};
    step();
    // The axis is at rest by now, so the mapper must leave this value alone. If it still applied
    // gravity, the next update would pull it down to 0.2.
    in.set_axis("Horizontal", 0.5f);
    step();
    EXPECT_EQ(in.axis("Horizontal"), 0.5f);
}

TEST(KeyboardMouseMapper, MouseWheelButtonsAndKeys) {
    Input in;
    pkg::KeyboardMouseMapper m;
    pkg::KeyboardMouseState raw;
    // Mouse travel is scaled by 0.1 and the vertical part changes sign: 10 gives 1 and 20 gives
    // -2. One wheel step gives 0.1.
    raw.mouse_dx = 10;
    raw.mouse_dy = 20;
    raw.wheel = 1;
    raw.held = {"space", "mouse 1", "left shift"};
    m.update(raw, 0.02f, in);
    EXPECT_FLOAT_EQ(in.axis("Mouse X"), 1);
    EXPECT_FLOAT_EQ(in.axis("Mouse Y"), -2) << "window y grows downwards";
    EXPECT_FLOAT_EQ(in.axis("Mouse ScrollWheel"), 0.1f);
    EXPECT_TRUE(in.button_down("Jump"));
    EXPECT_TRUE(in.button("Sprint"));
    EXPECT_TRUE(in.button("Aim"));
    EXPECT_EQ(in.axis_raw("Aim"), 1);
    EXPECT_TRUE(in.key_down("space")) << "keys pass through";
    in.end_frame();

    // The reset also drops space from the held keys, which is what raises the release of Jump and
    // space below.
    raw = {};
    raw.held = {"mouse 1", "left shift"};
    // Listed as tapped but not as held: the key went down and up again since the last update, so
    // its state alone would not show it.
    raw.tapped = {"tab"};
    m.update(raw, 0.02f, in);
    EXPECT_EQ(in.axis("Mouse X"), 0) << "motion lasts one update";
    EXPECT_EQ(in.axis("Mouse ScrollWheel"), 0);
    EXPECT_TRUE(in.button_up("Jump"));
    EXPECT_TRUE(in.button_down("Aim Shoulder")) << "a tap shorter than a frame still counts";
    EXPECT_TRUE(in.key_down("tab"));
    EXPECT_TRUE(in.key_up("space"));
    // Ending the frame also lets go of the tapped key, with no further update needed.
    in.end_frame();
    EXPECT_FALSE(in.key("tab"));
}

TEST(GamepadMapper, SticksAndButtonsToTheNamedInputs) {
    Input in;
    pkg::GamepadMapper m;
    pkg::GamepadState pad;
    pad.connected = true;
    pad.left_x = 0.1f;  // inside the dead zone
    pad.right_x = 1;
    // With right_x this makes a corner push of length 1.414; divided by its length, each part
    // becomes 0.7071, and y changes sign so that up is positive.
    pad.right_y = -1;  // pushed up
    pad[pkg::PadButton::A] = true;
    pad[pkg::PadButton::Start] = true;
    pad.left_trigger = 0.8f;
    pad.right_trigger = 0.8f;
    m.update(pad, 0.02f, in);
    EXPECT_EQ(in.axis("Horizontal"), 0);
    EXPECT_NEAR(in.axis("Analog X"), 0.7071f, 1e-3f) << "clamped to a unit circle";
    EXPECT_NEAR(in.axis("Analog Y"), 0.7071f, 1e-3f);
    EXPECT_TRUE(in.button_down("Jump"));
    EXPECT_TRUE(in.button("Aim"));
    EXPECT_EQ(in.axis_raw("Aim"), 1);
    in.end_frame();

    // The other fields keep their pressed values on purpose: the missing connection alone has to
    // release the buttons, both triggers and the sticks.
    pad.connected = false;  // pulled out: everything lets go
    m.update(pad, 0.02f, in);
    EXPECT_EQ(in.axis("Analog X"), 0);
    EXPECT_EQ(in.axis("Analog Y"), 0);
    EXPECT_TRUE(in.button_up("Jump"));
    EXPECT_TRUE(in.key_up("space"));
    EXPECT_FALSE(in.button("Aim"));
    EXPECT_EQ(in.axis_raw("Aim"), 0);
    EXPECT_TRUE(in.key_up("Escape"));
    EXPECT_TRUE(in.key_up("mouse 0"));
    in.end_frame();

    // Plugged back in with A still down: a fresh press.
    pad.connected = true;
    // The disconnect cleared what the mapper held, so a button that is already down when the pad
    // returns counts as newly pressed.
    m.update(pad, 0.02f, in);
    EXPECT_TRUE(in.button_down("Jump"));
}

}  // namespace
