#pragma once
// Built-in components: cameras, animation, interface, audio, lines, meshes, timelines, lights.
// Headless: they hold data and behaviour; a renderer or audio backend reads them later.
//
// Scene-file names (class: field names; operations in brackets). Every component also has
// the engine's own `enabled` flag.
//
//   Camera        field_of_view (60), near_clip (0.3), far_clip (1000), depth (0)
//   Animator      controller, clips, speed (1), keep_state_on_disable (false)
//                 [play(state), set_trigger(name), reset_trigger(name)]
//   Text          text, font, font_size (14), color, alignment (upper_left)  [set_text(string)]
//   Image         sprite, color, fill_method (none), fill_amount (1, kept within 0..1)
//                 [set_fill_amount(float)]
//   Button        interactable (true), on_click  [click()]
//   PointerEvents on_pointer_down, on_pointer_up  [pointer_down(), pointer_up()]
//   RectTransform anchor_min (0.5,0.5), anchor_max (0.5,0.5), pivot (0.5,0.5), offset (0,0), size (100,100)
//   Canvas        sort_order (0), reference_size (1280,720)
//   AudioSource   clip, volume (1), loop (false), play_on_enable (true), length (0 = until stopped)
//                 [play(), stop()]
//   LineRenderer  positions, width (0.1), color, material, use_world_space (true)
//   MeshFilter    mesh: "cube" | "sphere" | "capsule" | "cylinder" | "plane" | "quad"
//                       | {"vertices": [[x,y,z], ...], "indices": [i, ...]}  (default "cube")
//   MeshRenderer  material, materials, color
//   Director      duration (0 = clip length), time (0), speed (1), play_on_enable (true),
//                 wrap (hold | loop | none), clip  [play(), pause(), stop(), set_speed(float)]
//   Light         type (directional | point | spot), color, intensity (1), range (10), spot_angle (30)
//
// Enumerations load by the lower-case names above. Animator data, inline on the component:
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
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"

namespace eng {

// Registers every class below with the registry; safe to call more than once.
void register_builtins();

// UTF-8: number of characters, and the first `n` characters. A stray byte counts as one character.
size_t utf8_length(std::string_view s);
std::string utf8_prefix(std::string_view s, size_t n);

// ---- Camera ----
class Camera : public Component {
public:
    float field_of_view = 60;  // vertical, degrees
    float near_clip = 0.3f;
    float far_clip = 1000;
    float depth = 0;  // higher draws later

    // First enabled camera on an active object tagged "MainCamera".
    static Camera* main();
};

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

struct AnimEvent {
    float time = 0;
    std::string operation;
    json argument;  // null, number, string or bool; an object argument is a path like curve paths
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
    float state_time() const { return time_; }  // seconds into the current state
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
    float time_ = 0;
    bool fresh_ = true;  // events at the state's start time have not fired yet
    ClipPlayer player_;
};

// ---- interface ----
enum class TextAlign {
    UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};
template <>
struct EnumNames<TextAlign> {
    static constexpr std::array names{"upper_left",  "upper_center", "upper_right", "middle_left", "middle_center",
                                      "middle_right", "lower_left",   "lower_center", "lower_right"};
};

class Text : public Component {
public:
    std::string text;  // UTF-8
    std::string font;
    int font_size = 14;
    Color color{0.2f, 0.2f, 0.2f, 1};
    TextAlign alignment = TextAlign::UpperLeft;
    void set_text(const std::string& t) { text = t; }
};

enum class FillMethod { None, Horizontal, Vertical, Radial90, Radial180, Radial360 };
template <>
struct EnumNames<FillMethod> {
    static constexpr std::array names{"none", "horizontal", "vertical", "radial_90", "radial_180", "radial_360"};
};

class Image : public Component {
public:
    std::string sprite;
    Color color;
    FillMethod fill_method = FillMethod::None;  // None draws the whole sprite

    float fill_amount() const { return fill_amount_; }
    void set_fill_amount(float v);  // kept within 0..1; not-a-number counts as 0

private:
    float fill_amount_ = 1;
};

class Button : public Component {
public:
    bool interactable = true;
    Event on_click;
    // Fires on_click when interactable, enabled and on an active object.
    void click();
};

class PointerEvents : public Component {
public:
    Event on_pointer_down;
    Event on_pointer_up;
    // Fire when enabled and on an active object.
    void pointer_down();
    void pointer_up();
};

// Rectangles are in reference-canvas units, origin bottom left, y up.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    Vec2 center() const { return {x + width / 2, y + height / 2}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

class Canvas : public Component {
public:
    int sort_order = 0;              // higher draws on top
    Vec2 reference_size{1280, 720};  // screen-space overlay scaled from this size
};

// Place of a panel, button, label or image inside its parent's rectangle.
// anchor_min/max pick a region of the parent (0..1); with equal anchors, `size` is the size and
// `offset` moves the pivot from the anchor point; with spread anchors, `size` adds to the region.
class RectTransform : public Component {
public:
    Vec2 anchor_min{0.5f, 0.5f};
    Vec2 anchor_max{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 offset{0, 0};
    Vec2 size{100, 100};

    Rect rect_in(const Rect& parent) const;
    // Rectangle on the nearest Canvas above (or on) this object; objects without a
    // RectTransform pass their parent's rectangle through.
    Rect canvas_rect() const;
};

// ---- audio ----
class AudioSource : public Component {
public:
    std::string clip;
    float volume = 1;
    bool loop = false;
    bool play_on_enable = true;
    float length = 0;  // clip seconds; 0 plays until stopped

    void play();  // from the start, also when already playing
    void stop();
    bool is_playing() const { return playing_; }
    float play_time() const { return time_; }
    int play_count() const { return plays_; }  // how often play() started the clip
    float effective_volume() const;            // volume times the global listener volume

    void when_enabled() override;
    void when_disabled() override;
    void every_frame() override;

private:
    bool playing_ = false;
    float time_ = 0;
    int plays_ = 0;
};

// ---- lines and meshes ----
class LineRenderer : public Component {
public:
    std::vector<Vec3> positions;
    float width = 0.1f;
    Color color;
    Material* material = nullptr;  // shared with the scene until material_instance()
    bool use_world_space = true;

    int position_count() const { return static_cast<int>(positions.size()); }
    void set_position_count(int n);             // new points start at zero
    void set_position(int i, const Vec3& v);    // outside the list: setup error
    Vec3 get_position(int i) const;
    // This line's own copy of its material, made on first use, so edits touch this line only.
    Material* material_instance();

private:
    std::unique_ptr<Material> own_;
};

enum class Primitive { Cube, Sphere, Capsule, Cylinder, Plane, Quad, Custom };
template <>
struct EnumNames<Primitive> {
    static constexpr std::array names{"cube", "sphere", "capsule", "cylinder", "plane", "quad", "custom"};
};

struct Mesh {
    Primitive primitive = Primitive::Cube;
    std::vector<Vec3> vertices;  // Custom only
    std::vector<int> indices;    // triangles, Custom only
    Vec3 bounds_size() const;    // size of the axis-aligned box around the mesh
};
template <>
struct FieldCodec<Mesh> {
    static constexpr const char* type = "mesh";
    static void read(Mesh& v, const json& j, LoadContext& c);
    static std::string write(const Mesh& v);
};

class MeshFilter : public Component {
public:
    Mesh mesh;
};

class MeshRenderer : public Component {
public:
    Material* material = nullptr;     // the first slot
    std::vector<Material*> materials;  // every slot as the scene gave them; slot 0 follows `material`
    Color color;                       // tint

    std::vector<Material*> all_materials() const;
    Material* material_instance();  // own copy of the first slot's material, made on first use

private:
    std::unique_ptr<Material> own_;
};

// ---- timeline ----
enum class DirectorWrap { Hold, Loop, None };
template <>
struct EnumNames<DirectorWrap> {
    static constexpr std::array names{"hold", "loop", "none"};
};

class Director : public Component {
public:
    float duration = 0;  // 0: the clip's length
    float time = 0;
    bool play_on_enable = true;
    DirectorWrap wrap = DirectorWrap::Hold;  // at the end: hold the last frame, loop, or stop and rewind
    AnimClip clip;                           // poses the director's object tree over time, fires events

    void play();   // from where it stands; from the start once it has ended
    void pause();
    void stop();   // rewinds to 0
    bool playing() const { return playing_; }
    void set_speed(float s) { speed_ = s; }
    float speed() const { return speed_; }
    float length() const;

    void when_enabled() override;
    void when_disabled() override;
    void every_frame() override;

private:
    float speed_ = 1;
    bool playing_ = false;
    bool fresh_ = true;
    ClipPlayer player_;
};

// ---- light ----
enum class LightType { Directional, Point, Spot };
template <>
struct EnumNames<LightType> {
    static constexpr std::array names{"directional", "point", "spot"};
};

class Light : public Component {
public:
    LightType type = LightType::Directional;
    Color color;
    float intensity = 1;
    float range = 10;
    float spot_angle = 30;
};

}  // namespace eng
