#pragma once
// Tweening: scale an object to a target over time, once, looping or back and forth.
//
//   pkg::scale_to(obj, {{"x", 1.1}, {"y", 1.1}, {"time", 0.5}, {"easetype", "easeInOutSine"},
//                       {"looptype", pkg::LoopType::PingPong}});
//
// Options: "x", "y" (target local scale components; a missing one keeps the current value,
// z is never changed), "time" (seconds of game time for one swing; default 1; 0 or less sets
// the target at once), "easetype" (an EaseType or its name; default "linear"), "looptype"
// (a LoopType or "none" | "loop" | "pingPong"; default none). In option lists the names match
// whatever their case and separators ("ping-pong", "EaseInOutSine"); scene files spell them
// as listed.
//
// The work is a ScaleTween component on the object, advanced every frame in game time, so a
// time scale of 0 holds it and a deactivated object pauses it. Starting a scale-to on an
// object that already has one restarts it from the current scale with the new options.
//
// Scene-file names:
//   ScaleTween  x (1), y (1), time (1), easetype ("linear"), looptype ("none"), delay (0)
//               [stop()]  A ScaleTween placed in a scene starts on its first frame.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/engine.hpp"

namespace pkg {

enum class EaseType {
    Linear,
    EaseInQuad, EaseOutQuad, EaseInOutQuad,
    EaseInCubic, EaseOutCubic, EaseInOutCubic,
    EaseInQuart, EaseOutQuart, EaseInOutQuart,
    EaseInQuint, EaseOutQuint, EaseInOutQuint,
    EaseInSine, EaseOutSine, EaseInOutSine,
    EaseInExpo, EaseOutExpo, EaseInOutExpo,
    EaseInCirc, EaseOutCirc, EaseInOutCirc,
    EaseInBounce, EaseOutBounce, EaseInOutBounce,
    EaseInBack, EaseOutBack, EaseInOutBack,
    EaseInElastic, EaseOutElastic, EaseInOutElastic,
    Spring,
};

enum class LoopType { None, Loop, PingPong };

}  // namespace pkg

namespace eng {
template <>
struct EnumNames<pkg::EaseType> {
    static constexpr std::array names{
        "linear",
        "easeInQuad",    "easeOutQuad",    "easeInOutQuad",
        "easeInCubic",   "easeOutCubic",   "easeInOutCubic",
        "easeInQuart",   "easeOutQuart",   "easeInOutQuart",
        "easeInQuint",   "easeOutQuint",   "easeInOutQuint",
        "easeInSine",    "easeOutSine",    "easeInOutSine",
        "easeInExpo",    "easeOutExpo",    "easeInOutExpo",
        "easeInCirc",    "easeOutCirc",    "easeInOutCirc",
        "easeInBounce",  "easeOutBounce",  "easeInOutBounce",
        "easeInBack",    "easeOutBack",    "easeInOutBack",
        "easeInElastic", "easeOutElastic", "easeInOutElastic",
        "spring",
    };
};
template <>
struct EnumNames<pkg::LoopType> {
    static constexpr std::array names{"none", "loop", "pingPong"};
};
}  // namespace eng

namespace pkg {

// False for a name that is not one of the ease types.
bool ease_from_name(std::string_view name, EaseType& out);
bool loop_from_name(std::string_view name, LoopType& out);
// The eased share (0 at p = 0, 1 at p = 1) of a progress p in 0..1.
float ease(EaseType type, float p);

struct ScaleToOptions {
    float x = 1;
    float y = 1;
    float time = 1;
    EaseType easetype = EaseType::Linear;
    LoopType looptype = LoopType::None;
    float delay = 0;  // seconds of game time before the first swing
};

using TweenValue = std::variant<int, float, double, std::string, const char*, EaseType, LoopType>;
using TweenArgs = std::vector<std::pair<std::string, TweenValue>>;

// Reads an option list into `out` (which keeps its values for options not given; x and y
// default to `obj`'s current scale). False, with `error` naming the option, for an unknown
// key, a value of the wrong kind, an unknown ease or loop name, or a number that is not finite.
bool read_tween_args(const eng::Object& obj, const TweenArgs& args, ScaleToOptions& out, std::string& error);

class ScaleTween;

ScaleTween& scale_to(eng::Object& obj, const ScaleToOptions& options);
// Bad options are logged as one error naming the object and the option; nothing starts
// and the result is null.
ScaleTween* scale_to(eng::Object& obj, const TweenArgs& args);

class ScaleTween : public eng::Component {
public:
    ScaleTween();
    ~ScaleTween() override;

    float x = 1;
    float y = 1;
    float time = 1;
    EaseType easetype = EaseType::Linear;
    LoopType looptype = LoopType::None;
    float delay = 0;

    // Restarts from the object's current scale.
    void start(const ScaleToOptions& o);
    void stop() { running_ = false; }
    bool running() const { return running_; }
    float elapsed() const { return static_cast<float>(elapsed_); }  // game seconds since the start, delay excluded
    eng::Vec3 start_scale() const { return from_; }

    void first_frame() override;
    void every_frame() override;

private:
    struct Curve;
    void apply();

    std::unique_ptr<Curve> curve_;
    eng::Vec3 from_{1, 1, 1};
    double elapsed_ = 0;  // long ping-pongs must not drift
    float waited_ = 0;
    bool running_ = false;
    bool started_ = false;
};

void register_tween();

}  // namespace pkg
