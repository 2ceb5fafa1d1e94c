// Animation: controller and clip data, their scene-file form, clip playback, Animator, Director.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "engine/animation.hpp"
#include "engine/builtin_register.hpp"
#include "engine/director.hpp"
#include "engine/hash.hpp"
#include "engine/json_walk.hpp"

namespace eng {

// ---------------------------------------------------------------- data

const AnimParameter* AnimController::parameter(std::string_view n) const {
    for (auto& p : parameters)
        if (p.name == n) return &p;
    return nullptr;
}

// Names are compared exactly, in list order. A null result is an ordinary answer here: the
// controller reader uses it to detect duplicates and bad references, and current() uses it to fall
// back.
const AnimState* AnimController::state(std::string_view n) const {
    for (auto& s : states)
        if (s.name == n) return &s;
    return nullptr;
}

// Linear interpolation between the two keys around t, held flat outside the first and last key.
// Needs the keys sorted by time, which read_clip sees to; an empty curve gives a default Vec3.
Vec3 AnimCurve::sample(float t) const {
    if (keys.empty()) return {};
    // Written so that a NaN time takes the first key, never a place before the list.
    if (!(t > keys.front().time)) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // Finds the first key later than t, so a.time <= t < b.time. With keys at 0, 1 and 3 and t =
    // 2, b is the key at 3, a the key at 1, and the blend is halfway. The two range checks above
    // guarantee that both neighbours exist.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const AnimKey& k) { return v < k.time; });
    const AnimKey& b = *it;
    const AnimKey& a = *(it - 1);
    float span = b.time - a.time;
    return span > 0 ? lerp(a.value, b.value, (t - a.time) / span) : b.value;
}

// An explicit length wins even when keys or events lie beyond it. Otherwise the latest key or
// event decides: curves ending at 1.5 and an event at 2 give 2. Looking at the last key alone
// relies on sorted keys.
float AnimClip::duration() const {
    if (length > 0) return length;
    float d = 0;
    for (auto& c : curves)
        if (!c.keys.empty()) d = std::max(d, c.keys.back().time);
    for (auto& e : events) d = std::max(d, e.time);
    return d;
}

namespace {
// Clocks of animators and directors stay finite whatever speeds the scene or code gives them:
// an infinite time wraps to NaN and ends up cast to an integer.
constexpr double kMaxClock = 1e9;  // seconds, some thirty years
// Moves a clock by step and holds it within kMaxClock either way; a NaN result leaves the clock
// where it was.
double advance_clock(double t, double step) {
    double next = t + step;
    if (std::isnan(next)) return t;  // 0 times an infinite speed
    return std::clamp(next, -kMaxClock, kMaxClock);
}
}  // namespace

// ---------------------------------------------------------------- scene-file form

namespace {

// Reads into a local clip and assigns out at the very end, after every check has run. Keys and
// events may stand in the file in any order; they leave here sorted by time.
void read_clip(AnimClip& out, const JsonAt& r) {
    r.allow({"name", "length", "curves", "events"});
    AnimClip clip;
    clip.name = r.need("name").string();
    clip.length = r.number("length", 0);
    // An absent length reads as 0, which duration() takes as "work it out from the keys and
    // events".
    if (clip.length < 0) r.need("length").fail("must not be negative");
    JsonAt curves = r.list("curves");
    for (size_t i = 0; i < curves.size(); ++i) {
        JsonAt cr = curves.item(i);
        cr.allow({"path", "property", "keys"});
        AnimCurve curve;
        curve.path = cr.string("path", {});
        curve.property = cr.enumeration("property", AnimProperty::Position);
        JsonAt keys = cr.list("keys");
        // An empty key list would sample as zero and pull the target to the origin or to zero
        // scale, so it is refused.
        if (keys.size() == 0) keys.fail("needs at least one key");
        for (size_t k = 0; k < keys.size(); ++k) {
            JsonAt kj = keys.item(k);
            AnimKey key;
            const json& kv = kj.value();
            // The short form is a pair whose first element is a number. An array of another shape
            // reaches the failure below, since it is no object either.
            if (kv.is_array() && kv.size() == 2 && kv[0].is_number()) {
                key.time = kj.item(0).number();
                // The vector is wrapped with the key's own place, so an error in it is reported
                // against the key.
                key.value = JsonAt(kv[1], kj.place()).vec3();
            } else if (kv.is_object()) {
                kj.allow({"time", "value"});
                key.time = kj.number("time", 0);
                key.value = kj.need("value").vec3();
            } else {
                kj.fail("expected [time, [x, y, z]] or {\"time\": t, \"value\": [x, y, z]}");
            }
            if (key.time < 0) kj.fail("time must be a number of seconds, 0 or more");
            curve.keys.push_back(key);
        }
        // sample() does a binary search and needs this order. The sort is stable: two keys at the
        // same time keep their file order, which makes a jump, with the later one taking effect
        // from that time on.
        std::stable_sort(curve.keys.begin(), curve.keys.end(),
                         [](const AnimKey& a, const AnimKey& b) { return a.time < b.time; });
        clip.curves.push_back(std::move(curve));
    }
    JsonAt events = r.list("events");
    for (size_t i = 0; i < events.size(); ++i) {
        JsonAt er = events.item(i);
        er.allow({"time", "operation", "argument"});
        AnimEvent e;
        e.time = er.number("time", 0);
        if (e.time < 0) er.need("time").fail("must not be negative");
        e.operation = er.need("operation").string();
        if (e.operation.empty()) er.need("operation").fail("must name an operation");
        if (auto a = er.get("argument")) {
            // An argument is a single value, as AnimEventArg has no form for objects or lists and
            // would turn them into "no argument".
            if (a->value().is_object() || a->value().is_array()) a->fail("expected a number, string or true/false");
            e.argument = a->value();
        }
        clip.events.push_back(std::move(e));
    }
    // Stable, so events at the same time fire in the order in which the file lists them.
    std::stable_sort(clip.events.begin(), clip.events.end(),
                     [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
    out = std::move(clip);
}

// The inverse of read_clip. Whatever equals the reader's default is left out: zero length, empty
// lists, a null argument. Keys go out in the short [time, [x, y, z]] form.
json clip_json(const AnimClip& v) {
    json j{{"name", v.name}};
    if (v.length > 0) j["length"] = v.length;
    json curves = json::array();
    for (auto& c : v.curves) {
        json keys = json::array();
        for (auto& k : c.keys) keys.push_back({k.time, {k.value.x, k.value.y, k.value.z}});
        // The enum value indexes the name table, so the table must keep the order of the
        // enumerators.
        curves.push_back({{"path", c.path}, {"property", EnumNames<AnimProperty>::names[size_t(c.property)]}, {"keys", keys}});
    }
    if (!curves.empty()) j["curves"] = curves;
    json events = json::array();
    for (auto& e : v.events) {
        json ej{{"time", e.time}, {"operation", e.operation}};
        if (!e.argument.is_null()) ej["argument"] = e.argument;
        events.push_back(ej);
    }
    if (!events.empty()) j["events"] = events;
    return j;
}

}  // namespace

// Takes over a JSON scalar. Numbers of either kind become double; null, objects and arrays become
// "no argument".
AnimEventArg& AnimEventArg::operator=(const json& j) {
    if (j.is_boolean()) value = j.get<bool>();
    else if (j.is_number()) value = j.get<double>();
    else if (j.is_string()) value = j.get<std::string>();
    else value = std::monostate{};
    return *this;
}

void to_json(json& j, const AnimEventArg& a) {
    // The limit of 9e15 lies just under 2^53, up to which a double holds each whole number
    // exactly; it also keeps the cast within the range of long long.
    std::visit([&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) j = nullptr;
        // A whole number reads back as it was written: 5, not 5.0.
        else if constexpr (std::is_same_v<V, double>) {
            if (v == std::floor(v) && std::abs(v) < 9e15) j = static_cast<long long>(v);
            else j = v;
        } else j = v;
    }, a.value);
}

// The JSON spelling, for messages: a string comes out in quotes, so "5" and 5 can be told apart.
std::string AnimEventArg::text() const {
    json j;
    to_json(j, *this);
    return j.dump();
}

void FieldCodec<AnimClip>::read(AnimClip& v, const json& j, LoadContext&) { read_clip(v, JsonAt(j, "clip")); }
std::string FieldCodec<AnimClip>::write(const AnimClip& v) { return clip_json(v).dump(); }

// The `clips` field of an Animator: clip names must be unique, since states name them.
static void read_clip_list(std::vector<AnimClip>& out, const json& j, LoadContext& c) {
    // Checked before j.size() is used to size the list, since an object or a string has a size as
    // well.
    if (!j.is_array()) c.fail("clips: expected a list of clips");
    JsonAt list(j, "clips");
    std::vector<AnimClip> clips(j.size());
    std::set<std::string> seen;
    for (size_t i = 0; i < j.size(); ++i) {
        JsonAt at = list.item(i);
        read_clip(clips[i], at);
        // The clip is read first because its name is not known before; the error then points at
        // the second of the two.
        if (!seen.insert(clips[i].name).second) at.need("name").fail("clip \"" + clips[i].name + "\" appears twice");
    }
    out = std::move(clips);
}
static std::string write_clip_list(const std::vector<AnimClip>& v) {
    json j = json::array();
    for (auto& c : v) j.push_back(clip_json(c));
    return j.dump();
}

// Parameters and states are read before the default state and the transitions, which refer to them
// by name and are checked against what is already in out. v is replaced in one move at the end.
void FieldCodec<AnimController>::read(AnimController& v, const json& j, LoadContext&) {
    JsonAt r(j, "controller");
    r.allow({"parameters", "states", "transitions", "default_state"});
    AnimController out;

    JsonAt params = r.list("parameters");
    for (size_t i = 0; i < params.size(); ++i) {
        JsonAt pr = params.item(i);
        pr.allow({"name", "type", "default"});
        AnimParameter p;
        p.name = pr.need("name").string();
        if (p.name.empty()) pr.need("name").fail("must not be empty");
        // The type has no default in the file. As there is no value to point at, a place ending in
        // ".type" is made up so that the message names the missing entry.
        if (!pr.get("type")) JsonAt(pr.value(), pr.place() + ".type").fail("missing (bool, float, int or trigger)");
        p.type = pr.enumeration("type", AnimParamType::Float);
        // Looks among the parameters read so far, so the later duplicate is the one reported.
        if (out.parameter(p.name)) pr.need("name").fail("parameter \"" + p.name + "\" appears twice");
        switch (p.type) {
            case AnimParamType::Bool: p.flag = pr.boolean("default", false); break;
            case AnimParamType::Float: p.number = pr.number("default", 0); break;
            case AnimParamType::Int: p.integer = pr.integer("default", 0); break;
            // A trigger starts lowered and is raised by code or an operation, so a default is an
            // error here.
            case AnimParamType::Trigger:
                if (auto d = pr.get("default")) d->fail("a trigger has no default");
                break;
        }
        out.parameters.push_back(std::move(p));
    }

    JsonAt states = r.list("states");
    for (size_t i = 0; i < states.size(); ++i) {
        JsonAt sr = states.item(i);
        sr.allow({"name", "clip", "speed", "loop"});
        AnimState s;
        s.name = sr.need("name").string();
        // "any" is reserved: in a transition's from it stands for every state, and a state of that
        // name could not be told from it.
        if (s.name.empty() || s.name == "any") sr.need("name").fail("a state needs a name other than \"any\"");
        if (out.state(s.name)) sr.need("name").fail("state \"" + s.name + "\" appears twice");
        // The clip name is not checked here, because clips are a separate field of the Animator. A
        // name that matches none plays nothing, and the state counts as one second long.
        s.clip = sr.string("clip", {});
        s.speed = sr.number("speed", 1);
        s.loop = sr.boolean("loop", true);
        out.states.push_back(std::move(s));
    }

    out.default_state = r.string("default_state", {});
    if (!out.default_state.empty() && !out.state(out.default_state))
        r.need("default_state").fail("no state \"" + out.default_state + "\"");

    JsonAt transitions = r.list("transitions");
    for (size_t i = 0; i < transitions.size(); ++i) {
        JsonAt tr = transitions.item(i);
        tr.allow({"from", "to", "conditions", "exit_time"});
        AnimTransition t;
        t.from = tr.need("from").string();
        t.to = tr.need("to").string();
        if (t.from != "any" && !out.state(t.from)) tr.need("from").fail("no state \"" + t.from + "\"");
        // "any" is refused as a target too, because no state can bear that name.
        if (!out.state(t.to)) tr.need("to").fail("no state \"" + t.to + "\"");
        if (auto ex = tr.get("exit_time")) {
            t.exit_time = ex->number();
            if (*t.exit_time < 0) ex->fail("must not be negative");
        }
        JsonAt conds = tr.list("conditions");
        for (size_t k = 0; k < conds.size(); ++k) {
            JsonAt cr = conds.item(k);
            cr.allow({"parameter", "mode", "threshold"});
            AnimCondition cond;
            cond.parameter = cr.need("parameter").string();
            // The pointer into out.parameters stays valid: that list is complete and no longer
            // grows.
            const AnimParameter* p = out.parameter(cond.parameter);
            if (!p) cr.need("parameter").fail("no parameter \"" + cond.parameter + "\"");
            cond.mode = cr.need("mode").enumeration<AnimCondMode>();
            cond.threshold = cr.number("threshold", 0);
            // Which modes suit which types: true and false take bools and triggers, greater and
            // less take floats and ints, equals and not-equal take ints alone since fractions
            // rarely match exactly, and trigger takes triggers.
            bool fits = false;
            switch (cond.mode) {
                case AnimCondMode::True:
                case AnimCondMode::False:
                    fits = p->type == AnimParamType::Bool || p->type == AnimParamType::Trigger;
                    break;
                case AnimCondMode::Greater:
                case AnimCondMode::Less:
                    fits = p->type == AnimParamType::Float || p->type == AnimParamType::Int;
                    break;
                case AnimCondMode::Equals:
                case AnimCondMode::NotEqual: fits = p->type == AnimParamType::Int; break;
                case AnimCondMode::Trigger: fits = p->type == AnimParamType::Trigger; break;
            }
            if (!fits)
                cr.need("mode").fail(std::string("\"") + EnumNames<AnimCondMode>::names[size_t(cond.mode)] +
                                     "\" does not apply to the " + EnumNames<AnimParamType>::names[size_t(p->type)] +
                                     " parameter \"" + p->name + "\"");
            t.conditions.push_back(std::move(cond));
        }
        // Nothing to wait for: leave when the state has played once.
        if (t.conditions.empty() && !t.exit_time) t.exit_time = 1.0f;
        out.transitions.push_back(std::move(t));
    }
    v = std::move(out);
}

// The inverse of the reader above; its output must pass the same checks when read back.
std::string FieldCodec<AnimController>::write(const AnimController& v) {
    json params = json::array();
    for (auto& p : v.parameters) {
        json pj{{"name", p.name}, {"type", EnumNames<AnimParamType>::names[size_t(p.type)]}};
        // One default at most is written, the one that fits the type. A trigger gets none, as the
        // reader would refuse it.
        if (p.type == AnimParamType::Bool) pj["default"] = p.flag;
        if (p.type == AnimParamType::Float) pj["default"] = p.number;
        if (p.type == AnimParamType::Int) pj["default"] = p.integer;
        params.push_back(pj);
    }
    json states = json::array();
    for (auto& s : v.states) states.push_back({{"name", s.name}, {"clip", s.clip}, {"speed", s.speed}, {"loop", s.loop}});
    json transitions = json::array();
    for (auto& t : v.transitions) {
        json conds = json::array();
        for (auto& c : t.conditions)
            conds.push_back({{"parameter", c.parameter},
                             {"mode", EnumNames<AnimCondMode>::names[size_t(c.mode)]},
                             {"threshold", c.threshold}});
        json tj{{"from", t.from}, {"to", t.to}, {"conditions", conds}};
        // An exit time of 1 that the reader filled in is written out like a given one, so the
        // transition reads back with the same meaning.
        if (t.exit_time) tj["exit_time"] = *t.exit_time;
        transitions.push_back(tj);
    }
    json j{{"parameters", params}, {"states", states}, {"transitions", transitions}};
    if (!v.default_state.empty()) j["default_state"] = v.default_state;
    return j.dump();
}

// ---------------------------------------------------------------- clip playback

void ClipPlayer::apply(const AnimClip& clip, Object& root, float t, bool loop) {
    // Poses root and the parts below it as the clip has them at time t. The caller may pass a
    // running clock: looping wraps it here, otherwise it is held between 0 and the clip's
    // duration.
    if (clip.curves.empty()) return;
    float len = clip.duration();
    if (loop && len > 0) {
        t = std::fmod(t, len);
        // fmod keeps the sign of t, so backward play needs lifting: t = -0.5 with length 2 becomes
        // 1.5.
        if (t < 0) t += len;
    } else {
        t = std::clamp(t, 0.0f, std::max(len, 0.0f));
    }
    // Targets are cached per curve, so paths are not searched again each frame. The cache is known
    // by the clip's address and its curve count; a change that alters neither needs unbind(), as
    // Animator does on entering a state.
    if (bound_clip_ != &clip || targets_.size() != clip.curves.size()) {
        targets_.assign(clip.curves.size(), Ref<Object>());
        bound_clip_ = &clip;
    }
    for (size_t i = 0; i < clip.curves.size(); ++i) {
        const AnimCurve& curve = clip.curves[i];
        // An unset target is looked up on each call until its path is found. An empty path or "."
        // means root itself.
        if (!targets_[i]) {
            Object* o = curve.path.empty() || curve.path == "." ? &root : root.find_path(curve.path);
            if (!o) continue;  // the path may appear later; a clip never fails on a missing part
            targets_[i] = Ref<Object>(o);
        }
        Object& o = *targets_[i];
        Vec3 v = curve.sample(t);
        // Only real changes are written: each write counts as a move for physics.
        switch (curve.property) {
            case AnimProperty::Position:
                if (!(o.local_position() == v)) o.set_local_position(v);
                break;
            case AnimProperty::Scale:
                if (!(o.local_scale() == v)) o.set_local_scale(v);
                break;
            case AnimProperty::Rotation: {
                Quat q = Quat::euler(v).normalized();
                // For unit quaternions the dot product is the cosine of half the angle between
                // them, so near 1 means the same rotation. fabs is there because q and -q turn an
                // object alike.
                if (std::fabs(quat_dot(q, o.local_rotation())) < 1 - 1e-7f) o.set_local_rotation(q);
                break;
            }
        }
    }
}

// Fires the events passed in going from one time to the other, in the order of travel. The start
// is left out and the end included, so an event hit exactly at the end of one frame does not fire
// again at the start of the next; include_from adds the start for a fresh entry. Returns false
// when a handler destroyed the owner, after which the caller must not touch its own members.
bool ClipPlayer::fire(const AnimClip& clip, Component& owner, float from, float to, bool loop, bool include_from) {
    if (clip.events.empty() || (from == to && !include_from)) return true;
    bool forward = to >= from;
    auto inside = [&](float e) {
        if (e == from) return include_from;
        return forward ? (e > from && e <= to) : (e < from && e >= to);
    };
    // The due events are gathered before the first handler runs, since handlers may change the
    // clock or the state that led here.
    std::vector<std::pair<float, const AnimEvent*>> due;
    float len = clip.duration();
    if (!loop || len <= 0) {
        for (auto& e : clip.events)
            if (inside(e.time)) due.emplace_back(e.time, &e);
    } else {
        // Each pass of the loop fires its events once; a huge step fires the last passes only.
        constexpr long kMaxPasses = 64;
        // In double and clamped: a tiny length and a long clock would pass the range of long.
        auto pass = [len](float t) {
            double k = std::floor(static_cast<double>(t) / len);
            return std::isfinite(k) ? static_cast<long>(std::clamp(k, -1e15, 1e15)) : 0L;
        };
        // One pass earlier than from lies in, because an event at or past the clip's length
        // reaches into the next pass: with length 2, the event at 2 in pass 0 falls where pass 1
        // begins.
        long k0 = pass(std::min(from, to)) - 1;
        long k1 = pass(std::max(from, to));
        // Cuts at the far end from where the clock arrives. Going from 0 to 200 with length 1
        // gives k0 = -1 and k1 = 200, and k0 is raised to 136; going backwards, k1 is lowered
        // instead.
        if (k1 - k0 > kMaxPasses) forward ? (k0 = k1 - kMaxPasses) : (k1 = k0 + kMaxPasses);
        for (long k = k0; k <= k1; ++k)
            for (auto& e : clip.events) {
                // Events are placed on the unwrapped clock, on which from and to are measured:
                // time 0.5 in pass 3 of a clip of length 2 falls at 6.5.
                float at = e.time + static_cast<float>(k) * len;
                if (inside(at)) due.emplace_back(at, &e);
            }
    }
    if (due.empty()) return true;
    // Sorted by time in the direction of travel. Stable, so events at one moment keep the clip's
    // order when playing backwards too.
    std::stable_sort(due.begin(), due.end(), [&](auto& a, auto& b) { return forward ? a.first < b.first : a.first > b.first; });
    // Held apart from the owner, so that it can still be asked after a handler has destroyed the
    // owner.
    LifePtr life = owner.life();
    for (auto& d : due) {
        call(*d.second, owner);
        if (life->destroyed) return false;
    }
    return true;
}

namespace {

// Turns the event's stored argument into the kind the operation takes. No argument gives that
// kind's zero value; a type that does not fit raises a setup error. self is the object that
// relative paths start from.
Arg event_arg(const AnimEvent& e, ArgKind kind, Object& self) {
    const auto& a = e.argument.value;
    auto wrong = [&]() -> Arg {
        setup_error(fmt::format("animation event \"{}\": argument {} does not fit an operation taking {}",
                                e.operation, e.argument.text(), arg_kind_name(kind)));
    };
    const double* number = std::get_if<double>(&a);
    const std::string* text = std::get_if<std::string>(&a);
    const bool* flag = std::get_if<bool>(&a);
    bool none = e.argument.is_null();
    switch (kind) {
        case ArgKind::None: return std::monostate{};
        case ArgKind::Int:
            if (none) return 0;
            // Outside the int range the conversion is undefined: clamp first.
            if (number) return static_cast<int>(std::clamp(*number, -2147483648.0, 2147483647.0));
            // Text and true/false are not converted to a number. A fraction is accepted and cut
            // towards zero, so 2.7 becomes 2.
            return wrong();
        case ArgKind::Float:
            if (none) return 0.0f;
            // The bounds lie just inside the range of float, so a huge number stays finite instead
            // of overflowing in the cast.
            if (number) return static_cast<float>(std::clamp(*number, -3.4e38, 3.4e38));
            return wrong();
        case ArgKind::String:
            if (none) return std::string();
            if (text) return *text;
            return wrong();
        case ArgKind::Bool:
            if (none) return false;
            if (flag) return *flag;
            // Numbers are accepted as flags, 0 being false; text such as "true" is not.
            if (number) return *number != 0;
            return wrong();
        // The text is a path: empty means no object, "." the object itself, a leading slash a
        // search through the engine, anything else a search from self. A path that leads nowhere
        // gives an empty reference and no error.
        case ArgKind::Object: {
            if (none) return Ref<Object>();
            if (!text) return wrong();
            const std::string& p = *text;
            Object* o = nullptr;
            if (p.empty()) o = nullptr;
            else if (p == ".") o = &self;
            else if (p[0] == '/') o = Engine::get().find_path(p);
            else o = self.find_path(p);
            return Ref<Object>(o);
        }
    }
    return std::monostate{};
}

}  // namespace

// Calls the named operation on each behaviour of the owner's object that has it, not just on the
// first.
void ClipPlayer::call(const AnimEvent& e, Component& owner) {
    Object& self = owner.object();
    // Receivers are taken up front: a handler may add or remove components.
    std::vector<std::pair<Component*, LifePtr>> receivers;
    for (auto& c : self.components())
        if (!c->destroyed() && c->info().behaviour) receivers.emplace_back(c.get(), c->life());
    int handled = 0;
    for (auto& [c, life] : receivers) {
        // An earlier receiver's handler may have destroyed this one since the list was made.
        if (life->destroyed) continue;
        const OpInfo* op = c->info().op(e.operation);  // inherited operations count
        if (!op) continue;
        // Counted before the call, so a receiver whose handler fails still counts as having been
        // there.
        ++handled;
        // The argument is converted inside the guarded call, so a misfit is raised there, on
        // behalf of the component concerned.
        Engine::get().guarded(*c, "animation event", [&] { op->call(*c, event_arg(e, op->arg, self)); });
    }
    // Reached with handled at 0 when no handler has run, so self is still there to be named.
    if (!handled) log_error(fmt::format("animation event \"{}\" on {} has no receiver", e.operation, self.path()));
}

// ---------------------------------------------------------------- Animator

namespace {
// Built on first use, so names may be hashed during static initialisation as well.
std::unordered_map<int, std::string>& hash_names() {
    static std::unordered_map<int, std::string> names;
    return names;
}
}  // namespace

// Hashes the name and remembers it for name_of(). If two names share a hash, the first one stays
// on record, since emplace does not overwrite.
int Animator::string_to_hash(std::string_view name) {
    int id = static_cast<int>(fnv1a_32(name));
    hash_names().emplace(id, std::string(name));
    return id;
}

// The view stays valid: entries are not removed or changed, and an unordered_map does not move its
// elements when it grows. An unknown id gives an empty view.
std::string_view Animator::name_of(int id) {
    auto& names = hash_names();
    auto it = names.find(id);
    return it == names.end() ? std::string_view() : std::string_view(it->second);
}

// Looks among the values set at run time; null means that the controller's default still applies.
const Animator::Value* Animator::find(std::string_view name) const {
    auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
}

// Finds the run-time value of a parameter, or creates it on first write. A declared parameter
// starts from its default and keeps its declared type, whatever the caller asked for; an
// undeclared name is accepted with the caller's type.
Animator::Value& Animator::slot(std::string_view name, AnimParamType type) {
    auto it = values_.find(name);
    if (it != values_.end()) return it->second;
    Value v{type};
    if (const AnimParameter* p = controller.parameter(name)) {
        v.type = p->type;
        v.number = p->number;
        v.integer = p->integer;
        v.flag = p->flag;
    }
    return values_.emplace(std::string(name), v).first->second;
}

namespace {
// Values cross types the lenient way: a bool read as a number is 0 or 1, and so on.
void store(AnimParamType type, float x, float& number, int& integer, bool& flag) {
    // Writes the one member that belongs to the type and leaves the other two alone.
    // set_bool(true) on a float parameter thus stores 1.
    switch (type) {
        case AnimParamType::Bool:
        case AnimParamType::Trigger: flag = x != 0; break;
        case AnimParamType::Float: number = x; break;
        case AnimParamType::Int: integer = static_cast<int>(x); break;
    }
}
// The counterpart of store(): reads the member that belongs to the type, as a number.
float load(AnimParamType type, float number, int integer, bool flag) {
    switch (type) {
        case AnimParamType::Bool:
        case AnimParamType::Trigger: return flag ? 1.0f : 0.0f;
        case AnimParamType::Float: return number;
        case AnimParamType::Int: return static_cast<float>(integer);
    }
    return 0;
}
}  // namespace

void Animator::set_bool(std::string_view name, bool v) {
    Value& s = slot(name, AnimParamType::Bool);
    store(s.type, v ? 1.0f : 0.0f, s.number, s.integer, s.flag);
}
void Animator::set_float(std::string_view name, float v) {
    Value& s = slot(name, AnimParamType::Float);
    store(s.type, v, s.number, s.integer, s.flag);
}
void Animator::set_int(std::string_view name, int v) {
    Value& s = slot(name, AnimParamType::Int);
    // Through float, 16777217 would come back as 16777216.
    if (s.type == AnimParamType::Int) s.integer = v;  // exact, beyond float precision
    else store(s.type, static_cast<float>(v), s.number, s.integer, s.flag);
}
// The trigger stays raised over any number of frames until a transition that names it is taken or
// reset_trigger() lowers it.
void Animator::set_trigger(std::string_view name) {
    Value& s = slot(name, AnimParamType::Trigger);
    store(s.type, 1, s.number, s.integer, s.flag);
}
void Animator::reset_trigger(std::string_view name) {
    Value& s = slot(name, AnimParamType::Trigger);
    // A name declared with another type keeps its value.
    if (s.type == AnimParamType::Trigger) s.flag = false;
}

// Moves the parameter towards v by one damped step rather than setting it, so it is meant to be
// called each frame with that frame's dt. Without a damping time the value is set at once.
void Animator::set_float(std::string_view name, float v, float damp_time, float dt) {
    if (!(dt > 0)) return;  // no time passed: nothing moves (and the spring would divide by it)
    if (!(damp_time > 0)) {
        set_float(name, v);
        return;
    }
    // The spring's speed is kept per parameter name between calls; starting from 0 each time would
    // lose the motion built up.
    auto it = damp_velocity_.find(name);
    if (it == damp_velocity_.end()) it = damp_velocity_.emplace(std::string(name), 0.0f).first;
    float next = smooth_damp(get_float(name), v, it->second, damp_time, dt);
    // An infinite or NaN speed would spoil each later step, so the spring starts again from rest.
    if (!std::isfinite(it->second)) it->second = 0;
    set_float(name, next);
}

// All getters look in the same order: the value set at run time, then the controller's default,
// then zero for an unknown name. Reading creates no entry.
bool Animator::get_bool(std::string_view name) const {
    if (const Value* v = find(name)) return load(v->type, v->number, v->integer, v->flag) != 0;
    if (const AnimParameter* p = controller.parameter(name)) return load(p->type, p->number, p->integer, p->flag) != 0;
    return false;
}
float Animator::get_float(std::string_view name) const {
    if (const Value* v = find(name)) return load(v->type, v->number, v->integer, v->flag);
    if (const AnimParameter* p = controller.parameter(name)) return load(p->type, p->number, p->integer, p->flag);
    return 0;
}
int Animator::get_int(std::string_view name) const {
    // An int parameter is returned directly, as going through load() would round large values to
    // float precision.
    if (const Value* v = find(name)) return v->type == AnimParamType::Int ? v->integer : static_cast<int>(load(v->type, v->number, v->integer, v->flag));
    if (const AnimParameter* p = controller.parameter(name))
        return p->type == AnimParamType::Int ? p->integer : static_cast<int>(load(p->type, p->number, p->integer, p->flag));
    return 0;
}
bool Animator::has_parameter(std::string_view name) const { return find(name) || controller.parameter(name); }

const AnimClip* Animator::clip(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (auto& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

// The state in force: the one entered, else the controller's default, else the first listed. The
// fallbacks also serve when the controller was replaced and no longer has the entered state. Null
// means that there are no states.
const AnimState* Animator::current() const {
    if (!state_.empty())
        if (const AnimState* s = controller.state(state_)) return s;
    if (!controller.default_state.empty())
        if (const AnimState* s = controller.state(controller.default_state)) return s;
    return controller.states.empty() ? nullptr : &controller.states.front();
}

std::string_view Animator::current_state() const {
    const AnimState* s = current();
    return s ? std::string_view(s->name) : std::string_view();
}

// A state without a clip, or with one of no length, counts as one second, so exit times work for
// it and normalized_time() does not divide by zero.
float Animator::state_length(const AnimState& s) const {
    const AnimClip* c = clip(s.clip);
    float len = c ? c->duration() : 0;
    return len > 0 ? len : 1.0f;
}

// Counts passes and is not wrapped: 3 seconds into a looping clip of length 2 give 1.5.
float Animator::normalized_time() const {
    const AnimState* s = current();
    return s ? static_cast<float>(time_ / state_length(*s)) : 0;
}

// Starts a state at a fraction of its length: 0.5 of a 2 second clip sets the clock to 1. Every
// entry goes through here, also into the state already playing, which restarts it.
void Animator::enter(const AnimState& s, float normalized) {
    float len = state_length(s);
    state_ = s.name;
    // every_frame() compares this count before and after events, which reveals even a re-entry
    // into the same state; a comparison of names would miss that.
    ++entries_;
    // A state played backwards starts from its end.
    time_ = (normalized == 0 && s.speed * speed < 0) ? len : normalized * len;
    // Makes the next frame fire events that lie exactly at the starting time.
    fresh_ = true;
    player_.unbind();
}

// An unknown name is logged and leaves the present state playing.
void Animator::play(std::string_view name, float normalized) {
    const AnimState* s = controller.state(name);
    if (!s) {
        log_error(fmt::format("Animator on {}: no state \"{}\"", object().path(), name));
        return;
    }
    enter(*s, normalized);
}

// Forgets the state, so the next frame enters the default one afresh. Parameter values stay as
// they were set.
void Animator::when_enabled() {
    if (keep_state_on_disable) return;
    state_.clear();
    ++entries_;
    time_ = 0;
    fresh_ = true;
    player_.unbind();
}

bool Animator::holds(const AnimCondition& c) const {
    switch (c.mode) {
        case AnimCondMode::True:
        case AnimCondMode::Trigger: return get_bool(c.parameter);
        case AnimCondMode::False: return !get_bool(c.parameter);
        case AnimCondMode::Greater: return get_float(c.parameter) > c.threshold;
        case AnimCondMode::Less: return get_float(c.parameter) < c.threshold;
        // The threshold is stored as a float and rounded to the nearest whole number before
        // comparing, so 2.6 counts as 3.
        case AnimCondMode::Equals: return get_int(c.parameter) == static_cast<int>(std::lround(c.threshold));
        case AnimCondMode::NotEqual: return get_int(c.parameter) != static_cast<int>(std::lround(c.threshold));
    }
    return false;
}

// Lowers the triggers that the taken transition asked about; others stay raised for later. A
// trigger without a run-time value was not raised, so there is nothing to lower.
void Animator::consume_triggers(const AnimTransition& t) {
    for (auto& c : t.conditions) {
        auto it = values_.find(c.parameter);
        if (it != values_.end() && it->second.type == AnimParamType::Trigger) it->second.flag = false;
    }
}

// One step: settle the state, take a transition if one is ready, advance the clock, fire the
// events passed, then pose the object. Events come before the pose because they may change which
// state it should show.
void Animator::every_frame() {
    const AnimState* s = current();
    if (!s) return;
    // True on the first frame after a reset, or when the controller no longer has the entered
    // state.
    if (state_ != s->name) enter(*s, 0);

    // At most one transition a frame; transitions from any state come first.
    const AnimTransition* taken = nullptr;
    for (int pass = 0; pass < 2 && !taken; ++pass)
        for (auto& t : controller.transitions) {
            // Pass 0 looks at transitions from "any", pass 1 at those from this state. One from
            // "any" into the present state is skipped, or it would restart that state each frame
            // while its conditions hold.
            bool from_here = pass == 0 ? (t.from == "any" && t.to != s->name) : t.from == s->name;
            if (!from_here) continue;
            // Compared with the unwrapped count, so an exit time of 1.5 leaves a looping state
            // halfway through its second pass.
            if (t.exit_time && normalized_time() < *t.exit_time) continue;
            if (!std::all_of(t.conditions.begin(), t.conditions.end(), [&](auto& c) { return holds(c); })) continue;
            if (!controller.state(t.to)) continue;
            taken = &t;
            break;
        }
    if (taken) {
        // Done before entering the new state, so that one raised trigger does not also carry the
        // animator onward in the next frame.
        consume_triggers(*taken);
        enter(*controller.state(taken->to), 0);
        s = current();
    }

    // Events may play another state or change the controller: `s` is looked up again after them,
    // and the entry count tells whether a state was entered meanwhile (no copies of names).
    const uint64_t entered = entries_;
    // Copied now, because an event may change the controller and leave s pointing nowhere.
    const bool loop = s->loop;
    auto from = static_cast<float>(time_);
    time_ = advance_clock(time_, static_cast<double>(Engine::get().time.delta) * speed * s->speed);
    const AnimClip* c = clip(s->clip);
    bool fresh = fresh_;
    // Cleared before firing: an event that plays a state sets the flag again, and clearing it
    // afterwards would lose that state's starting events.
    fresh_ = false;
    // The clock has already moved on, so exit times are reached in a state without a clip too.
    if (!c) return;
    // False means that this animator was destroyed by a handler; nothing of it may be touched
    // after that.
    if (!player_.fire(*c, *this, from, static_cast<float>(time_), loop, fresh)) return;
    // An event may have played another state or disabled this animator; the pose is theirs now.
    if (entries_ != entered || !active_and_enabled()) return;
    s = current();
    c = s ? clip(s->clip) : nullptr;
    if (c) player_.apply(*c, object(), static_cast<float>(time_), loop);
}

// ---------------------------------------------------------------- Director

float Director::length() const { return duration > 0 ? duration : clip.duration(); }

// Continues from the present time; a timeline that does not loop and stands at its end starts
// over. Has no effect while already playing.
void Director::play() {
    if (playing_) return;
    float len = length();
    if (wrap != DirectorWrap::Loop && len > 0 && time >= len) time = 0;
    // From the very start, events at time 0 are due as well. Resuming in the middle does not set
    // this, so an event fired just before the pause is not repeated.
    if (time == 0) fresh_ = true;
    playing_ = true;
}

// Keeps the time, so play() continues from here; stop() rewinds.
void Director::pause() { playing_ = false; }

// Rewinds the clock but writes no pose: the objects stay as last posed.
void Director::stop() {
    playing_ = false;
    time = 0;
    fresh_ = true;
}

void Director::when_enabled() {
    if (play_on_enable) play();
}

// Disabling rewinds, so a later enable begins at 0 rather than where it left off.
void Director::when_disabled() { stop(); }

// Works out the new time, fires the events on the way, and only then stores the time and poses the
// object.
void Director::every_frame() {
    if (!playing_) return;
    float len = length();
    float from = time;
    auto to = static_cast<float>(advance_clock(time, static_cast<double>(Engine::get().time.delta) * speed_));
    bool loop = wrap == DirectorWrap::Loop && len > 0;
    bool ended = false;
    if (!loop && len > 0) {
        // Held at the end exactly: from 4.9 to 5.2 with length 5 becomes 5, so an event at 5 still
        // fires and the last pose is the final one.
        if (to >= len) {
            to = len;
            ended = true;
        } else if (to <= 0 && speed_ < 0) {
            // The same for backward play, which ends at the start. The speed is tested so that a
            // forward timeline resting at 0 does not count as ended.
            to = 0;
            ended = true;
        }
    }
    if (len <= 0) to = std::max(to, 0.0f);  // no length: time only, without an end
    bool fresh = fresh_;
    // Cleared before firing, since an event may call stop() or play(), which set it again.
    fresh_ = false;
    // As in Animator: false means that this component is gone.
    if (!player_.fire(clip, *this, from, to, loop, fresh)) return;
    if (!playing_ || time != from) return;  // an event stopped or moved the timeline
    // fire() was given the unwrapped time, to see one unbroken step across the seam; the stored
    // time is wrapped. With length 4, a step from 3.9 to 4.1 is stored as about 0.1.
    time = loop ? std::fmod(to, len) : to;
    if (loop && time < 0) time += len;
    player_.apply(clip, object(), to, loop);
    // Comes after the final pose, because stop() sets the time back to 0. The object keeps the end
    // pose. With other wrap modes the director stays playing, held at its end or looping.
    if (ended && wrap == DirectorWrap::None) stop();
}

// ---------------------------------------------------------------- registration

namespace detail {
// Ties the scene-file names to members and operations. Scene files and animation events use these
// strings, so renaming one breaks them.
void register_animation() {
    register_class<Animator>("Animator")
        .field("controller", &Animator::controller)
        .field("speed", &Animator::speed)
        .field("keep_state_on_disable", &Animator::keep_state_on_disable)
        .op("play", &Animator::play_op)
        .op("set_trigger", &Animator::set_trigger_op)
        .op("reset_trigger", &Animator::reset_trigger_op);
    // Registered with its own reader and writer instead of field(), so that clip names are checked
    // against each other over the whole list.
    add_field<Animator>(
        "clips", "clips", [](Animator& a, const json& j, LoadContext& c) { read_clip_list(a.clips, j, c); },
        [](const Animator& a) { return write_clip_list(a.clips); });

    register_class<Director>("Director")
        .field("duration", &Director::duration)
        .field("time", &Director::time)
        .field("play_on_enable", &Director::play_on_enable)
        .field("wrap", &Director::wrap)
        .field("clip", &Director::clip)
        .op("play", &Director::play)
        .op("pause", &Director::pause)
        .op("stop", &Director::stop)
        .op("set_speed", &Director::set_speed);
    // Goes through the getter and setter rather than a member, so a written speed takes the same
    // way as a call to set_speed().
    add_property<Director, float>(
        "speed", [](const Director& d) { return d.speed(); }, [](Director& d, float v) { d.set_speed(v); });
}
}  // namespace detail

}  // namespace eng
