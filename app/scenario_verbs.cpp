// The scenario verbs: one row each, used to read a file and to run it.
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/scenario_rows.hpp"
#include "engine/interface.hpp"
#include "engine/physics.hpp"
#include "packages/touch_controls.hpp"
#include "platform/ui_layout.hpp"

namespace app {

namespace {

using R = ScenarioRunner;
using L = ScenarioLine;

// Axes are -1..1 for sticks; mouse axes run further, but nothing sane reaches this.
constexpr double kMaxAxis = 1e6;

// Key names as the window layer gives them.
bool known_key(std::string_view k) {
    // Matched exactly, capitals included: "Escape" is a key and "escape" is not. key_reason lists
    // the same names in its message, so keep the two in step.
    static constexpr std::string_view kNamed[] = {
        "space", "tab", "left shift", "right shift", "left ctrl", "right ctrl", "left alt", "right alt",
        "Escape", "return", "backspace", "delete", "up", "down", "left", "right", "home", "end",
        "page up", "page down", "mouse 0", "mouse 1", "mouse 2"};
    // Letters in lower case only; "A" is refused.
    if (k.size() == 1 && ((k[0] >= 'a' && k[0] <= 'z') || (k[0] >= '0' && k[0] <= '9'))) return true;
    // f1 to f12. "f13" parses but is out of range, then finds no match among the names either. A
    // lone "f" was accepted above as a letter.
    if (k.size() >= 2 && k.size() <= 3 && k[0] == 'f') {
        int n = 0;
        if (scenario_int(k.substr(1), n) && n >= 1 && n <= 12) return true;
    }
    return std::find(std::begin(kNamed), std::end(kNamed), k) != std::end(kNamed);
}

std::string key_reason(std::string_view k) {
    // An empty result means the key is accepted. The key and hold rows pass it on when the line is
    // read, so a misspelt key is reported before anything runs.
    if (known_key(k)) return {};
    return fmt::format("unknown key \"{}\"; keys are a..z, 0..9, f1..f12, space, tab, Escape, return, backspace, "
                       "delete, up, down, left, right, home, end, page up, page down, left/right shift, ctrl "
                       "and alt, mouse 0..2",
                       k);
}

// ---- expect and until ----

bool expect_run(R& r, const L& l) {
    Words w = Words(l.words).subspan(1);
    // The first pass asks for no detail, which keeps a passing line cheap. Only when it does not
    // hold is the check run again, from a fresh outcome, to build the message. A check is thus
    // evaluated twice in the same frame and must not change what it tests.
    CheckOutcome out;
    if (!r.check(l, w, out)) return false;
    if (out.holds) return true;
    out = CheckOutcome{};
    out.detail = true;
    if (!r.check(l, w, out)) return false;
    return r.fail(l, fmt::format("expected {}, found {}", out.expected, out.found));
}

bool until_limit(R& r, const L& l, const std::string& max, long& frames) {
    double s = 0;
    // The limit counts unscaled frame time, whatever the game's time scale is. At 0.02 s a frame,
    // a limit of 3 comes to 150 frames, even while the game is slowed or paused.
    if (!scenario_number(max, s) || !scenario_frame_count(s, r.frame_time(), frames))
        return r.fail(l, "until needs a check and a limit in seconds");
    return true;
}

// ---- hold ----

// Where a hold line's "frames", "seconds" or "until" stands.
size_t hold_mode_at(const L& l) { return l.words[1] == "axis" ? 4 : 3; }

// Checks the shape of the line when it is read and returns the reason it is wrong, or nothing. The
// order matters: the mode word can be located only once the kind is known, and it can be read only
// after the length is checked. The numbers themselves are checked by hold_run.
std::string hold_read(const L& l) {
    const auto& w = l.words;
    const char* usage = "usage: hold axis NAME V | hold key NAME | hold button NAME, then frames N, seconds S or "
                        "until CHECK... MAX";
    if (w[1] != "axis" && w[1] != "key" && w[1] != "button") return fmt::format("hold needs axis, key or button; {}", usage);
    size_t m = hold_mode_at(l);
    // Axis lines have one word more before the mode. The table's minimum of 5 fits "hold key w
    // frames 3", but the axis form needs 6, which is caught here.
    if (w.size() <= m + 1) return fmt::format("hold needs more words; {}", usage);
    if (w[1] == "key") {
        if (auto why = key_reason(w[2]); !why.empty()) return why;
    }
    if (w[m] == "frames" || w[m] == "seconds") {
        if (w.size() != m + 2) return fmt::format("hold ... {} takes one number; {}", w[m], usage);
        return {};
    }
    if (w[m] != "until") return fmt::format("hold needs frames, seconds or until; {}", usage);
    if (w.size() < m + 3) return fmt::format("hold ... until needs a check and a limit in seconds; {}", usage);
    // Drops everything up to "until" and the limit at the end. In "hold key w until active /Door
    // 5" the mode is word 3 of 7, so the check is the 2 words from word 4: "active /Door".
    return read_check(Words(w).subspan(m + 1, w.size() - m - 2));
}

bool hold_run(R& r, const L& l) {
    const auto& w = l.words;
    eng::Input& in = r.engine().input;
    // Everything that can be wrong with the words is settled before the press further down, so an
    // early return leaves nothing held.
    size_t m = hold_mode_at(l);
    double value = 0;
    if (w[1] == "axis" && (!scenario_number(w[3], value) || std::fabs(value) > kMaxAxis))
        return r.fail(l, "hold axis needs a name and a value");
    long n = 0;
    double num = 0;
    if (w[m] == "frames") {
        int count = 0;
        if (!scenario_int(w[m + 1], count) || count < 0) return r.fail(l, "hold ... frames needs a count");
        n = count;
    } else if (w[m] == "seconds") {
        // Game seconds per frame at the scale in force now. At 0.02 s a frame and scale 2 each
        // frame is worth 0.04, so "seconds 1" holds for 25 frames. The count is fixed here and
        // does not follow a scale that changes during the hold.
        double per_frame = static_cast<double>(r.frame_time()) * r.engine().time.scale;
        // Without this the frame count would be worked out from no progress per frame. The frames
        // and until modes do not depend on the scale and still work while the game is paused.
        if (r.engine().time.scale <= 0) return r.fail(l, "a hold in game seconds never ends under time scale 0");
        if (!scenario_number(w[m + 1], num) || !scenario_frame_count(num, per_frame, n))
            return r.fail(l, "hold ... seconds needs seconds");
    } else if (!until_limit(r, l, w.back(), n)) {
        return false;
    }

    if (w[1] == "axis") r.axis_hold(w[2], static_cast<float>(value), true);
    else if (w[1] == "key") r.key_hold(w[2], true);
    else in.press(w[2]);
    bool ok = true;
    // The result is kept, not returned at once, so that a check that never came true still goes
    // through the release below.
    if (w[m] == "until") ok = r.run_until(l, Words(w).subspan(m + 1, w.size() - m - 2), n, w.back());
    else r.frames(n);
    // Let go, whatever happened.
    if (w[1] == "axis") r.axis_hold(w[2], 0, false);
    else if (w[1] == "key") r.key_hold(w[2], false);
    else in.release(w[2]);
    return ok;
}

// ---- tap ----

bool tap_run(R& r, const L& l) {
    eng::Object* o = r.object(l, l.words[1]);
    if (!o) return false;
    const std::string& path = l.words[1];
    // The tests go from the plainest cause to the subtlest: hidden, no handler, not pressable, not
    // drawn. The first that applies gives the message, and nothing has been pressed by then.
    if (!o->active_in_hierarchy()) return r.fail(l, fmt::format("expected {} to be shown for a tap, found it hidden", path));
    auto* b = o->get_component<eng::Button>();
    auto* p = o->get_component<eng::PointerEvents>();
    if (!b && !p) return r.fail(l, fmt::format("expected a button on {}, found none", path));
    // With a button present, the button alone decides whether the object is pressable. The enabled
    // state of PointerEvents counts only for an object without one.
    if ((b && (!b->interactable || !b->enabled())) || (!b && !p->enabled()))
        return r.fail(l, fmt::format("expected {} to be pressable, found it is not", path));
    TapAim aim = aim_tap(r.engine(), *o);
    if (!aim.drawn) return r.fail(l, fmt::format("expected {} drawn on an active canvas, found it is not", path));
    // What a mouse press and release at that point do: the topmost handler takes both.
    eng::Engine& e = r.engine();
    eng::Vec2 touch = plat::window_to_canvas(aim.window01, {1280, 720});
    // Set before the handlers run, so one that reads the pointer sees the place of this tap.
    e.input.pointer = touch;
    if (eng::Object* t = aim.taker) {
        // A handler may destroy its own object. `keep` is tested again before pointer_up and
        // before the click, and the component is looked up anew each time, so a press that removes
        // the object ends the tap there.
        eng::Ref<eng::Object> keep(t);
        if (auto* pe = t->get_component<eng::PointerEvents>()) pe->pointer_down();
        if (auto* pe = keep ? t->get_component<eng::PointerEvents>() : nullptr) pe->pointer_up();
        if (auto* tb = keep ? t->get_component<eng::Button>() : nullptr) tb->click();
    } else if (pkg::touch_down(touch.x, touch.y, 0)) {
        pkg::touch_up(0);
    }
    // Tested after the press has been delivered: a tap that lands on something else has its effect
    // there, as it would for a player, and then fails the line.
    if (aim.taker != o)
        return r.fail(l, fmt::format("expected the tap at the centre of {} ({:g}, {:g}) to reach it, found it {}",
                                     path, aim.canvas.x, aim.canvas.y, tap_blocker(aim)));
    return true;
}

// ---- call and set ----

// Resolves paths and materials for values a scenario writes into fields.
class SetContext final : public eng::LoadContext {
public:
    explicit SetContext(R& r) : r_(r) {}
    eng::Object* resolve(eng::Object&, std::string_view path) override {
        // An empty path stands for no object, so a reference can be cleared. A path that finds
        // nothing is an error.
        if (path.empty()) return nullptr;
        eng::Object* o = r_.resolve(path);
        if (!o) fail(fmt::format("no object at {}", path));
        return o;
    }
    eng::Material* material(std::string_view name) override {
        eng::Material* m = r_.engine().scene().material(name);
        if (!m) fail(fmt::format("no material \"{}\" in the scene", name));
        return m;
    }
    // Does not return, as the interface asks. The exception leaves the setter and is caught in
    // set_run, which turns it into a failed line holding this reason.
    [[noreturn]] void fail(std::string reason) override { throw std::invalid_argument(reason); }

private:
    R& r_;
};

// The word as scene data: numbers, flags, null and lists as such, "(x, y, z)" as a list, else text
// (a path, a material or an enumeration's name). A string field takes the word as it is.
eng::json word_value(std::string_view type, const L& l, size_t i) {
    const std::string& w = l.words[i];
    // Comes first so that a string field can hold "true", "null" or "12" as text.
    if (type == "string") return w;
    if (w == "true") return true;
    if (w == "false") return false;
    if (w == "null") return nullptr;
    int n = 0;
    double d = 0;
    // Whole numbers are tried before fractions, so "3" reaches an integer field as an integer and
    // not as 3.0.
    if (scenario_int(w, n)) return n;
    if (scenario_number(w, d)) return d;
    if (!w.empty() && (w.front() == '[' || w.front() == '{' || w.front() == '(')) {
        std::string text = w;
        // Works on a copy, so the word stays intact for the fallback. "(1, 2, 3)" becomes "[1, 2,
        // 3]" and parses as a list.
        if (text.front() == '(' && text.back() == ')') text.front() = '[', text.back() = ']';
        // Parsing without exceptions gives a discarded value on bad input. A name such as "(old)"
        // turns into "[old]", which is no JSON, and is returned below as the plain word.
        eng::json j = eng::json::parse(text, nullptr, false);
        if (!j.is_discarded()) return j;
    }
    return w;
}

bool set_run(R& r, const L& l) {
    const auto& w = l.words;
    SetContext ctx(r);
    // Covers the setters, which report a bad value through SetContext::fail. The lookups inside it
    // fail the line themselves and return false.
    try {
        if (w[1] == "static") {
            const eng::StaticInfo* s = static_of(r, l, w[2]);
            if (!s) return false;
            // A static without a setter can be read by the static check but not written.
            if (!s->set) return r.fail(l, fmt::format("expected a settable static {}, found a reference", w[2]));
            s->set(word_value(s->type, l, 3), ctx);
            return true;
        }
        std::string_view name;
        eng::Component* c = member_of(r, l, w[2], w[3], name);
        if (!c) return false;
        const eng::FieldInfo* f = c->info().field(name);
        if (!f) return r.fail(l, fmt::format("expected a field {}, found none", w[3]));
        // The context has to know the owning object before the setter runs, since it is the setter
        // that uses the context.
        ctx.self = &c->object();
        f->set(*c, word_value(f->type, l, 4), ctx);
        return true;
    } catch (const std::invalid_argument& ex) {
        return r.fail(l, fmt::format("expected a value for {}, found \"{}\": {}", w[1] == "static" ? w[2] : w[3],
                                     w.back(), ex.what()));
    }
}

bool call_run(R& r, const L& l) {
    const auto& w = l.words;
    eng::Object* o = r.object(l, w[1]);
    if (!o) return false;
    // Scene bindings show and hide objects with "Object.set_active"; a scenario can too.
    if (w[2] == "Object.set_active") {
        if (w.size() != 4 || (w[3] != "true" && w[3] != "false")) return r.fail(l, "Object.set_active needs true or false");
        o->set_active(w[3] == "true");
        return true;
    }
    std::string_view name;
    eng::Component* c = member_of(r, l, w[1], w[2], name);
    if (!c) return false;
    const eng::OpInfo* op = c->info().op(name);
    if (!op) return r.fail(l, fmt::format("expected an operation {}, found none", w[2]));
    eng::Arg arg;
    // A missing argument reads as empty text. A String operation then gets "", an Object operation
    // gets null, and a Bool operation refuses it.
    const std::string a = w.size() > 3 ? w[3] : "";
    double num = 0;
    switch (op->arg) {
        case eng::ArgKind::None: break;
        case eng::ArgKind::Int: {
            int n = 0;
            if (!scenario_int(a, n)) return r.fail(l, "the operation needs an integer argument");
            arg = n;
            break;
        }
        case eng::ArgKind::Float:
            // Just under the largest finite float, so the conversion below stays in range.
            if (!scenario_number(a, num) || std::fabs(num) > 3.4e38)
                return r.fail(l, "the operation needs a number argument");
            arg = static_cast<float>(num);
            break;
        case eng::ArgKind::String: arg = a; break;
        case eng::ArgKind::Bool:
            if (a != "true" && a != "false") return r.fail(l, "the operation needs true or false");
            arg = a == "true";
            break;
        case eng::ArgKind::Object: {
            // A path that was written but finds nothing fails the line; leaving the word out
            // passes null on purpose.
            eng::Object* t = a.empty() ? nullptr : r.object(l, a);
            if (!a.empty() && !t) return false;
            arg = eng::Ref<eng::Object>(t);
            break;
        }
    }
    // The operation runs under the engine's guard, with the component named as its source. The
    // line itself succeeds once the call has been made, whatever the operation did.
    r.engine().guarded(*c, "scenario call", [&] { op->call(*c, arg); });
    return true;
}

// ---- the rest ----

bool scene_run(R& r, const L& l) {
    int index = 0;
    eng::Engine& e = r.engine();
    // A word that parses as an integer is looked up as an index, so a scene whose name is a number
    // can be reached only by its index.
    const eng::SceneEntry* en = scenario_int(l.words[1], index) ? e.find_scene(index) : e.find_scene(l.words[1]);
    if (!en) return r.fail(l, fmt::format("expected a scene \"{}\" in the scene list, found none", l.words[1]));
    if (!e.open_scene_now(*en))
        return r.fail(l, fmt::format("scene \"{}\" could not be loaded (see the error log)", l.words[1]));
    return true;
}

bool frames_run(R& r, const L& l) {
    int n = 0;
    if (!scenario_int(l.words[1], n) || n < 0) return r.fail(l, "frames needs a count");
    r.frames(n);
    return true;
}

bool wait_run(R& r, const L& l) {
    const auto& w = l.words;
    bool real = w.size() > 2;
    if (real && w[2] != "real") return r.fail(l, "wait needs seconds, then nothing or \"real\"");
    float scale = r.engine().time.scale;
    // Refused for game time alone; "wait S real" works while the game is paused.
    if (!real && scale <= 0) return r.fail(l, "a game-time wait never ends under time scale 0; use \"wait S real\"");
    // Game seconds run at the current scale.
    double per_frame = real ? r.frame_time() : static_cast<double>(r.frame_time()) * scale;
    double s = 0;
    long n = 0;
    if (!scenario_number(w[1], s) || !scenario_frame_count(s, per_frame, n)) return r.fail(l, "wait needs seconds");
    r.frames(n);
    return true;
}

bool until_run(R& r, const L& l) {
    long limit = 0;
    if (!until_limit(r, l, l.words.back(), limit)) return false;
    // The check is what lies between the verb and the limit: "until active /Door 5" has 4 words,
    // and the 2 from word 1 are the check. The limit's text goes along as written.
    return r.run_until(l, Words(l.words).subspan(1, l.words.size() - 2), limit, l.words.back());
}

bool timescale_run(R& r, const L& l) {
    double v = 0;
    if (!scenario_number(l.words[1], v) || v < 0 || v > kMaxScenarioTimeScale)
        return r.fail(l, fmt::format("timescale needs a value from 0 to {:g}", kMaxScenarioTimeScale));
    r.engine().time.scale = static_cast<float>(v);
    return true;
}

bool trigger_run(R& r, const L& l) {
    eng::Object* vol = r.object(l, l.words[1]);
    // The second path is looked up only if the first was found, so the line reports a single
    // missing object.
    eng::Object* other = vol ? r.object(l, l.words[2]) : nullptr;
    if (!other) return false;
    auto* vc = vol->get_component<eng::Collider>();
    auto* oc = other->get_component<eng::Collider>();
    if (!vc) return r.fail(l, fmt::format("expected a collider on {}, found none", l.words[1]));
    if (!oc) return r.fail(l, fmt::format("expected a collider on {}, found none", l.words[2]));
    // Delivered directly: the two need not overlap, and no physics step is run here. The volume
    // goes first and the object entering it second.
    r.engine().deliver_trigger(*vc, *oc);
    return true;
}

bool axis_run(R& r, const L& l) {
    double v = 0;
    if (!scenario_number(l.words[2], v) || std::fabs(v) > kMaxAxis) return r.fail(l, "axis needs a name and a value");
    // Sets the value and does not reset it, unlike "hold axis", which lets go at its end.
    r.engine().input.set_axis(l.words[1], static_cast<float>(v));
    return true;
}

bool button_run(R& r, const L& l) {
    const auto& w = l.words;
    if (w[2] != "down" && w[2] != "up") return r.fail(l, "button needs a name and down or up");
    // Nothing here releases the button; a later "button NAME up" has to.
    if (w[2] == "down") r.engine().input.press(w[1]);
    else r.engine().input.release(w[1]);
    return true;
}

std::string pref_read(const L& l) {
    const auto& w = l.words;
    // The table allows 2 to 4 words, which would let "pref set KEY" through. The exact length of
    // each form is checked here, so pref_run can index its words.
    if ((w[1] == "clear" && w.size() == 2) || (w[1] == "set" && w.size() == 4)) return {};
    return "pref needs \"set KEY VALUE\" or \"clear\"";
}

bool pref_run(R& r, const L& l) {
    const auto& w = l.words;
    if (w[1] == "clear") {
        r.engine().prefs->clear();
        return true;
    }
    int v = 0;
    // Preferences written by a scenario are whole numbers; a fraction fails the line.
    if (!scenario_int(w[3], v)) return r.fail(l, "pref needs \"set KEY VALUE\" or \"clear\"");
    r.engine().prefs->set(w[2], v);
    return true;
}

bool mark_run(R& r, const L& l) {
    eng::Object* o = r.object(l, l.words[1]);
    if (!o) return false;
    // Stored under the path as written. The moved and destroyed checks look it up by that same
    // text.
    r.mark(l.words[1], *o);
    return true;
}

// A row holds the name, the least and the greatest number of words, the usage, the function that
// runs the line and, where needed, one that checks it on reading. The counts include the verb, and
// a greatest count of 0 leaves the end open. The functions index `l.words` without testing its
// size, so the least count must cover what they use.
const ScenarioVerb kVerbs[] = {
    {"scene", 2, 2, "scene NAME | scene INDEX", scene_run},
    {"frames", 2, 2, "frames N", frames_run},
    {"wait", 2, 3, "wait S [real]", wait_run},
    {"until", 3, 0, "until CHECK... MAX", until_run,
     [](const L& l) { return read_check(Words(l.words).subspan(1, l.words.size() - 2)); }},
    {"timescale", 2, 2, "timescale V", timescale_run},
    {"tap", 2, 2, "tap PATH", tap_run},
    {"call", 3, 4, "call PATH Class.operation [ARG]", call_run},
    {"trigger", 3, 3, "trigger PATH OTHER", trigger_run},
    {"key", 2, 2, "key NAME", [](R& r, const L& l) {
         r.key_tap(l.words[1]);
         return true;
     },
     [](const L& l) { return key_reason(l.words[1]); }},
    {"axis", 3, 3, "axis NAME V", axis_run},
    {"button", 3, 3, "button NAME down|up", button_run},
    {"hold", 5, 0, "hold axis NAME V | key NAME | button NAME, then frames N | seconds S | until CHECK... MAX",
     hold_run, hold_read},
    {"pref", 2, 4, "pref set KEY V | pref clear", pref_run, pref_read},
    {"set", 4, 5, "set static Class.field V | set field PATH Class.field V", set_run,
     [](const L& l) -> std::string {
         // The length is tied to the form: set_run reads the value at word 3 for a static and at
         // word 4 for a field.
         if ((l.words[1] == "static" && l.words.size() == 4) || (l.words[1] == "field" && l.words.size() == 5))
             return {};
         return "set needs \"static Class.field V\" or \"field PATH Class.field V\"";
     }},
    {"mark", 2, 2, "mark PATH", mark_run},
    {"log", 2, 2, "log \"NOTE\" | log reset",
     [](R& r, const L& l) {
         // Unquoted `reset` empties the log, so counts start again (a soak plays a level many times).
         if (l.words[1] == "reset" && !l.is_quoted(1)) r.engine().log.clear();
         return true;
     }},
    {"expect", 2, 0, "expect CHECK...", expect_run, [](const L& l) { return read_check(Words(l.words).subspan(1)); }},
};

}  // namespace

void register_builtin_verbs() {
    // Hands over the rows in table order. A new verb needs just a row in kVerbs.
    for (const ScenarioVerb& v : kVerbs) add_scenario_verb(v);
}

}  // namespace app
