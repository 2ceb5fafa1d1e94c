#pragma once
// Animation: controller and clip data, the clip player and the Animator.
//
// Scene-file names (class: field names; operations in brackets); every component also has
// the engine's own `enabled` flag. Enumerations load by their lower-case names.
//
//   Animator      controller, clips, speed (1), keep_state_on_disable (false)
//                 [play(state), set_trigger(name), reset_trigger(name)]
//
// Animator data, inline on the component:
//
//   "controller": {
//     "parameters": [{"name": "walk", "type": "bool", "default": false},
//                    {"name": "Speed", "type": "float"}, {"name": "go", "type": "trigger"},
//                    {"name": "lane", "type": "int", "default": 2}],
//     "default_state": "idle",                 // else the first state
//     "states": [{"name": "idle", "clip": "idle", "speed": 1, "loop": true}, {"name": "walk"}],
//     "transitions": [{"from": "idle", "to": "walk", "conditions": [{"parameter": "walk", "mode": "true"}]},
//                     {"from": "any", "to": "fall", "conditions": [{"parameter": "go", "mode": "trigger"}]},
//                     {"from": "walk", "to": "idle", "exit_time": 1}]
//   }
//   condition modes: "true", "false" (bool or trigger), "greater", "less" (float or int, "threshold"),
//   "equals", "not_equal" (int, "threshold"), "trigger" (trigger; consumed when its transition fires).
//   A transition with neither conditions nor exit_time leaves at the end of the state (exit_time 1).
//
//   "clips": [{"name": "drive", "length": 5,            // else the last key or event time
//              "curves": [{"path": "Wheel/Hub", "property": "position",   // or "rotation" (Euler), "scale"
//                          "keys": [[0, [0, 0, 0]], [5, [0, 0, 10]]]}],   // or {"time": t, "value": v}
//              "events": [{"time": 4.9, "operation": "stop_tire"},
//                         {"time": 2, "operation": "say", "argument": "hello"}]}]
//
// Curve paths are relative to the animator's object ("" is the object itself). Keys interpolate
// linearly. An event calls the operation of that name on every behaviour of the animator's object
// that has one; the Director's clip works the same way on the director's object.
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/engine.hpp"

namespace eng {

// ---- animation data ----
enum class AnimParamType { Bool, Float, Int, Trigger };
template <>
struct EnumNames<AnimParamType> {
    static constexpr std::array names{"bool", "float", "int", "trigger"};
};

struct AnimParameter {
    std::string name;
    AnimParamType type = AnimParamType::Float;
    float number = 0;   // float
    int integer = 0;    // int
    bool flag = false;  // bool, trigger
};

enum class AnimCondMode { True, False, Greater, Less, Equals, NotEqual, Trigger };
template <>
struct EnumNames<AnimCondMode> {
    static constexpr std::array names{"true", "false", "greater", "less", "equals", "not_equal", "trigger"};
};

struct AnimCondition {
    std::string parameter;
    AnimCondMode mode = AnimCondMode::True;
    float threshold = 0;
};

struct AnimState {
    std::string name;
    std::string clip;  // may be empty: the state holds the pose
    float speed = 1;
    bool loop = true;
};

struct AnimTransition {
    std::string from;  // a state name, or "any"
    std::string to;
    std::vector<AnimCondition> conditions;
    std::optional<float> exit_time;  // normalised time of `from` after which it may leave
};

struct AnimController {
    std::vector<AnimParameter> parameters;
    std::vector<AnimState> states;
    std::vector<AnimTransition> transitions;
    std::string default_state;  // empty: the first state

    const AnimParameter* parameter(std::string_view n) const;
    const AnimState* state(std::string_view n) const;
};

enum class AnimProperty { Position, Rotation, Scale };
template <>
struct EnumNames<AnimProperty> {
    static constexpr std::array names{"position", "rotation", "scale"};
};

struct AnimKey {
    float time = 0;
    Vec3 value;
};

struct AnimCurve {
    std::string path;  // relative to the animated object; "" is the object itself
    AnimProperty property = AnimProperty::Position;
    std::vector<AnimKey> keys;  // by rising time
    Vec3 sample(float t) const;
};

// An event's argument: none, a number, a string or a bool. An object argument is a string path,
// read like curve paths.
struct AnimEventArg {
    std::variant<std::monostate, double, std::string, bool> value;
    AnimEventArg() = default;
    AnimEventArg(std::nullptr_t) {}
    AnimEventArg(double v) : value(v) {}
    AnimEventArg(int v) : value(static_cast<double>(v)) {}
    AnimEventArg(bool v) : value(v) {}
    AnimEventArg(std::string v) : value(std::move(v)) {}
    AnimEventArg(const char* v) : value(std::string(v)) {}
    bool is_null() const { return value.index() == 0; }
    AnimEventArg& operator=(const json& j);  // a null, number, string or bool value
    std::string text() const;                // for messages, as it would be written
};
void to_json(json& j, const AnimEventArg& a);

struct AnimEvent {
    float time = 0;
    std::string operation;
    AnimEventArg argument;
};

struct AnimClip {
    std::string name;
    float length = 0;  // 0: the last key or event time
    std::vector<AnimCurve> curves;
    std::vector<AnimEvent> events;
    float duration() const;  // length, else derived from keys and events
};

template <>
struct FieldCodec<AnimController> {
    static constexpr const char* type = "controller";
    static void read(AnimController& v, const json& j, LoadContext& c);
    static std::string write(const AnimController& v);
};
template <>
struct FieldCodec<AnimClip> {
    static constexpr const char* type = "clip";
    static void read(AnimClip& v, const json& j, LoadContext& c);
    static std::string write(const AnimClip& v);
};

// Plays clips on an object tree: pose and events. Shared by Animator and Director.
class ClipPlayer {
public:
    // Sets the transforms the clip drives at time t (clamped to the clip, or wrapped when looping).
    void apply(const AnimClip& clip, Object& root, float t, bool loop);
    // Fires events whose time lies in the window passed from `from` to `to` (either direction).
    // `include_from` fires an event at exactly `from` too (a state just entered).
    // Returns false when `owner` was destroyed by an event.
    bool fire(const AnimClip& clip, Component& owner, float from, float to, bool loop, bool include_from);
    void unbind() { bound_clip_ = nullptr; }

private:
    void call(const AnimEvent& e, Component& owner);
    const AnimClip* bound_clip_ = nullptr;
    std::vector<Ref<Object>> targets_;
};

// ---- Animator ----
class Animator : public Component {
public:
    AnimController controller;
    std::vector<AnimClip> clips;
    float speed = 1;  // factor on every state; 0 freezes
    // false: enabling again (component or object) restarts at the default state.
    bool keep_state_on_disable = false;

    // Parameters. Setting a name the controller lacks adds it with the setter's type; reading a
    // name never set gives false or 0.
    void set_bool(std::string_view name, bool v);
    bool get_bool(std::string_view name) const;
    void set_float(std::string_view name, float v);
    // Moves towards v like a critically damped spring with `damp_time`, over `dt` seconds.
    void set_float(std::string_view name, float v, float damp_time, float dt);
    float get_float(std::string_view name) const;
    void set_int(std::string_view name, int v);
    int get_int(std::string_view name) const;
    void set_trigger(std::string_view name);
    void reset_trigger(std::string_view name);
    bool has_parameter(std::string_view name) const;

    // Parameter identities: a stable number per name, usable in place of the name.
    static int string_to_hash(std::string_view name);
    void set_bool(int id, bool v) { set_bool(name_of(id), v); }
    bool get_bool(int id) const { return get_bool(name_of(id)); }
    void set_float(int id, float v) { set_float(name_of(id), v); }
    void set_float(int id, float v, float damp_time, float dt) { set_float(name_of(id), v, damp_time, dt); }
    float get_float(int id) const { return get_float(name_of(id)); }
    void set_int(int id, int v) { set_int(name_of(id), v); }
    int get_int(int id) const { return get_int(name_of(id)); }
    void set_trigger(int id) { set_trigger(name_of(id)); }

    // Jumps to a state at once. An unknown state is logged and ignored.
    void play(std::string_view state, float normalized_time = 0);
    std::string_view current_state() const;
    bool is_in_state(std::string_view state) const { return current_state() == state; }
    float state_time() const { return static_cast<float>(time_); }  // seconds into the current state
    float normalized_time() const;              // state time over its clip length (1 s without a clip)
    const AnimClip* clip(std::string_view name) const;

    // Engine moments
    void when_enabled() override;
    void every_frame() override;

    // Registered operation forms.
    void play_op(const std::string& state) { play(state); }
    void set_trigger_op(const std::string& n) { set_trigger(n); }
    void reset_trigger_op(const std::string& n) { reset_trigger(n); }

private:
    struct Value {
        AnimParamType type;
        float number = 0;
        int integer = 0;
        bool flag = false;
    };
    static std::string_view name_of(int id);
    const Value* find(std::string_view name) const;
    Value& slot(std::string_view name, AnimParamType type);
    bool holds(const AnimCondition& c) const;
    void consume_triggers(const AnimTransition& t);
    void enter(const AnimState& s, float normalized);
    const AnimState* current() const;
    float state_length(const AnimState& s) const;

    std::map<std::string, Value, std::less<>> values_;
    std::map<std::string, float, std::less<>> damp_velocity_;
    std::string state_;  // empty: not started (the default state on first use)
    double time_ = 0;  // finite, whatever the speeds
    uint64_t entries_ = 0;  // states entered, counted so every_frame can tell without copying names
    bool fresh_ = true;  // events at the state's start time have not fired yet
    ClipPlayer player_;
};

}  // namespace eng
