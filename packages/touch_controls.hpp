#pragma once
// On-screen touch controls that feed eng::Input under the keyboard's names, so the game reads
// one set of virtual axes and buttons whatever the device.
//
// Points are in canvas units (origin bottom left, y up), as RectTransform::canvas_rect gives
// them. A control's area is its RectTransform's rectangle; a control without one takes the
// whole screen. Each control follows one pointer (touch id) at a time.
//
// The window layer hands every touch to touch_down / touch_move / touch_up below, which pass
// it to the active controls: buttons first, then joysticks, then look areas, the first one
// whose area holds the point taking the pointer. Scenes can also bind the controls' operations
// (press / release and pointer_down / pointer_up, which use eng::Input::pointer) to
// PointerEvents.
//
// Writes are cooperative: a control writes an axis while it is held and once more (zero) on
// release, so keyboard and gamepad mappers can share the names. The names a control writes are
// carried by it (CarriedInput): once it has been on, they read neutral from every device while
// it and every other control carrying them are off, so hiding the controls stops the player.
//
// Scene-file names:
//   TouchJoystick  horizontal_axis ("Horizontal"), vertical_axis ("Vertical"), radius (100),
//                  dead_zone (0.1, share of the radius), floating (false: centred on its area;
//                  true: centred where the touch begins), knob (object moved with the drag)
//                  [pointer_down(), pointer_up()]
//   TouchButton    button ("Jump"), key (""), axis ("")  [press(), release(),
//                  pointer_down(), pointer_up()]; a tap let go before any frame saw it still
//                  shows its key held for one frame and released in the next, as a keyboard
//                  tap does
//   TouchLookArea  x_axis ("Mouse X"), y_axis ("Mouse Y"), sensitivity (0.1 per canvas unit),
//                  invert_y (false)  [pointer_down(), pointer_up()]
#include <cstdint>
#include <string>

#include "engine/engine.hpp"
#include "engine/interface.hpp"
#include "packages/input_devices.hpp"

namespace pkg {

// A control's rectangle on its canvas; false when it has no RectTransform (whole screen).
bool touch_area(const eng::Component& c, eng::Rect& out);

class TouchJoystick : public eng::Component {
public:
    std::string horizontal_axis = "Horizontal";
    std::string vertical_axis = "Vertical";
    float radius = 100;      // canvas units of full deflection
    float dead_zone = 0.1f;  // share of the radius that reads as zero
    bool floating = false;
    eng::Ref<eng::Object> knob;

    // Returns whether the joystick took the pointer (inside its area, not already held).
    bool pointer_down(float px, float py, int id = 0);
    bool pointer_move(float px, float py, int id = 0);
    bool pointer_up(int id = 0);
    void pointer_down_op();
    void pointer_up_op() { pointer_up(held_id_); }

    bool held() const { return held_; }
    // The current deflection after the dead zone, each axis -1..1, length at most 1.
    eng::Vec2 value() const { return value_; }
    eng::Vec2 center() const { return center_; }

    void every_frame() override;  // follows eng::Input::pointer while held through pointer_down()
    void when_enabled() override;
    void when_disabled() override;
    void when_destroyed() override;

private:
    void write(eng::Vec2 v);

    CarriedInput carried_;

    bool held_ = false;
    bool follow_pointer_ = false;
    int held_id_ = 0;
    eng::Vec2 center_{};
    eng::Vec2 value_{};
    eng::Vec3 knob_rest_{};
};

class TouchButton : public eng::Component {
public:
    std::string button = "Jump";  // virtual button held while pressed; "" writes none
    std::string key;              // key held while pressed, e.g. "space"; "" writes none
    std::string axis;             // axis at 1 while pressed, 0 after, e.g. "Aim"; "" writes none

    bool pointer_down(float px, float py, int id = 0);
    bool pointer_up(int id = 0);
    void press();
    void release();
    void pointer_down_op() { press(); }
    void pointer_up_op() { release(); }
    bool pressed() const { return pressed_; }

    void when_enabled() override;
    void when_disabled() override;
    void when_destroyed() override;

private:
    CarriedInput carried_;
    bool pressed_ = false;
    int held_id_ = -1;  // -1: pressed by an operation, not a pointer
    uint64_t pressed_frame_ = 0;
};

// Drag to look: each frame's pointer travel becomes the look axes for that frame.
class TouchLookArea : public eng::Component {
public:
    std::string x_axis = "Mouse X";
    std::string y_axis = "Mouse Y";
    float sensitivity = 0.1f;  // axis units per canvas unit of travel
    bool invert_y = false;

    bool pointer_down(float px, float py, int id = 0);
    bool pointer_move(float px, float py, int id = 0);
    bool pointer_up(int id = 0);
    void pointer_down_op();
    void pointer_up_op() { pointer_up(held_id_); }
    bool held() const { return held_; }

    void every_frame() override;      // follows eng::Input::pointer while held through pointer_down()
    void interface_pass() override;   // the frame's travel is spent: the axes go back to zero
    void when_enabled() override;
    void when_disabled() override;
    void when_destroyed() override;

private:
    CarriedInput carried_;
    bool held_ = false;
    bool follow_pointer_ = false;
    bool wrote_ = false;
    int held_id_ = 0;
    eng::Vec2 last_{};
    eng::Vec2 travel_{};
};

// Routing of the window's touches to the active controls of the running scene.
bool touch_down(float px, float py, int id = 0);  // false: no control took it
void touch_move(float px, float py, int id = 0);
void touch_up(int id = 0);

void register_touch_controls();

}  // namespace pkg
