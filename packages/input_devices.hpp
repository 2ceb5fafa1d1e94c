#pragma once
// Keyboard, mouse and gamepad state turned into the game's virtual axes and buttons.
// The window layer fills the raw state from its events once per frame and calls update()
// before the engine's frame. These are plain classes: no scene, no SDL.
//
// Writes are cooperative with the touch controls and with each other: an axis is written while
// its device gives it a value and once more (zero) when that ends; a button is pressed and
// released on the device's own edges only.
#include <array>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "engine/services.hpp"

namespace pkg {

// The input names an on-screen control carries (eng::Input's carriers): they come into use at
// the control's first enable, are on while it is enabled, and are given up when it is destroyed.
// While a name's controls are all off, the name reads neutral from every device.
class CarriedInput {
public:
    // The first call fixes the names (empty ones are skipped) and the input they belong to.
    void enable(eng::Input& in, std::initializer_list<std::string_view> names);
    void disable();
    void destroy();

private:
    eng::Input* in_ = nullptr;
    std::vector<std::string> names_;
    bool on_ = false;
};

// An axis driven by keys: raw is -1, 0 or 1; the value moves towards raw by `sensitivity`
// per second, falls back to 0 by `gravity` per second, and with `snap` jumps to 0 first when
// the direction turns.
struct KeyAxis {
    std::string name;
    std::vector<std::string> positive;  // key names as eng::Input names them
    std::vector<std::string> negative;
    float gravity = 3;
    float sensitivity = 3;
    bool snap = true;
};

// A virtual button held while any of its keys is.
struct KeyButton {
    std::string name;
    std::vector<std::string> keys;
    bool also_axis = false;  // also an axis at 1 while held ("Aim" is read both ways)
};

struct KeyboardMouseState {
    // Held keys by eng::Input's names: "a".."z", "space", "tab", "left shift", "Escape",
    // "up", "down", "left", "right", ...; the mouse buttons as "mouse 0", "mouse 1", "mouse 2".
    std::set<std::string> held;
    // Keys pressed and let go again since the last update (too short to be seen held).
    std::set<std::string> tapped;
    float mouse_dx = 0;  // pixels moved since the last update, x to the right
    float mouse_dy = 0;  // y downwards, as windows report it
    float wheel = 0;     // wheel notches since the last update, away from the user positive
};

class KeyboardMouseMapper {
public:
    KeyboardMouseMapper();  // the game's layout (below)

    // Horizontal: d / right arrow positive, a / left arrow negative; Vertical: w / up, s / down.
    std::vector<KeyAxis> axes;
    // Sprint: left shift; Jump: space; Fly: f; Aim: mouse 1 (also an axis); Aim Shoulder: tab.
    std::vector<KeyButton> buttons;
    std::string mouse_x_axis = "Mouse X";
    std::string mouse_y_axis = "Mouse Y";
    std::string wheel_axis = "Mouse ScrollWheel";
    float mouse_sensitivity = 0.1f;  // axis units per pixel
    float wheel_step = 0.1f;         // axis units per notch
    bool forward_keys = true;        // also press and release the keys themselves in eng::Input

    void update(const KeyboardMouseState& raw, float dt, eng::Input& in);

    float value(const std::string& axis) const;  // current smoothed value of a key axis

private:
    std::vector<float> values_;
    std::vector<bool> wrote_axis_;
    std::vector<bool> button_held_;
    std::set<std::string> keys_held_;
    bool wrote_mouse_ = false;
    bool wrote_wheel_ = false;
};

// Same order and names as SDL's game-controller buttons, so the window layer can copy them.
enum class PadButton {
    A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight, Count
};

struct GamepadState {
    bool connected = false;
    // Sticks -1..1 with y downwards (SDL's sense: value / 32767); triggers 0..1.
    float left_x = 0, left_y = 0, right_x = 0, right_y = 0;
    float left_trigger = 0, right_trigger = 0;
    std::array<bool, static_cast<size_t>(PadButton::Count)> buttons{};
    bool& operator[](PadButton b) { return buttons[static_cast<size_t>(b)]; }
    bool operator[](PadButton b) const { return buttons[static_cast<size_t>(b)]; }
};

struct PadBinding {
    PadButton button;
    std::string name;  // virtual button
    std::string key;   // key held with it, as the keyboard's layout has it; "" none
};

class GamepadMapper {
public:
    GamepadMapper();  // the game's layout (below)

    std::string move_x_axis = "Horizontal";  // left stick
    std::string move_y_axis = "Vertical";
    std::string look_x_axis = "Analog X";    // right stick
    std::string look_y_axis = "Analog Y";
    float stick_dead_zone = 0.15f;           // radial, share of full deflection
    // A Jump and "space", Y Fly, left stick Sprint and "left shift", right shoulder Aim Shoulder
    // and "tab": code that reads the keys (the walking characters) hears the pad too. The cross
    // presses the arrow keys and B "Escape", for the menus.
    std::vector<PadBinding> bindings;
    std::string trigger_button = "Aim";  // left trigger past trigger_threshold: button and axis
    float trigger_threshold = 0.5f;
    std::string right_trigger_key = "mouse 0";  // right trigger past trigger_threshold
    std::string start_key = "Escape";    // Start presses this key

    void update(const GamepadState& raw, float dt, eng::Input& in);

private:
    struct Stick {
        bool wrote = false;
    };
    void stick(float x, float y, const std::string& ax, const std::string& ay, Stick& s, eng::Input& in) const;
    Stick move_, look_;
    std::vector<bool> held_;
    bool trigger_held_ = false;
    bool right_trigger_held_ = false;
    bool start_held_ = false;
};

}  // namespace pkg
