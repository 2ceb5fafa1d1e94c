// The checks `expect`, `until` and `hold ... until` share: predicates, and values compared with
// the line's comparison words.
#include <cmath>
#include <fmt/format.h>

#include "app/scenario_rows.hpp"
#include "engine/animation.hpp"
#include "engine/audio.hpp"
#include "engine/interface.hpp"
#include "engine/mesh.hpp"
#include "platform/ui_layout.hpp"

namespace app {

// `w` must be a view into `l.words`: the pointer difference gives the index of its first word in
// the line, and is_quoted is asked by that index. A view of other storage would give a meaningless
// index. Empty words and words with a space are quoted even where the line has no quotes, so the
// message shows where a word begins and ends.
std::string describe_words(const ScenarioLine& l, Words w) {
    std::string s;
    size_t first = l.words.empty() ? 0 : static_cast<size_t>(w.data() - l.words.data());
    for (size_t i = 0; i < w.size(); ++i) {
        if (i) s += ' ';
        bool quote = l.is_quoted(first + i) || w[i].empty() || w[i].find(' ') != std::string::npos;
        s += quote ? "\"" + w[i] + "\"" : w[i];
    }
    return s;
}

TapAim aim_tap(eng::Engine& e, eng::Object& o) {
    // Kept between calls, so the list of canvases reuses its storage. The call is therefore not
    // reentrant: a second aim_tap started from inside the walk would refill the list this loop is
    // reading.
    static std::vector<eng::Canvas*> scratch;
    TapAim a;
    plat::ui_canvases(e, scratch);
    for (eng::Canvas* c : scratch) {
        // Looks for `o` among the rectangles the walk reports. The first match wins, both within a
        // canvas and across canvases, since `drawn` ends the search. An object that no walk
        // reports leaves `drawn` false and the points at their defaults.
        plat::ui_walk(*c, [&](eng::Object& x, const eng::Rect& r) {
            if (&x != &o || a.drawn) return;
            a.drawn = true;
            a.canvas = r.center();
            // Canvas y grows upward and window y downward, hence the 1 minus. On a canvas with a
            // reference size of 1280 by 720, a centre of (640, 180) becomes (0.5, 0.75).
            a.window01 = {a.canvas.x / c->reference_size.x, 1.0f - a.canvas.y / c->reference_size.y};
        });
        if (a.drawn) break;
    }
    // The hit test needs a point, so it is skipped for an object that is not drawn. Its answer may
    // be another object lying over `o`; callers compare `taker` with the object they aimed at.
    if (a.drawn) {
        plat::UiHit hit = plat::ui_hit(e, a.window01, scratch);
        a.taker = hit.handler;
        a.graphic = hit.graphic;
    }
    return a;
}

namespace {

// The class and member of "Class.member".
bool split_member(ScenarioRunner& r, const ScenarioLine& l, std::string_view w, std::string_view& cls,
                  std::string_view& member) {
    // Splits at the first dot, so "A.b.c" gives "A" and "b.c". A dot at either end is refused,
    // which keeps both parts non-empty. The two results are views into `w` and last no longer than
    // its text does.
    size_t dot = w.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == w.size())
        return r.fail(l, fmt::format("expected Class.member, found \"{}\"", w));
    cls = w.substr(0, dot);
    member = w.substr(dot + 1);
    return true;
}

}  // namespace

eng::Component* member_of(ScenarioRunner& r, const ScenarioLine& l, std::string_view path, std::string_view w,
                          std::string_view& member) {
    // The word is split before the path is looked up, so a malformed "Class.member" is reported
    // even when the object is missing too. `member` is a view into `w`. The member itself is not
    // checked here, because callers look it up as a field or as an operation.
    std::string_view cls;
    if (!split_member(r, l, w, cls, member)) return nullptr;
    eng::Object* o = r.object(l, path);
    return o ? r.component(l, *o, cls) : nullptr;
}

const eng::StaticInfo* static_of(ScenarioRunner& r, const ScenarioLine& l, std::string_view w) {
    std::string_view cls, name;
    if (!split_member(r, l, w, cls, name)) return nullptr;
    const eng::ClassInfo* ci = eng::Registry::get().find(cls);
    // An unknown class and a known class without that static end in the same message.
    const eng::StaticInfo* s = ci ? ci->static_field(name) : nullptr;
    if (!s) r.fail(l, fmt::format("expected a static {}, found none", w));
    return s;
}

std::string tap_blocker(const TapAim& a) {
    // The handler is named first because it is what would receive the press. The graphic matters
    // only when nothing at that point handles a tap.
    if (a.taker) return "taken by " + a.taker->path();
    if (a.graphic) return "covered by " + a.graphic->path();
    return "nothing there";
}

namespace {

// ---------------------------------------------------------------- comparing values

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };
// Same order as Op: read_op casts the index found here to the enumeration, and compare_value
// indexes this table by Op for its message. Change both together.
constexpr std::string_view kOps[] = {"==", "!=", "<", ">", "<=", ">="};

// Leaves `op` as it was when the word is no operator, so callers set Op::Eq first and get equality
// by default.
bool read_op(std::string_view w, Op& op) {
    for (size_t i = 0; i < std::size(kOps); ++i)
        if (w == kOps[i]) {
            op = static_cast<Op>(i);
            return true;
        }
    return false;
}

// The four operators that need an order. They take no tolerance, and they are refused for text and
// for "absent".
bool ordered(Op op) { return op != Op::Eq && op != Op::Ne; }

// `diff` is the value found minus the value wanted. The tolerance widens == and narrows !=, with
// the boundary itself counted as equal; the ordered operators compare exactly. A NaN difference
// makes every case false, != included.
bool holds_numbers(Op op, double diff, double tol) {
    switch (op) {
        case Op::Eq: return std::fabs(diff) <= tol;
        case Op::Ne: return std::fabs(diff) > tol;
        case Op::Lt: return diff < 0;
        case Op::Gt: return diff > 0;
        case Op::Le: return diff <= 0;
        case Op::Ge: return diff >= 0;
    }
    return false;
}

double default_tolerance(double want) { return 1e-3 * std::max(1.0, std::fabs(want)); }

std::string show(double v) { return fmt::format("{:g}", v); }

std::string show(const ScenarioValue& v) {
    switch (v.kind) {
        case ScenarioValue::Kind::Number: return show(v.number);
        case ScenarioValue::Kind::Text: return "\"" + v.text + "\"";
        case ScenarioValue::Kind::Absent: return "it absent";
        case ScenarioValue::Kind::Vector:
            if (v.dims == 2) return fmt::format("({:g}, {:g})", v.vec.x, v.vec.y);
            return fmt::format("({:g}, {:g}, {:g})", v.vec.x, v.vec.y, v.vec.z);
    }
    return {};
}

// `[OP] V [TOL]` against a number; angles compare modulo 360 (ordered: as -180..180).
bool compare_number(ScenarioRunner& r, const ScenarioLine& l, double got, bool angle, Words t, bool& holds) {
    Op op = Op::Eq;
    // An operator is read only when another word follows it. A lone "<" is thus taken as the
    // value, fails to parse as a number and gets the usage message.
    if (t.size() >= 2 && read_op(t[0], op)) t = t.subspan(1);
    double want = 0, tol = 0;
    if (t.empty() || t.size() > 2 || !scenario_number(t[0], want))
        return r.fail(l, "the comparison needs [OP] NUMBER [TOLERANCE]");
    bool has_tol = t.size() == 2;
    // Checked after the operator is known, because a tolerance has no meaning with an ordered one.
    if (has_tol && (!scenario_number(t[1], tol) || tol < 0 || ordered(op)))
        return r.fail(l, "a tolerance is a number of 0 or more, after == or != only");
    if (!has_tol) tol = angle ? 0.01 : default_tolerance(want);
    // Equality takes the shortest way round: 359.995 against 0 differs by -0.005 and passes the
    // default of 0.01 degrees. An ordered comparison first brings the found angle into -180..180,
    // so 350 counts as -10 and "< 0" holds. The wanted angle is not brought into that range, so
    // limits have to be written within it.
    double diff = angle ? (ordered(op) ? std::remainder(got, 360.0) - want : std::remainder(got - want, 360.0))
                        : got - want;
    // The return value tells whether the words made sense, and `holds` whether the comparison came
    // out true. A comparison that is false still returns true.
    holds = holds_numbers(op, diff, tol);
    return true;
}

bool axis_index(std::string_view w, int dims, int& i) {
    // A one-letter word from x to z names an axis, but z is refused for a vector of two
    // dimensions. The caller then reads the words as the whole-vector form, where "z" is no number
    // and the usage message follows.
    if (w.size() != 1 || w[0] < 'x' || w[0] > 'z') return false;
    i = w[0] - 'x';
    return i < dims;
}

float component(const eng::Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

bool compare_vector(ScenarioRunner& r, const ScenarioLine& l, const ScenarioValue& v, Words t, CheckOutcome& out) {
    int axis = 0;
    // An axis letter selects the single-number form, with its operators and default tolerance.
    // Anything else has to be the full list of components.
    if (!t.empty() && axis_index(t[0], v.dims, axis)) {
        double got = component(v.vec, axis);
        if (!compare_number(r, l, got, v.angles, t.subspan(1), out.holds)) return false;
        // Set here because compare_value fills in `found` only when it is empty. The message then
        // shows the one component compared, not the whole vector.
        if (out.detail) out.found = show(got);
        return true;
    }
    size_t n = static_cast<size_t>(v.dims);
    double want[3] = {0, 0, 0}, tol = v.angles ? 0.1 : 0.001;
    // One word more than the dimensions is the tolerance. With two dimensions "1 2 0.5" is the
    // point (1, 2) within 0.5; with three the same words are the point (1, 2, 0.5) with the
    // default tolerance.
    bool ok = t.size() == n || t.size() == n + 1;
    for (size_t i = 0; ok && i < n; ++i) ok = scenario_number(t[i], want[i]);
    if (ok && t.size() == n + 1) ok = scenario_number(t[n], tol) && tol >= 0;
    if (!ok)
        return r.fail(l, v.dims == 2 ? "the comparison needs X Y [TOLERANCE], or AXIS [OP] V [TOLERANCE]"
                                     : "the comparison needs X Y Z [TOLERANCE], or AXIS [OP] V [TOLERANCE]");
    eng::Vec3 w{static_cast<float>(want[0]), static_cast<float>(want[1]), static_cast<float>(want[2])};
    // A rotation is compared by the angle between the two orientations, so different Euler triples
    // for the same orientation match. Other vectors are compared by distance, not component by
    // component: being 0.0008 off on both x and y is about 0.00113 away and fails the default of
    // 0.001.
    double off = v.angles ? eng::angle_between(v.rotation, eng::Quat::euler(w)) : eng::distance(v.vec, w);
    out.holds = off <= tol;
    if (out.detail) out.found = fmt::format("{}, {:g} {}", show(v), off, v.angles ? "degrees off" : "away");
    return true;
}

// A value read as text by a codec: a number, a vector "(x, y[, z])", or text.
ScenarioValue value_of_text(std::string s) {
    ScenarioValue v;
    // A number is tried first, so a field holding "12" compares as a number even if it was
    // declared as text. compare_value relies on the kind chosen here to pick the way it compares.
    if (scenario_number(s, v.number)) {
        v.kind = ScenarioValue::Kind::Number;
        return v;
    }
    if (s.size() > 2 && s.front() == '(' && s.back() == ')') {
        double c[3];
        int n = 0;
        std::string_view rest(s);
        rest = rest.substr(1, rest.size() - 2);
        bool ok = true;
        // Takes one component per turn, up to the next comma or the end. "(1, 2, 3)" gives three
        // parts and stops when no comma is left.
        while (ok && n < 3) {
            size_t comma = rest.find(',');
            std::string_view part = rest.substr(0, comma);
            while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
            ok = scenario_number(part, c[n]);
            ++n;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
            // A comma after the third component means a fourth one follows, so the value is no
            // vector and stays text.
            if (n == 3) ok = false;
        }
        // One component in parentheses, such as "(5)", falls through to text. `c[2]` is read only
        // when `n` is 3, as it is not set otherwise.
        if (ok && n >= 2) {
            v.kind = ScenarioValue::Kind::Vector;
            v.dims = n;
            v.vec = {static_cast<float>(c[0]), static_cast<float>(c[1]), n == 3 ? static_cast<float>(c[2]) : 0.0f};
            return v;
        }
    }
    v.kind = ScenarioValue::Kind::Text;
    v.text = std::move(s);
    return v;
}

}  // namespace

bool compare_value(ScenarioRunner& r, const ScenarioLine& l, Words check, const ScenarioValue& v, Words tail,
                   CheckOutcome& out) {
    using K = ScenarioValue::Kind;
    // A vector has its own word forms, so its words go to compare_vector whole. The operator is
    // read below only for the other kinds. False is returned when the line has failed; a
    // comparison that is merely untrue returns true with `holds` false.
    if (v.kind == K::Vector) {
        if (!compare_vector(r, l, v, tail, out)) return false;
    } else {
        Op op = Op::Eq;
        Words t = tail;
        if (t.size() >= 2 && read_op(t[0], op)) t = t.subspan(1);
        double want = 0, got = 0;
        bool absent_wanted = t.size() == 1 && t[0] == "absent";
        // A value that is absent equals nothing but the word absent. With no value there, "== 5"
        // is false, "!= 5" is true and "< 5" is false, while "== absent" is true.
        if (absent_wanted || v.kind == K::Absent) {
            bool unused = false;
            // Compares a dummy 0 just to have the comparison words checked, and drops the result.
            // Without it a misspelt number would pass unnoticed for as long as the value is
            // absent.
            if (!absent_wanted && !compare_number(r, l, 0, false, tail, unused)) return false;  // the words still count
            if (ordered(op) && absent_wanted) return r.fail(l, "\"absent\" compares with == or != only");
            bool same = absent_wanted && v.kind == K::Absent;
            out.holds = op == Op::Eq ? same : op == Op::Ne ? !same : false;  // nothing orders with absent
        } else if (v.kind == K::Number || (scenario_number(v.text, got) && t.size() >= 1 && scenario_number(t[0], want))) {
            // Gets the whole tail, operator included, because compare_number reads the operator
            // itself. Text comes here when both sides parse as numbers, so a label "5.0" equals 5.
            if (!compare_number(r, l, v.kind == K::Number ? v.number : got, false, tail, out.holds)) return false;
        } else {
            // An order on text fails the line instead of counting as false, so a mistake in the
            // scenario shows up as one.
            if (ordered(op)) return r.fail(l, fmt::format("{} compares numbers only, found {}", kOps[int(op)], show(v)));
            if (t.size() != 1) return r.fail(l, "the comparison needs [== or !=] VALUE");
            // Only == and != get this far, so one expression serves both. The text must match
            // exactly, case and spaces included.
            out.holds = (v.text == t[0]) == (op == Op::Eq);
        }
    }
    if (out.detail) {
        // The messages are built only on request, since a check may run many times before its
        // outcome is reported. `check` must be a part of `l.words`, as describe_words needs.
        out.expected = describe_words(l, check);
        if (out.found.empty()) out.found = show(v);
    }
    return true;
}

namespace {

// ---------------------------------------------------------------- rows

using R = ScenarioRunner;
using V = ScenarioValue;

eng::HeadlessApp* requests(R& r, const ScenarioLine& l) {
    // The rows about requests read what HeadlessApp has recorded. With another kind of application
    // there is no record, so the line fails instead of reporting a default.
    auto* a = dynamic_cast<eng::HeadlessApp*>(r.engine().app.get());
    if (!a) r.fail(l, "expected the game's requests to be recorded, found a live application");
    return a;
}

template <class T>
T* need(R& r, const ScenarioLine& l, std::string_view path, const char* what) {
    // Null means the line has already failed, either in the path lookup or with the message here.
    // Callers return false without adding a message of their own.
    eng::Object* o = r.object(l, path);
    if (!o) return nullptr;
    T* t = o->get_component<T>();
    if (!t) r.fail(l, fmt::format("expected {} on {}, found none", what, path));
    return t;
}

V number(double d) {
    V v;
    v.kind = V::Kind::Number;
    v.number = d;
    return v;
}

V text(std::string s) {
    V v;
    v.kind = V::Kind::Text;
    v.text = std::move(s);
    return v;
}

// Flags travel as the words true and false. They therefore compare by == and != with those exact
// words, and an ordered operator fails the line.
V flag(bool b) { return text(b ? "true" : "false"); }

bool active_test(R& r, const ScenarioLine& l, Words a, CheckOutcome& out, bool want) {
    eng::Object* o = r.object(l, a[0]);
    if (!o) return false;
    out.holds = o->active_in_hierarchy() == want;
    // Describes the opposite of what was wanted, so it is right only for a check that did not
    // hold. The other predicates fill in `found` under the same condition.
    if (out.detail) out.found = want ? "it inactive" : "it active";
    return true;
}

bool log_test(R& r, Words a, CheckOutcome& out, bool want) {
    out.holds = r.engine().log.has(a[0]) == want;
    if (out.detail) out.found = want ? "none" : "one";
    return true;
}

// One of the application's recorded requests: a flag, a number, or how many of a list.
template <auto Member>
bool request(R& r, const ScenarioLine& l, Words, V& v) {
    auto* app = requests(r, l);
    if (!app) return false;
    const auto& m = app->*Member;
    using M = std::remove_cvref_t<decltype(m)>;
    // bool has to be tested before the arithmetic case, which it would also satisfy; a flag would
    // then read as 0 or 1 and not match "true". A member that is neither is taken as a container
    // and gives its size.
    if constexpr (std::is_same_v<M, bool>) v = flag(m);
    else if constexpr (std::is_arithmetic_v<M>) v = number(m);
    else v = number(static_cast<double>(m.size()));
    return true;
}

eng::Material* first_material(eng::Object& o) {
    // A mesh renderer decides even when its material is null; the line renderer is consulted only
    // when there is no mesh renderer.
    if (auto* m = o.get_component<eng::MeshRenderer>()) return m->material;
    if (auto* ln = o.get_component<eng::LineRenderer>()) return ln->material;
    return nullptr;
}

// A row gives its name, the number of argument words, its usage and a function. Predicates set
// `out.holds` themselves. Value rows pass nullptr there and give a reader that fills a
// ScenarioValue, which is then compared with the words after the arguments. The functions index
// `a` without looking at its size, so the number must cover the highest index used.
const ScenarioCheck kChecks[] = {
    // ---- predicates ----
    {"active", 1, "active PATH",
     [](R& r, const ScenarioLine& l, Words a, CheckOutcome& out) { return active_test(r, l, a, out, true); }},
    {"inactive", 1, "inactive PATH",
     [](R& r, const ScenarioLine& l, Words a, CheckOutcome& out) { return active_test(r, l, a, out, false); }},
    {"log", 1, "log \"TEXT\"", [](R& r, const ScenarioLine&, Words a, CheckOutcome& out) { return log_test(r, a, out, true); }},
    {"no-log", 1, "no-log \"TEXT\"",
     [](R& r, const ScenarioLine&, Words a, CheckOutcome& out) { return log_test(r, a, out, false); }},
    {"error", 1, "error \"PART\"",
     [](R& r, const ScenarioLine&, Words a, CheckOutcome& out) {
         out.holds = false;
         for (auto& ln : r.engine().log.lines())
             if (ln.level == eng::LogLevel::Error && ln.text.find(a[0]) != std::string::npos) out.holds = true;
         if (out.detail) out.found = "none";
         return true;
     }},
    {"no-errors", 0, "no-errors",
     [](R& r, const ScenarioLine&, Words, CheckOutcome& out) {
         out.holds = true;
         for (auto& ln : r.engine().log.lines())
             if (ln.level == eng::LogLevel::Error) {
                 // Stops at the first error in the log's order, since later ones often follow from
                 // it and would hide the cause in the message.
                 out.holds = false;
                 if (out.detail) out.found = "\"" + ln.text + "\"";
                 break;
             }
         return true;
     }},
    {"moved", 2, "moved PATH D",
     [](R& r, const ScenarioLine& l, Words a, CheckOutcome& out) {
         double d = 0;
         if (!scenario_number(a[1], d)) return r.fail(l, "moved needs PATH and a distance");
         eng::Object* o = r.object(l, a[0]);
         if (!o) return false;
         // The mark is looked up by the path as written, so the line has to use the same words as
         // the earlier mark.
         const eng::Vec3* from = r.marked_position(a[0]);
         if (!from) return r.fail(l, fmt::format("expected a mark of {} before, found none", a[0]));
         // Straight-line distance from the mark, not the length of the way travelled. From (0, 0,
         // 0) to (3, 0, 4) is 5, so "moved PATH 5" holds, and an object that went away and came
         // back has moved 0.
         float got = eng::distance(*from, o->position());
         out.holds = got >= d;
         if (out.detail) {
             out.expected = fmt::format("{} to move at least {} m", a[0], a[1]);
             out.found = fmt::format("{:.3f} m", got);
         }
         return true;
     }},
    {"destroyed", 1, "destroyed PATH",
     [](R& r, const ScenarioLine& l, Words a, CheckOutcome& out) {
         // The object seen there before counts, not what the path finds now: "//point" finds the
         // next object of that name once the first is gone.
         bool gone = false;
         // `gone` is filled in only for a path seen before. On first sight the object has to
         // exist: it is remembered, and the check reports it alive, so a later check can find it
         // gone.
         if (!r.remembered(a[0], gone)) {
             eng::Object* o = r.resolve(a[0]);
             if (!o)
                 return r.fail(l, fmt::format("expected an object seen at {} before (by mark or an earlier check), "
                                              "found none",
                                              a[0]));
             r.remember(a[0], *o);  // so that a later check can tell it went
         }
         out.holds = gone;
         if (out.detail) out.found = "it alive";
         return true;
     }},
    {"opened", 1, "opened \"ADDRESS\"",
     [](R& r, const ScenarioLine& l, Words a, CheckOutcome& out) {
         auto* app = requests(r, l);
         if (!app) return false;
         // The address must match a recorded one in full. The message lists all those recorded,
         // which shows a near miss at once.
         out.holds = std::find(app->opened.begin(), app->opened.end(), a[0]) != app->opened.end();
         if (out.detail) out.found = app->opened.empty() ? "none" : fmt::format("only \"{}\"", fmt::join(app->opened, "\", \""));
         return true;
     }},
    {"tappable", 1, "tappable PATH",
     [](R& r, const ScenarioLine& l, Words a, CheckOutcome& out) {
         eng::Object* o = r.object(l, a[0]);
         if (!o) return false;
         TapAim aim = aim_tap(r.engine(), *o);
         // Being drawn is not enough: the hit test has to give this very object as the handler. A
         // button under another handler is not tappable, and neither is an object that handles no
         // taps.
         out.holds = aim.drawn && aim.taker == o;
         if (out.detail) {
             out.expected = fmt::format("a tap at the centre of {} to reach it", a[0]);
             out.found = aim.drawn ? "it " + tap_blocker(aim) : "it not drawn on an active canvas";
         }
         return true;
     }},

    // ---- values ----
    {"text", 1, "text PATH [OP] \"TEXT\"", nullptr,
     [](R& r, const ScenarioLine& l, Words a, V& v) {
         auto* t = need<eng::Text>(r, l, a[0], "a text label");
         if (t) v = text(t->text);
         return t != nullptr;
     }},
    {"pref", 1, "pref KEY [OP] V|absent", nullptr,
     [](R& r, const ScenarioLine&, Words a, V& v) {
         // A missing key leaves `v` untouched and still succeeds, so the line can compare it with
         // "absent".
         if (r.engine().prefs->has(a[0])) v = number(r.engine().prefs->get(a[0]));
         return true;
     }},
    {"log-count", 1, "log-count \"TEXT\" [OP] N", nullptr,
     [](R& r, const ScenarioLine&, Words a, V& v) {
         v = number(r.engine().log.count(a[0]));
         return true;
     }},
    {"field", 2, "field PATH Class.field [OP] V [TOL] (vectors: X Y Z [TOL] or AXIS [OP] V [TOL])", nullptr,
     [](R& r, const ScenarioLine& l, Words a, V& v) {
         std::string_view name;
         eng::Component* c = member_of(r, l, a[0], a[1], name);
         if (!c) return false;
         const eng::FieldInfo* f = c->info().field(name);
         if (!f) return r.fail(l, fmt::format("expected a field {}, found none", a[1]));
         // The field comes through its codec as text, and value_of_text decides from the look of
         // that text whether it is a number, a vector or words. The declared type plays no part
         // here.
         v = value_of_text(f->get(*c));
         return true;
     }},
    {"static", 1, "static Class.field [OP] V", nullptr,
     [](R& r, const ScenarioLine& l, Words a, V& v) {
         const eng::StaticInfo* s = static_of(r, l, a[0]);
         if (s) v = value_of_text(s->get());
         return s != nullptr;
     }},
    {"timescale", 0, "timescale [OP] V", nullptr,
     [](R& r, const ScenarioLine&, Words, V& v) {
         v = number(r.engine().time.scale);
         return true;
     }},
    {"scene", 0, "scene [OP] NAME", nullptr,
     [](R& r, const ScenarioLine&, Words, V& v) {
         v = text(r.engine().scene().name);
         return true;
     }},
    {"scene-index", 0, "scene-index [OP] N", nullptr,
     [](R& r, const ScenarioLine&, Words, V& v) {
         v = number(r.engine().scene().index);
         return true;
     }},
    {"position", 1, "position PATH X Y Z [TOL] | position PATH AXIS [OP] V [TOL]", nullptr,
     [](R& r, const ScenarioLine& l, Words a, V& v) {
         eng::Object* o = r.object(l, a[0]);
         if (!o) return false;
         v.kind = V::Kind::Vector;
         v.vec = o->position();
         return true;
     }},
    {"rotation", 1, "rotation PATH X Y Z [TOL] | rotation PATH AXIS [OP] V [TOL] (Euler degrees)", nullptr,
     [](R& r, const ScenarioLine& l, Words a, V& v) {
         eng::Object* o = r.object(l, a[0]);
         if (!o) return false;
         v.kind = V::Kind::Vector;
         // Makes an axis compare modulo 360 and the full form compare orientations. Both
         // `rotation` and `vec` have to be filled: the full form measures with the first, while
         // the axis form and the message read the Euler degrees of the second.
         v.angles = true;
         v.rotation = o->rotation();
         v.vec = v.rotation.to_euler();
         return true;
     }},
    {"param", 2, "param PATH NAME [OP] V", nullptr,
     [](R& r, const ScenarioLine& l, Words a, V& v) {
         auto* an = need<eng::Animator>(r, l, a[0], "an animator");
         if (!an) return false;
         if (!an->has_parameter(a[1]))
             return r.fail(l, fmt::format("expected a parameter \"{}\" on the animator of {}, found none", a[1], a[0]));
         const eng::AnimParameter* p = an->controller.parameter(a[1]);
         // The controller may have no entry for a name the animator accepts, hence the null test;
         // such a parameter is read as a float. Triggers read as true or false, like flags.
         bool is_flag = p ? (p->type == eng::AnimParamType::Bool || p->type == eng::AnimParamType::Trigger)
                          : false;
         v = is_flag ? flag(an->get_bool(a[1])) : number(an->get_float(a[1]));
         return true;
     }},
    {"speed", 1, "speed PATH [OP] V", nullptr,
     [](R& r, const ScenarioLine& l, Words a, V& v) {
         auto* an = need<eng::Animator>(r, l, a[0], "an animator");
         if (an) v = number(an->speed);
         return an != nullptr;
     }},
    {"state", 1, "state PATH [OP] NAME", nullptr,
     [](R& r, const ScenarioLine& l, Words a, V& v) {
         auto* an = need<eng::Animator>(r, l, a[0], "an animator");
         if (an) v = text(std::string(an->current_state()));
         return an != nullptr;
     }},
    {"enabled", 2, "enabled PATH Class [OP] true|false", nullptr,
     [](R& r, const ScenarioLine& l, Words a, V& v) {
         eng::Object* o = r.object(l, a[0]);
         eng::Component* c = o ? r.component(l, *o, a[1]) : nullptr;
         if (c) v = flag(c->enabled());
         return c != nullptr;
     }},
    {"interactable", 1, "interactable PATH [OP] true|false", nullptr,
     [](R& r, const ScenarioLine& l, Words a, V& v) {
         auto* b = need<eng::Button>(r, l, a[0], "a button");
         if (b) v = flag(b->interactable);
         return b != nullptr;
     }},
    {"fill", 1, "fill PATH [OP] V", nullptr,
     [](R& r, const ScenarioLine& l, Words a, V& v) {
         auto* im = need<eng::Image>(r, l, a[0], "an image");
         if (im) v = number(im->fill_amount());
         return im != nullptr;
     }},
    {"volume", 0, "volume [OP] V", nullptr,
     [](R& r, const ScenarioLine&, Words, V& v) {
         v = number(r.engine().listener_volume);
         return true;
     }},
    {"plays", 1, "plays PATH [OP] N", nullptr,
     [](R& r, const ScenarioLine& l, Words a, V& v) {
         auto* s = need<eng::AudioSource>(r, l, a[0], "an audio source");
         if (s) v = number(s->play_count());
         return s != nullptr;
     }},
    {"playing", 1, "playing PATH [OP] true|false", nullptr,
     [](R& r, const ScenarioLine& l, Words a, V& v) {
         auto* s = need<eng::AudioSource>(r, l, a[0], "an audio source");
         if (s) v = flag(s->is_playing());
         return s != nullptr;
     }},
    {"material", 1, "material PATH [OP] NAME", nullptr,
     [](R& r, const ScenarioLine& l, Words a, V& v) {
         eng::Object* o = r.object(l, a[0]);
         if (!o) return false;
         // Tells an object without a renderer, which fails the line, from a renderer without a
         // material, which reads as the text "null".
         if (!o->get_component<eng::MeshRenderer>() && !o->get_component<eng::LineRenderer>())
             return r.fail(l, fmt::format("expected a renderer on {}, found none", a[0]));
         eng::Material* m = first_material(*o);
         v = text(m ? m->name : "null");
         return true;
     }},
    {"tiling", 1, "tiling PATH X Y [TOL] | tiling PATH AXIS [OP] V [TOL]", nullptr,
     [](R& r, const ScenarioLine& l, Words a, V& v) {
         eng::Object* o = r.object(l, a[0]);
         if (!o) return false;
         eng::Material* m = first_material(*o);
         // Unlike the material row, a missing material fails here, as there is no tiling to
         // compare.
         if (!m) return r.fail(l, fmt::format("expected a material on a renderer of {}, found none", a[0]));
         v.kind = V::Kind::Vector;
         // Two dimensions make the words X Y and refuse the axis z. The third component stays 0 on
         // both sides, so it adds nothing to the distance.
         v.dims = 2;
         v.vec = {m->tiling.x, m->tiling.y, 0};
         return true;
     }},
    {"quit", 0, "quit [OP] true|false", nullptr, request<&eng::HeadlessApp::quit_requested>},
    {"cursor-lock", 0, "cursor-lock [OP] true|false", nullptr, request<&eng::HeadlessApp::cursor_locked>},
    {"screen-sleep", 0, "screen-sleep [OP] true|false", nullptr, request<&eng::HeadlessApp::screen_sleep>},
    {"frame-rate", 0, "frame-rate [OP] N", nullptr, request<&eng::HeadlessApp::target_frame_rate>},
    {"opened-count", 0, "opened-count [OP] N", nullptr, request<&eng::HeadlessApp::opened>},
};

}  // namespace

void register_builtin_checks() {
    // Hands over the rows in table order. A new check needs just a row in kChecks.
    for (const ScenarioCheck& c : kChecks) add_scenario_check(c);
}

}  // namespace app
