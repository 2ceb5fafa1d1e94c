/*
 * Turns touches into writes on eng::input(). The routing functions at the end offer a new touch to
 * the active controls, and the one that takes it remembers the touch id, so later moves and lifts
 * with another id leave it alone. The joystick writes a deflection from a centre fixed when the
 * touch begins, the button writes its names on press and release, and the look area adds up travel
 * until interface_pass clears it. When disabled, a control first lets go and writes its neutral
 * values, then switches its carried names off.
 */
#include "packages/touch_controls.hpp"

#include <cmath>

namespace pkg {

using eng::Vec2;

// On false, `out` is left as it was, so callers must test the result before they read it.
bool touch_area(const eng::Component& c, eng::Rect& out) {
    auto* rt = c.get_component<eng::RectTransform>();
    if (!rt) return false;
    out = rt->canvas_rect();
    return true;
}

namespace {

bool inside(const eng::Component& c, Vec2 p) {
    eng::Rect r;
    return !touch_area(c, r) || r.contains(p);
}

// Guards every entry point that takes coordinates: a NaN let through would stay in center_ or
// last_ and spoil each later difference.
bool finite(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

}  // namespace

// ---------------------------------------------------------------- joystick

bool TouchJoystick::pointer_down(float px, float py, int id) {
    // A held joystick refuses further fingers, which leaves them free for the next control in the
    // routing.
    if (held_ || !finite(px, py) || !inside(*this, {px, py})) return false;
    held_ = true;
    held_id_ = id;
    follow_pointer_ = false;
    eng::Rect r;
    // A fixed joystick touched off its centre deflects at once, while a floating one starts at
    // zero. Without a RectTransform the touch point serves as centre in both cases.
    center_ = (!floating && touch_area(*this, r)) ? r.center() : Vec2{px, py};
    // The rest place is read again at each touch, so pointer_up puts the knob back where it was
    // before this drag.
    if (knob) {
        auto* krt = knob->get_component<eng::RectTransform>();
        knob_rest_ = krt ? eng::Vec3{krt->offset.x, krt->offset.y, 0} : knob->local_position();
    }
    pointer_move(px, py, id);
    return true;
}

bool TouchJoystick::pointer_move(float px, float py, int id) {
    if (!held_ || id != held_id_ || !finite(px, py)) return false;
    Vec2 d{px - center_.x, py - center_.y};
    float len = std::sqrt(d.x * d.x + d.y * d.y);
    float r = radius > 0 ? radius : 1;
    float m = std::min(1.0f, len / r);
    Vec2 v{};
    // The cap at 0.99 keeps the divisor 1 - dz below above zero.
    float dz = std::clamp(dead_zone, 0.0f, 0.99f);
    if (len > 0 && m > dz) {
        // Rescales what lies beyond the dead zone so the value grows from 0 at its edge instead of
        // jumping. With radius 100 and dead zone 0.1, a finger 55 units out gives m = 0.55 and a
        // length of 0.45 / 0.9 = 0.5. Dividing by len makes k a factor for d itself.
        float k = (m - dz) / (1 - dz) / len;
        v = {d.x * k, d.y * k};
    }
    // The knob stays on the rim however far the finger goes.
    if (knob) {
        float s = len > r ? r / len : 1;
        Vec2 shown{d.x * s, d.y * s};
        eng::Rect area;
        if (touch_area(*this, area)) {
            // The knob rests relative to the area, but the drag is measured from center_. If a
            // floating touch begins 30 units right of the area's centre and moves 20 further, the
            // knob shows 50 right of its rest.
            shown.x += center_.x - area.center().x;
            shown.y += center_.y - area.center().y;
        }
        if (auto* krt = knob->get_component<eng::RectTransform>())
            krt->offset = {knob_rest_.x + shown.x, knob_rest_.y + shown.y};
        else
            knob->set_local_position({knob_rest_.x + shown.x, knob_rest_.y + shown.y, knob_rest_.z});
    }
    write(v);
    return true;
}

bool TouchJoystick::pointer_up(int id) {
    if (!held_ || id != held_id_) return false;
    held_ = false;
    follow_pointer_ = false;
    if (knob) {
        if (auto* krt = knob->get_component<eng::RectTransform>())
            krt->offset = {knob_rest_.x, knob_rest_.y};
        else
            knob->set_local_position(knob_rest_);
    }
    write({});
    return true;
}

void TouchJoystick::pointer_down_op() {
    Vec2 p = eng::input().pointer;
    // pointer_down clears follow_pointer_, so the flag is set only after it succeeds. Passing
    // held_id_ keeps the stored id unchanged, and every_frame and pointer_up_op then match it.
    if (pointer_down(p.x, p.y, held_id_)) follow_pointer_ = true;
}

void TouchJoystick::every_frame() {
    if (held_ && follow_pointer_) pointer_move(eng::input().pointer.x, eng::input().pointer.y, held_id_);
}

void TouchJoystick::when_enabled() { carried_.enable(eng::input(), {horizontal_axis, vertical_axis}); }
void TouchJoystick::when_disabled() {
    pointer_up(held_id_);
    carried_.disable();
}
void TouchJoystick::when_destroyed() { carried_.destroy(); }

// value_ is kept even when both axis names are empty, so value() works for a joystick that feeds
// no axis.
void TouchJoystick::write(Vec2 v) {
    value_ = v;
    auto& in = eng::input();
    if (!horizontal_axis.empty()) in.set_axis(horizontal_axis, v.x);
    if (!vertical_axis.empty()) in.set_axis(vertical_axis, v.y);
}

// ---------------------------------------------------------------- button

bool TouchButton::pointer_down(float px, float py, int id) {
    if (pressed_ || !finite(px, py) || !inside(*this, {px, py})) return false;
    press();
    // Must follow press(), which resets held_id_ to -1; set earlier, the id would be lost and the
    // lift would not match.
    held_id_ = id;
    return true;
}

// A press made through the operation holds id -1, so lifting a finger with id 0 does not end it;
// release() does.
bool TouchButton::pointer_up(int id) {
    if (!pressed_ || id != held_id_) return false;
    release();
    return true;
}

void TouchButton::press() {
    if (pressed_) return;
    pressed_ = true;
    held_id_ = -1;
    pressed_frame_ = eng::time().frame;
    auto& in = eng::input();
    if (!button.empty()) in.press(button);
    if (!key.empty()) in.press_key(key);
    if (!axis.empty()) in.set_axis(axis, 1);
}

void TouchButton::release() {
    if (!pressed_) return;
    pressed_ = false;
    held_id_ = -1;
    auto& in = eng::input();
    if (!button.empty()) in.release(button);
    if (!key.empty()) {
        // Down and up before any frame saw it: the key still shows one frame held, as a
        // keyboard tap does, so "pressed" and "released" checks each see their edge.
        if (pressed_frame_ == eng::time().frame && in.key_down(key)) in.tap_key(key);
        else in.release_key(key);
    }
    if (!axis.empty()) in.set_axis(axis, 0);
}

void TouchButton::when_enabled() { carried_.enable(eng::input(), {button, key, axis}); }
void TouchButton::when_disabled() {
    release();
    carried_.disable();
}
void TouchButton::when_destroyed() { carried_.destroy(); }

// ---------------------------------------------------------------- look area

bool TouchLookArea::pointer_down(float px, float py, int id) {
    if (held_ || !finite(px, py) || !inside(*this, {px, py})) return false;
    held_ = true;
    held_id_ = id;
    follow_pointer_ = false;
    // Travel counts from the touch point, so putting a finger down does not turn the view.
    last_ = {px, py};
    return true;
}

bool TouchLookArea::pointer_move(float px, float py, int id) {
    if (!held_ || id != held_id_ || !finite(px, py)) return false;
    // Several moves can arrive in one frame and set_axis is given the whole sum each time: moves
    // of 10 and 5 units at sensitivity 0.1 write 1.0 and then 1.5.
    travel_.x += px - last_.x;
    travel_.y += py - last_.y;
    last_ = {px, py};
    auto& in = eng::input();
    float ky = invert_y ? -sensitivity : sensitivity;
    if (!x_axis.empty()) in.set_axis(x_axis, travel_.x * sensitivity);
    if (!y_axis.empty()) in.set_axis(y_axis, travel_.y * ky);
    wrote_ = true;
    return true;
}

// Leaves the axes and travel_ alone, so a drag that ends within the frame still counts;
// interface_pass zeroes them.
bool TouchLookArea::pointer_up(int id) {
    if (!held_ || id != held_id_) return false;
    held_ = false;
    follow_pointer_ = false;
    return true;
}

void TouchLookArea::pointer_down_op() {
    Vec2 p = eng::input().pointer;
    if (pointer_down(p.x, p.y, held_id_)) follow_pointer_ = true;
}

void TouchLookArea::every_frame() {
    if (held_ && follow_pointer_) pointer_move(eng::input().pointer.x, eng::input().pointer.y, held_id_);
}

void TouchLookArea::interface_pass() {
    travel_ = {};
    // Without a write since the last pass the axes are not touched, as a zero here would wipe out
    // the value of another device sharing the name.
    if (!wrote_) return;
    wrote_ = false;
    auto& in = eng::input();
    if (!x_axis.empty()) in.set_axis(x_axis, 0);
    if (!y_axis.empty()) in.set_axis(y_axis, 0);
}

void TouchLookArea::when_enabled() { carried_.enable(eng::input(), {x_axis, y_axis}); }
void TouchLookArea::when_disabled() {
    pointer_up(held_id_);
    // Called directly so the axes are zeroed now, not at a later pass, and before the names are
    // switched off.
    interface_pass();
    carried_.disable();
}
void TouchLookArea::when_destroyed() { carried_.destroy(); }

// ---------------------------------------------------------------- routing

namespace {

// Hands `f` each active control of kind T in scene order until it returns true (taken). Walks
// the scene in place: moves come every frame of a drag and must not allocate.
template <class T, class F>
bool first_live(F&& f) {
    bool taken = false;
    eng::engine().for_each_object(
        [&](eng::Object& o) {
            for (auto& c : o.components())
                if (auto* t = dynamic_cast<T*>(c.get()); t && !t->destroyed() && t->active_and_enabled() && f(*t)) {
                    // `f` is tested last, so a destroyed or inactive control is never offered the
                    // touch. Returning false from the callback ends the walk over the objects.
                    taken = true;
                    return false;
                }
            return true;
        },
        false);
    return taken;
}

}  // namespace

// The || chain stops at the first taker. A held control refuses, so a second finger on a held
// joystick can still start a look area covering the same point.
bool touch_down(float px, float py, int id) {
    return first_live<TouchButton>([&](TouchButton& b) { return b.pointer_down(px, py, id); }) ||
           first_live<TouchJoystick>([&](TouchJoystick& j) { return j.pointer_down(px, py, id); }) ||
           first_live<TouchLookArea>([&](TouchLookArea& l) { return l.pointer_down(px, py, id); });
}

// Every control hears moves and lifts: one bound through its operations may follow the same
// pointer as one the router gave it to.
void touch_move(float px, float py, int id) {
    // Returning false keeps the walk going to every control; each checks the id itself. Buttons
    // get no moves, so a finger sliding off one keeps it pressed until it lifts.
    first_live<TouchJoystick>([&](TouchJoystick& j) { j.pointer_move(px, py, id); return false; });
    first_live<TouchLookArea>([&](TouchLookArea& l) { l.pointer_move(px, py, id); return false; });
}

void touch_up(int id) {
    first_live<TouchButton>([&](TouchButton& b) { b.pointer_up(id); return false; });
    first_live<TouchJoystick>([&](TouchJoystick& j) { j.pointer_up(id); return false; });
    first_live<TouchLookArea>([&](TouchLookArea& l) { l.pointer_up(id); return false; });
}

void register_touch_controls() {
    using eng::register_class;
    // The strings are the names scene files use, so changing one breaks the scenes that hold it.
    // The pointer operations bind to the argument-free _op forms.
    register_class<TouchJoystick>("TouchJoystick")
        .field("horizontal_axis", &TouchJoystick::horizontal_axis)
        .field("vertical_axis", &TouchJoystick::vertical_axis)
        .field("radius", &TouchJoystick::radius)
        .field("dead_zone", &TouchJoystick::dead_zone)
        .field("floating", &TouchJoystick::floating)
        .field("knob", &TouchJoystick::knob)
        .op("pointer_down", &TouchJoystick::pointer_down_op)
        .op("pointer_up", &TouchJoystick::pointer_up_op);
    register_class<TouchButton>("TouchButton")
        .field("button", &TouchButton::button)
        .field("key", &TouchButton::key)
        .field("axis", &TouchButton::axis)
        .op("press", &TouchButton::press)
        .op("release", &TouchButton::release)
        .op("pointer_down", &TouchButton::pointer_down_op)
        .op("pointer_up", &TouchButton::pointer_up_op);
    register_class<TouchLookArea>("TouchLookArea")
        .field("x_axis", &TouchLookArea::x_axis)
        .field("y_axis", &TouchLookArea::y_axis)
        .field("sensitivity", &TouchLookArea::sensitivity)
        .field("invert_y", &TouchLookArea::invert_y)
        .op("pointer_down", &TouchLookArea::pointer_down_op)
        .op("pointer_up", &TouchLookArea::pointer_up_op);
}

}  // namespace pkg
