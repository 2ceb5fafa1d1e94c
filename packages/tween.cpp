/*
 * Animates an object's x and y scale from their values at the start to a target, along a chosen
 * easing curve. Options come as a struct or as a keyed list that read_tween_args checks and
 * converts; both forms of scale_to end in ScaleTween::start, which records the starting scale and
 * builds the curve. every_frame then uses up the delay, adds to the elapsed time and calls apply,
 * which turns time into progress by the loop type and sets the scale. The component keeps its own
 * clock and uses tweeny only to evaluate the curve at a given progress.
 */
#include "packages/tween.hpp"

#include <tweeny/tweeny.h>

#include <cctype>
#include <cmath>
#include <functional>

namespace pkg {

namespace {

using EaseFn = float (*)(float, float, float);

// Overshoots the end once and settles on it exactly at p = 1.
float spring(float p, float a, float b) {
    if (p >= 1) return b;
    // At p = 0 the product is 1 and s is 0. Past p = 0.2 the cosine is negative, which carries s
    // above 1: at p = 0.4 it is -1 and s is about 1.12. The factor (1 - p) brings the swing down
    // to nothing at the end.
    float s = 1 - (1 - p) * std::exp(-4 * p) * std::cos(2.5f * eng::kPi * p);
    return a + (b - a) * s;
}

EaseFn ease_fn(EaseType t) {
    using E = tweeny::easing;
    // There is no default label, so a compiler that checks enum switches can warn when an ease
    // type is added without a case. A value matching no case falls through to linear.
    switch (t) {
        case EaseType::Linear: return E::linear.run<float>;
        case EaseType::EaseInQuad: return E::quadraticIn.run<float>;
        case EaseType::EaseOutQuad: return E::quadraticOut.run<float>;
        case EaseType::EaseInOutQuad: return E::quadraticInOut.run<float>;
        case EaseType::EaseInCubic: return E::cubicIn.run<float>;
        case EaseType::EaseOutCubic: return E::cubicOut.run<float>;
        case EaseType::EaseInOutCubic: return E::cubicInOut.run<float>;
        case EaseType::EaseInQuart: return E::quarticIn.run<float>;
        case EaseType::EaseOutQuart: return E::quarticOut.run<float>;
        case EaseType::EaseInOutQuart: return E::quarticInOut.run<float>;
        case EaseType::EaseInQuint: return E::quinticIn.run<float>;
        case EaseType::EaseOutQuint: return E::quinticOut.run<float>;
        case EaseType::EaseInOutQuint: return E::quinticInOut.run<float>;
        case EaseType::EaseInSine: return E::sinusoidalIn.run<float>;
        case EaseType::EaseOutSine: return E::sinusoidalOut.run<float>;
        case EaseType::EaseInOutSine: return E::sinusoidalInOut.run<float>;
        case EaseType::EaseInExpo: return E::exponentialIn.run<float>;
        case EaseType::EaseOutExpo: return E::exponentialOut.run<float>;
        case EaseType::EaseInOutExpo: return E::exponentialInOut.run<float>;
        case EaseType::EaseInCirc: return E::circularIn.run<float>;
        case EaseType::EaseOutCirc: return E::circularOut.run<float>;
        case EaseType::EaseInOutCirc: return E::circularInOut.run<float>;
        case EaseType::EaseInBounce: return E::bounceIn.run<float>;
        case EaseType::EaseOutBounce: return E::bounceOut.run<float>;
        case EaseType::EaseInOutBounce: return E::bounceInOut.run<float>;
        case EaseType::EaseInBack: return E::backIn.run<float>;
        case EaseType::EaseOutBack: return E::backOut.run<float>;
        case EaseType::EaseInOutBack: return E::backInOut.run<float>;
        case EaseType::EaseInElastic: return E::elasticIn.run<float>;
        case EaseType::EaseOutElastic: return E::elasticOut.run<float>;
        case EaseType::EaseInOutElastic: return E::elasticInOut.run<float>;
        case EaseType::Spring: return spring;
    }
    return E::linear.run<float>;
}

// Progress steps of the underlying tween: tweeny counts whole steps.
constexpr uint32_t kSteps = 100000;

// Names match whatever the case and separators: "pingPong", "ping-pong" and "PingPong" are one.
bool same_name(std::string_view a, std::string_view b) {
    auto skip = [](std::string_view s, size_t i) {
        while (i < s.size() && (s[i] == '-' || s[i] == '_' || s[i] == ' ')) ++i;
        return i;
    };
    // Both positions rest on a character that counts or on the end, so leading, trailing and
    // doubled separators make no difference.
    size_t i = skip(a, 0), j = skip(b, 0);
    while (i < a.size() && j < b.size()) {
        // The casts matter: std::tolower is undefined for negative values, which a plain char can
        // hold.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[j])))
            return false;
        i = skip(a, i + 1);
        j = skip(b, j + 1);
    }
    // Both names must be used up, or a mere prefix of a name would match it.
    return i == a.size() && j == b.size();
}

template <class E>
bool enum_from_name(std::string_view name, E& out) {
    // The position in the table becomes the enum's value, so the names must stand in the
    // enumerators' order, counted from 0 without gaps. `out` is left alone when nothing matches.
    const auto& names = eng::EnumNames<E>::names;
    for (size_t i = 0; i < names.size(); ++i)
        if (same_name(name, names[i])) {
            out = static_cast<E>(i);
            return true;
        }
    return false;
}

}  // namespace

bool ease_from_name(std::string_view name, EaseType& out) { return enum_from_name(name, out); }
bool loop_from_name(std::string_view name, LoopType& out) { return enum_from_name(name, out); }

float ease(EaseType type, float p) {
    p = eng::clamp01(p);
    if (p >= 1) return 1;  // several curves stop a hair short of the end
    // Run from 0 to 1, the curve gives the eased share of the way. Back, elastic and spring curves
    // can leave that range between the ends.
    return ease_fn(type)(p, 0.0f, 1.0f);
}

// ---------------------------------------------------------------- options

bool read_tween_args(const eng::Object& obj, const TweenArgs& args, ScaleToOptions& out, std::string& error) {
    // All work is done on a copy that is stored only after every option has passed, so a failure
    // leaves `out` as it was.
    ScaleToOptions o = out;
    eng::Vec3 s = obj.local_scale();
    // Replaces any x and y already in the options with the object's present scale, so an axis that
    // is not named keeps its size. The other settings start from what `out` held.
    o.x = s.x;
    o.y = s.y;
    for (const auto& [key, value] : args) {
        auto number = [&](float& dst) {
            float v;
            if (auto* i = std::get_if<int>(&value)) v = static_cast<float>(*i);
            else if (auto* f = std::get_if<float>(&value)) v = *f;
            else if (auto* d = std::get_if<double>(&value)) v = static_cast<float>(*d);
            else {
                error = "option \"" + key + "\" needs a number";
                return false;
            }
            // Checked after the conversion to float, so the test judges the value that will be
            // stored.
            if (!std::isfinite(v)) {
                error = "option \"" + key + "\" is not a finite number";
                return false;
            }
            dst = v;
            return true;
        };
        auto text = [&](std::string& dst) {
            if (auto* str = std::get_if<std::string>(&value)) dst = *str;
            else if (auto* c = std::get_if<const char*>(&value); c && *c) dst = *c;
            else return false;
            return true;
        };
        // Option keys must match exactly, unlike ease and loop names. Zero and negative times are
        // accepted here; apply() treats them as no duration.
        if (key == "x" || key == "y" || key == "time" || key == "delay") {
            float& dst = key == "x" ? o.x : key == "y" ? o.y : key == "time" ? o.time : o.delay;
            if (!number(dst)) return false;
        } else if (key == "easetype") {
            std::string n;
            if (auto* e = std::get_if<EaseType>(&value)) o.easetype = *e;
            else if (!text(n)) {
                error = "option \"easetype\" needs an ease type or its name";
                return false;
            } else if (!ease_from_name(n, o.easetype)) {
                error = "unknown ease type \"" + n + "\"";
                return false;
            }
        } else if (key == "looptype") {
            std::string n;
            if (auto* l = std::get_if<LoopType>(&value)) o.looptype = *l;
            else if (!text(n)) {
                error = "option \"looptype\" needs a loop type or its name";
                return false;
            } else if (!loop_from_name(n, o.looptype)) {
                error = "unknown loop type \"" + n + "\" (none, loop, pingPong)";
                return false;
            }
        } else {
            error = "unknown option \"" + key + "\"";
            return false;
        }
    }
    out = o;
    return true;
}

ScaleTween& scale_to(eng::Object& obj, const ScaleToOptions& options) {
    // An existing tween is restarted instead of adding a second one, since two would both set the
    // same scale each frame.
    auto* t = obj.get_component<ScaleTween>();
    if (!t) t = &obj.add_component<ScaleTween>();
    t->start(options);
    return *t;
}

ScaleTween* scale_to(eng::Object& obj, const TweenArgs& args) {
    ScaleToOptions o;
    std::string error;
    // Bad options are logged and give null, before any component is added or a running tween is
    // disturbed.
    if (!read_tween_args(obj, args, o, error)) {
        eng::log_error("scale_to on " + obj.path() + ": " + error);
        return nullptr;
    }
    return &scale_to(obj, o);
}

// ---------------------------------------------------------------- component

struct ScaleTween::Curve {
    tweeny::tween<float, float> tw;
};

// Constructor and destructor are defined here, where Curve is complete, because destroying a
// std::unique_ptr needs the full type.
ScaleTween::ScaleTween() = default;
ScaleTween::~ScaleTween() = default;

void ScaleTween::start(const ScaleToOptions& o) {
    x = o.x;
    y = o.y;
    time = o.time;
    easetype = o.easetype;
    looptype = o.looptype;
    delay = o.delay;
    // Starting over in mid-tween begins from the scale shown at that moment, so there is no jump
    // back.
    from_ = object().local_scale();
    elapsed_ = 0;
    waited_ = 0;
    // Tells first_frame that code has already started this tween, so it does not begin again and
    // lose its progress.
    started_ = true;
    running_ = true;
    std::function<float(float, float, float)> fn = ease_fn(easetype);
    // The easing is given twice, once for x and once for y. The duration is a count of steps, not
    // seconds; real time enters only as the progress passed to seek() in apply().
    curve_ = std::make_unique<Curve>(Curve{tweeny::from(from_.x, from_.y).to(x, y).during(kSteps).via(fn, fn)});
    // With a delay, even a tween without duration waits for every_frame to bring it to the target.
    if (!(time > 0) && !(delay > 0)) apply();  // no duration: there at once
}

void ScaleTween::first_frame() {
    // Placed in a scene: go with the fields as loaded.
    if (!started_) start({x, y, time, easetype, looptype, delay});
}

void ScaleTween::every_frame() {
    if (!running_) return;
    float dt = eng::time().delta;
    if (waited_ < delay) {
        waited_ += dt;
        if (waited_ < delay) return;
        // The part of the frame beyond the delay counts towards the tween. With delay 0.5, waited_
        // 0.48 and a frame of 0.03, it starts 0.01 in.
        dt = waited_ - delay;
    }
    elapsed_ += dt;
    apply();
}

void ScaleTween::apply() {
    float p;
    if (!(time > 0)) {
        p = 1;
        // Ends here for looping types too, since without a duration there is no cycle to repeat.
        running_ = false;
    } else {
        double t = elapsed_ / static_cast<double>(time);
        switch (looptype) {
            case LoopType::None:
                // Frame times summed in floats land a hair short of the end.
                if (elapsed_ + 1e-5 >= time) t = 1;
                p = static_cast<float>(std::min(t, 1.0));
                if (t >= 1) running_ = false;
                break;
            case LoopType::Loop:
                // Keeps the fraction of the current round: time 2 and elapsed 5 give t = 2.5 and p
                // = 0.5. Each new round jumps back to the starting scale.
                p = static_cast<float>(t - std::floor(t));
                break;
            case LoopType::PingPong:
            default: {
                // One full cycle is two durations, out and back. At t = 1.5, c is 1.5 and p is 0.5
                // on the way back, so the return retraces the same curve. Loop values outside the
                // enum also land here.
                double c = std::fmod(t, 2.0);
                p = static_cast<float>(c <= 1 ? c : 2 - c);
                break;
            }
        }
    }
    // Read afresh each time so that z keeps whatever other code has given it.
    eng::Vec3 s = object().local_scale();
    if (p >= 1) {
        s.x = x;  // exactly there: some curves stop a hair short
        s.y = y;
    } else if (p <= 0) {
        s.x = from_.x;
        s.y = from_.y;
    } else {
        // A float passed to seek() means a share of the whole tween, whereas an integer would mean
        // a step. The second argument keeps tweeny from running callbacks.
        auto v = curve_->tw.seek(p, true);
        s.x = std::get<0>(v);
        s.y = std::get<1>(v);
    }
    object().set_local_scale(s);
}

void register_tween() {
    // For a tween placed in a scene, these fields are what first_frame passes to start().
    eng::register_class<ScaleTween>("ScaleTween")
        .field("x", &ScaleTween::x)
        .field("y", &ScaleTween::y)
        .field("time", &ScaleTween::time)
        .field("easetype", &ScaleTween::easetype)
        .field("looptype", &ScaleTween::looptype)
        .field("delay", &ScaleTween::delay)
        .op("stop", &ScaleTween::stop);
}

}  // namespace pkg
