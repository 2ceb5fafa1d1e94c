// Once running, the packages' frame work allocates nothing: a car driven for minutes, a drone
// hovering, a pulsing badge or a thumb on the stick must not churn the heap every frame.
#include "support/count_allocations.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/interface.hpp"
#include "engine/scene_file.hpp"
#include "packages/input_devices.hpp"
#include "packages/touch_controls.hpp"
#include "packages/tween.hpp"
#include "support/engine_fixture.hpp"


namespace {

using namespace eng;

class SteadyState : public test::EngineTest {
protected:
    // Allocations during `n` frames, each preceded by `before` (the window's per-frame work).
    long allocations(int n, const std::function<void(int)>& before) {
        long start = test::g_allocations;
        for (int i = 0; i < n; ++i) {
            before(i);
            e.frame(dt);
        }
        return test::g_allocations - start;
    }
};

TEST_F(SteadyState, DrivingFlyingPulsingAndDraggingAllocateNothing) {
#if !defined(MEDIBOT_COUNTS_ALLOCATIONS)
    GTEST_SKIP() << "allocations are not counted under the address sanitizer";
#endif
    e.builder = make_file_scene_builder(MEDIBOT_SOURCE_DIR "/assets");
    ASSERT_TRUE(e.open_scene_now({90, "test track", "scenes/test_track.json"}));
    auto& canvas = e.create_object("Touch Canvas");
    canvas.add_component<Canvas>();
    auto& stick_obj = e.create_object("Stick", &canvas);
    auto& rt = stick_obj.add_component<RectTransform>();
    rt.anchor_min = rt.anchor_max = {0, 0};
    rt.offset = {200, 200};
    rt.size = {300, 300};
    stick_obj.add_component<pkg::TouchJoystick>().horizontal_axis = "Analog X";
    auto& look_obj = e.create_object("Look", &canvas);
    auto& lrt = look_obj.add_component<RectTransform>();
    lrt.anchor_min = lrt.anchor_max = {1, 1};
    lrt.offset = {-300, -300};
    lrt.size = {400, 400};
    look_obj.add_component<pkg::TouchLookArea>();
    auto& badge = e.create_object("Badge");
    pkg::scale_to(badge, {{"x", 1.1}, {"y", 1.1}, {"time", 0.3}, {"easetype", "easeInOutSine"},
                          {"looptype", "pingPong"}});

    pkg::KeyboardMouseMapper keys;
    pkg::GamepadMapper pad_mapper;
    pkg::KeyboardMouseState kb;
    kb.held = {"w", "d", "left shift"};
    pkg::GamepadState pad;
    pad.connected = true;
    pad.right_x = 0.5f;
    pad[pkg::PadButton::A] = true;
    auto devices = [&](int i) {
        kb.mouse_dx = static_cast<float>(i % 7);
        keys.update(kb, dt, e.input);
        pad_mapper.update(pad, dt, e.input);
    };

    // Driving: keys, pad, the accelerator pedal held on screen and the follow camera.
    e.find_path("/Vehicle/Driving Canvas/Accelerate")->get_component<PointerEvents>()->pointer_down();
    allocations(100, devices);  // warm up: names and contacts met for the first time
    EXPECT_EQ(allocations(100, devices), 0) << "driving";

    // Flying the drone with its propellers, then dragging the stick and the look area.
    e.find_path("/Vehicle")->set_active(false);
    e.find_path("/Drone")->set_active(true);
    allocations(100, devices);
    EXPECT_EQ(allocations(100, devices), 0) << "flying";

    ASSERT_TRUE(pkg::touch_down(200, 200, 1));
    ASSERT_TRUE(pkg::touch_down(1000, 500, 2));
    auto drag = [&](int i) {
        devices(i);
        pkg::touch_move(200 + static_cast<float>(i % 40), 200, 1);
        pkg::touch_move(1000, 500 + static_cast<float>(i % 9), 2);
    };
    allocations(20, drag);
    EXPECT_EQ(allocations(100, drag), 0) << "dragging";
    EXPECT_EQ(errors(), 0);
}

}  // namespace
