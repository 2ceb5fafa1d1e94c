/*
 * Turns raw keyboard, mouse and gamepad states into named buttons, axes and keys of the engine's
 * input, and lets behaviours register the inputs they carry. Both mappers compare each new state
 * with what they kept from the last update and send presses and releases on a change. An axis that
 * comes to rest is written once more as zero and then left alone, so another device can drive it.
 * The kept state is matched to axes, buttons and bindings by index, so their order matters between
 * updates.
 */
#include "packages/input_devices.hpp"

#include <cmath>

#include "engine/math.hpp"

namespace pkg {

// The first call registers the names as carriers, skipping empty ones. Later calls only switch
// them on and ignore the names passed, until destroy() clears the list.
void CarriedInput::enable(eng::Input& in, std::initializer_list<std::string_view> names) {
    if (on_) return;
    if (!in_) {
        in_ = &in;
        for (auto n : names)
            if (!n.empty()) {
                names_.emplace_back(n);
                in.add_carrier(n);
            }
    }
    for (auto& n : names_) in_->carrier_on(n, true);
    on_ = true;
}

void CarriedInput::disable() {
    if (!on_) return;
    for (auto& n : names_) in_->carrier_on(n, false);
    on_ = false;
}

void CarriedInput::destroy() {
    // Must come first, as it still needs names_ and in_. With in_ null again, a later enable()
    // registers afresh.
    disable();
    if (in_)
        for (auto& n : names_) in_->remove_carrier(n);
    names_.clear();
    in_ = nullptr;
}

namespace {

bool any_of(const std::vector<std::string>& keys, const std::set<std::string>& held) {
    for (auto& k : keys)
        if (held.count(k)) return true;
    return false;
}

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

// ---------------------------------------------------------------- keyboard and mouse

KeyboardMouseMapper::KeyboardMouseMapper() {
    axes = {
        {"Horizontal", {"d", "right"}, {"a", "left"}},
        {"Vertical", {"w", "up"}, {"s", "down"}},
    };
    buttons = {
        {"Sprint", {"left shift"}},
        {"Jump", {"space"}},
        {"Fly", {"f"}},
        {"Aim", {"mouse 1"}, true},
        {"Aim Shoulder", {"tab"}},
    };
}

float KeyboardMouseMapper::value(const std::string& axis) const {
    for (size_t i = 0; i < axes.size() && i < values_.size(); ++i)
        if (axes[i].name == axis) return values_[i];
    return 0;
}

void KeyboardMouseMapper::update(const KeyboardMouseState& raw, float dt, eng::Input& in) {
    // Written as a negation so that NaN fails the test as well as a negative step.
    if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;
    values_.resize(axes.size(), 0.0f);
    wrote_axis_.resize(axes.size(), false);
    button_held_.resize(buttons.size(), false);

    if (forward_keys) {
        for (auto& k : raw.held)
            if (!keys_held_.count(k)) in.press_key(k);
        for (auto& k : keys_held_)
            if (!raw.held.count(k)) in.release_key(k);
        // A key that went down and up between two updates is in tapped but not in held, and would
        // otherwise be lost.
        for (auto& k : raw.tapped)
            if (!raw.held.count(k) && !keys_held_.count(k)) in.tap_key(k);
    }
    // Also kept when forward_keys is off, so switching it on does not press keys that were already
    // down.
    if (keys_held_ != raw.held) keys_held_ = raw.held;  // copy only on change: no allocation per frame

    for (size_t i = 0; i < axes.size(); ++i) {
        const KeyAxis& a = axes[i];
        float target = (any_of(a.positive, raw.held) ? 1.0f : 0.0f) - (any_of(a.negative, raw.held) ? 1.0f : 0.0f);
        float& v = values_[i];
        if (target != 0) {
            // On a reversal, snap starts again from the middle: at -0.6 with target 1 and a step
            // of 0.05 the value becomes 0.05 instead of -0.55.
            if (a.snap && v * target < 0) v = 0;
            v = eng::move_towards(v, target, a.sensitivity * dt);
        } else {
            v = eng::move_towards(v, 0, a.gravity * dt);
        }
        bool live = v != 0 || target != 0;
        if (live || wrote_axis_[i]) in.set_axis(a.name, v, target);
        wrote_axis_[i] = live;
    }

    for (size_t i = 0; i < buttons.size(); ++i) {
        const KeyButton& b = buttons[i];
        bool held = any_of(b.keys, raw.held);
        // A tap sends press and release in this same update. It leaves the axis of an also_axis
        // button alone, as held has not changed.
        bool tapped = !held && !button_held_[i] && any_of(b.keys, raw.tapped);
        if (held && !button_held_[i]) in.press(b.name);
        if (tapped) in.press(b.name);
        if (!held && (button_held_[i] || tapped)) in.release(b.name);
        if (b.also_axis && held != button_held_[i]) in.set_axis(b.name, held ? 1.0f : 0.0f);
        button_held_[i] = held;
    }

    float mx = finite_or_zero(raw.mouse_dx) * mouse_sensitivity;
    float my = -finite_or_zero(raw.mouse_dy) * mouse_sensitivity;
    if (mx != 0 || my != 0 || wrote_mouse_) {
        in.set_axis(mouse_x_axis, mx);
        in.set_axis(mouse_y_axis, my);
    }
    wrote_mouse_ = mx != 0 || my != 0;

    float w = finite_or_zero(raw.wheel) * wheel_step;
    if (w != 0 || wrote_wheel_) in.set_axis(wheel_axis, w);
    wrote_wheel_ = w != 0;
}

// ---------------------------------------------------------------- gamepad

GamepadMapper::GamepadMapper() {
    // A binding may give a button name, a key or both: A presses "Jump" and the key "space", while
    // Y has no key. update() skips the empty one.
    bindings = {
        {PadButton::A, "Jump", "space"},
        {PadButton::Y, "Fly", ""},
        {PadButton::LeftStick, "Sprint", "left shift"},
        {PadButton::RightShoulder, "Aim Shoulder", "tab"},
        // Menus: the cross moves between buttons, B goes back.
        {PadButton::DpadUp, "", "up"},
        {PadButton::DpadDown, "", "down"},
        {PadButton::DpadLeft, "", "left"},
        {PadButton::DpadRight, "", "right"},
        {PadButton::B, "", "Escape"},
    };
}

void GamepadMapper::stick(float x, float y, const std::string& ax, const std::string& ay, Stick& s,
                          eng::Input& in) const {
    x = std::clamp(finite_or_zero(x), -1.0f, 1.0f);
    y = -std::clamp(finite_or_zero(y), -1.0f, 1.0f);  // up is positive for the game
    float len = std::sqrt(x * x + y * y);
    // The cap keeps 1 - dz above zero in the division below, and m > dz ensures that len is not
    // zero there.
    float dz = std::clamp(stick_dead_zone, 0.0f, 0.99f);
    // The dead zone is round, and what lies beyond it is stretched to start at 0. With dz 0.2, x
    // 0.6 and y 0, k is 0.4 / 0.8 / 0.6, so vx is 0.5; a corner of (1, 1) has length 1.41 and
    // gives about 0.71 on each axis.
    float m = std::min(1.0f, len);
    float vx = 0, vy = 0;
    if (m > dz) {
        float k = (m - dz) / (1 - dz) / len;
        vx = x * k;
        vy = y * k;
    }
    bool live = vx != 0 || vy != 0;
    if (live || s.wrote) {
        if (!ax.empty()) in.set_axis(ax, vx);
        if (!ay.empty()) in.set_axis(ay, vy);
    }
    s.wrote = live;
}

void GamepadMapper::update(const GamepadState& raw_in, float /*dt*/, eng::Input& in) {
    GamepadState raw = raw_in;
    if (!raw.connected) raw = GamepadState{};  // a pad pulled out lets go of everything
    stick(raw.left_x, raw.left_y, move_x_axis, move_y_axis, move_, in);
    stick(raw.right_x, raw.right_y, look_x_axis, look_y_axis, look_, in);

    held_.resize(bindings.size(), false);
    for (size_t i = 0; i < bindings.size(); ++i) {
        const PadBinding& b = bindings[i];
        bool held = raw[b.button];
        if (held != held_[i]) {
            if (held) {
                if (!b.name.empty()) in.press(b.name);
                if (!b.key.empty()) in.press_key(b.key);
            } else {
                if (!b.name.empty()) in.release(b.name);
                if (!b.key.empty()) in.release_key(b.key);
            }
        }
        held_[i] = held;
    }

    // The trigger acts as a button: exactly at the threshold it is still up, and NaN counts as 0.
    bool trig = finite_or_zero(raw.left_trigger) > trigger_threshold;
    if (!trigger_button.empty() && trig != trigger_held_) {
        if (trig) in.press(trigger_button);
        else in.release(trigger_button);
        in.set_axis(trigger_button, trig ? 1.0f : 0.0f);
    }
    trigger_held_ = trig;

    bool right = finite_or_zero(raw.right_trigger) > trigger_threshold;
    if (!right_trigger_key.empty() && right != right_trigger_held_) {
        if (right) in.press_key(right_trigger_key);
        else in.release_key(right_trigger_key);
    }
    right_trigger_held_ = right;

    bool start = raw[PadButton::Start];
    if (!start_key.empty() && start != start_held_) {
        if (start) in.press_key(start_key);
        else in.release_key(start_key);
    }
    start_held_ = start;
}

}  // namespace pkg
