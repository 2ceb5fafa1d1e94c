#include "app/scenario.hpp"

#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <sstream>

#include "engine/interface.hpp"
#include "engine/physics.hpp"

namespace app {

namespace {

bool split_words(const std::string& line, std::vector<std::string>& out, std::string& error) {
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        if (c == '"') {
            std::string w;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    char n = line[i + 1];
                    w += n == 'n' ? '\n' : n;
                    i += 2;
                    continue;
                }
                if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                w += line[i++];
            }
            if (!closed) {
                error = "unclosed quote";
                return false;
            }
            out.push_back(std::move(w));
            continue;
        }
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        out.push_back(line.substr(i, j - i));
        i = j;
    }
    return true;
}

bool parse_number(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v);
}

// A whole number within the range of a 32-bit int (counts, keys' values, arguments).
bool parse_int(const std::string& s, int& v) {
    double d;
    if (!parse_number(s, d) || d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0) return false;
    v = static_cast<int>(d);
    return true;
}

// Frames to run for `seconds` at `per_frame` seconds each; false past what a run could ever do.
bool frame_count(double seconds, double per_frame, long& n) {
    double f = seconds / per_frame;
    if (!(f >= 0) || f > 1e9) return false;
    n = std::lround(f);
    return true;
}

// Numbers compare with a small tolerance, everything else exactly.
bool values_match(const std::string& want, const std::string& got) {
    double a, b;
    if (parse_number(want, a) && parse_number(got, b)) return std::fabs(a - b) <= 1e-3 * std::max(1.0, std::fabs(a));
    return want == got;
}

const std::vector<std::string> kVerbs = {"scene", "frames", "wait", "timescale", "tap", "call", "trigger", "key",
                                         "axis", "button", "pref", "expect", "mark", "until", "log"};

}  // namespace

bool parse_scenario_text(const std::string& name, const std::string& text, Scenario& out, std::string& error) {
    out.file = name;
    out.lines.clear();
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        ScenarioLine l;
        l.number = n;
        l.text = line;
        std::string why;
        if (!split_words(line, l.words, why)) {
            error = fmt::format("{}:{}: {}", name, n, why);
            return false;
        }
        if (l.words.empty()) continue;
        if (std::find(kVerbs.begin(), kVerbs.end(), l.words[0]) == kVerbs.end()) {
            error = fmt::format("{}:{}: unknown verb \"{}\"", name, n, l.words[0]);
            return false;
        }
        out.lines.push_back(std::move(l));
    }
    return true;
}

bool parse_scenario_file(const std::string& path, Scenario& out, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = fmt::format("{}: cannot open the scenario file", path);
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    return parse_scenario_text(path, ss.str(), out, error);
}

bool ScenarioRunner::run(const Scenario& s) {
    current_ = &s;
    failure_.clear();
    for (auto& l : s.lines) {
        try {
            if (!step(l)) return false;
        } catch (const std::exception& ex) {
            return fail(l, fmt::format("expected the line to run, found an error: {}", ex.what()));
        } catch (...) {
            return fail(l, "expected the line to run, found an unknown error");
        }
    }
    return true;
}

bool ScenarioRunner::fail(const ScenarioLine& l, const std::string& what) {
    failure_ = fmt::format("{}:{}: {}", current_ ? current_->file : "?", l.number, what);
    return false;
}

void ScenarioRunner::frames(long n) {
    for (long i = 0; i < n; ++i) e_.frame(dt_);
}

bool ScenarioRunner::need(const ScenarioLine& l, size_t n) {
    if (l.words.size() >= n) return true;
    return fail(l, fmt::format("\"{}\" needs {} words, found {}", l.words[0], n, l.words.size()));
}

eng::Object* ScenarioRunner::resolve(const std::string& path) const {
    if (path.rfind("//", 0) == 0) return e_.find_any(path.substr(2));
    if (!path.empty() && path[0] == '/') return e_.find_path(path);
    if (!path.empty() && path[0] == '@') {
        std::string cls = path.substr(1);
        eng::Object* found = nullptr;
        e_.for_each_object([&](eng::Object& o) {
            for (auto& c : o.components())
                for (const eng::ClassInfo* ci = &c->info(); ci; ci = ci->base)
                    if (ci->name == cls && !c->destroyed()) {
                        found = &o;
                        return false;
                    }
            return true;
        });
        return found;
    }
    return nullptr;
}

eng::Object* ScenarioRunner::object(const ScenarioLine& l, const std::string& path) {
    eng::Object* o = resolve(path);
    if (!o) fail(l, fmt::format("expected an object at {}, found none", path));
    return o;
}

eng::Component* ScenarioRunner::component(const ScenarioLine& l, eng::Object& o, const std::string& cls) {
    for (auto& c : o.components())
        for (const eng::ClassInfo* ci = &c->info(); ci; ci = ci->base)
            if (ci->name == cls && !c->destroyed()) return c.get();
    fail(l, fmt::format("expected a {} on {}, found none", cls, o.path()));
    return nullptr;
}

// `active PATH`, `inactive PATH`, `log "TEXT"`, `text PATH "TEXT"`: the conditions `until` waits for.
bool ScenarioRunner::condition(const ScenarioLine& l, const std::vector<std::string>& w, size_t at, bool& holds) {
    const std::string& what = w[at];
    if ((what == "active" || what == "inactive") && w.size() > at + 1) {
        eng::Object* o = object(l, w[at + 1]);
        if (!o) return false;
        holds = o->active_in_hierarchy() == (what == "active");
        return true;
    }
    if (what == "log" && w.size() > at + 1) {
        holds = e_.log.has(w[at + 1]);
        return true;
    }
    if (what == "text" && w.size() > at + 2) {
        eng::Object* o = object(l, w[at + 1]);
        if (!o) return false;
        auto* t = o->get_component<eng::Text>();
        holds = t && t->text == w[at + 2];
        return true;
    }
    return fail(l, fmt::format("unknown condition \"{}\"", what));
}

bool ScenarioRunner::step(const ScenarioLine& l) {
    const auto& w = l.words;
    const std::string& verb = w[0];
    double num = 0;

    if (verb == "scene") {
        if (!need(l, 2)) return false;
        int index = 0;
        const eng::SceneEntry* en = parse_int(w[1], index) ? e_.find_scene(index) : e_.find_scene(w[1]);
        if (!en) return fail(l, fmt::format("expected a scene \"{}\" in the scene list, found none", w[1]));
        if (!e_.open_scene_now(*en)) return fail(l, fmt::format("scene \"{}\" could not be loaded (see the error log)", w[1]));
        return true;
    }
    if (verb == "frames") {
        int n = 0;
        if (!need(l, 2) || !parse_int(w[1], n) || n < 0) return fail(l, "frames needs a count");
        frames(n);
        return true;
    }
    if (verb == "wait") {
        bool real = w.size() > 2 && w[2] == "real";
        if (w.size() > 2 && !real) return fail(l, "wait needs seconds, then nothing or \"real\"");
        if (!real && e_.time.scale <= 0)
            return fail(l, "a game-time wait never ends under time scale 0; use \"wait S real\"");
        // Game seconds run at the current scale.
        double per_frame = real ? dt_ : static_cast<double>(dt_) * e_.time.scale;
        long n = 0;
        if (!need(l, 2) || !parse_number(w[1], num) || !frame_count(num, per_frame, n))
            return fail(l, "wait needs seconds");
        frames(n);
        return true;
    }
    if (verb == "until") {
        // until CONDITION... MAX_SECONDS (real time)
        long limit = 0;
        if (!need(l, 3) || !parse_number(w.back(), num) || !frame_count(num, dt_, limit))
            return fail(l, "until needs a condition and a limit in seconds");
        std::vector<std::string> cond(w.begin(), w.end() - 1);
        for (long i = 0;; ++i) {
            bool holds = false;
            if (!condition(l, cond, 1, holds)) return false;
            if (holds) return true;
            if (i >= limit) return fail(l, fmt::format("expected {} within {} s, found it did not happen", cond[1], w.back()));
            e_.frame(dt_);
        }
    }
    if (verb == "timescale") {
        if (!need(l, 2) || !parse_number(w[1], num) || num < 0 || num > 3.4e38)
            return fail(l, "timescale needs a value of 0 or more");
        e_.time.scale = static_cast<float>(num);
        return true;
    }
    if (verb == "tap") {
        if (!need(l, 2)) return false;
        eng::Object* o = object(l, w[1]);
        if (!o) return false;
        if (!o->active_in_hierarchy()) return fail(l, fmt::format("expected {} to be shown for a tap, found it hidden", w[1]));
        if (auto* b = o->get_component<eng::Button>()) {
            if (!b->interactable || !b->enabled()) return fail(l, fmt::format("expected {} to be pressable, found it is not", w[1]));
            b->click();
            return true;
        }
        if (auto* p = o->get_component<eng::PointerEvents>()) {
            if (!p->enabled()) return fail(l, fmt::format("expected {} to be pressable, found it is not", w[1]));
            p->pointer_down();
            p->pointer_up();
            return true;
        }
        return fail(l, fmt::format("expected a button on {}, found none", w[1]));
    }
    if (verb == "call") {
        if (!need(l, 3)) return false;
        eng::Object* o = object(l, w[1]);
        if (!o) return false;
        size_t dot = w[2].find('.');
        if (dot == std::string::npos) return fail(l, "call needs Class.operation");
        eng::Component* c = component(l, *o, w[2].substr(0, dot));
        if (!c) return false;
        const eng::OpInfo* op = c->info().op(w[2].substr(dot + 1));
        if (!op) return fail(l, fmt::format("expected an operation {}, found none", w[2]));
        eng::Arg arg;
        std::string a = w.size() > 3 ? w[3] : "";
        switch (op->arg) {
            case eng::ArgKind::None: break;
            case eng::ArgKind::Int: {
                int n = 0;
                if (!parse_int(a, n)) return fail(l, "the operation needs an integer argument");
                arg = n;
                break;
            }
            case eng::ArgKind::Float:
                if (!parse_number(a, num) || std::fabs(num) > 3.4e38)
                    return fail(l, "the operation needs a number argument");
                arg = static_cast<float>(num);
                break;
            case eng::ArgKind::String: arg = a; break;
            case eng::ArgKind::Bool:
                if (a != "true" && a != "false") return fail(l, "the operation needs true or false");
                arg = a == "true";
                break;
            case eng::ArgKind::Object: {
                eng::Object* t = a.empty() ? nullptr : object(l, a);
                if (!a.empty() && !t) return false;
                arg = eng::Ref<eng::Object>(t);
                break;
            }
        }
        e_.guarded(*c, "scenario call", [&] { op->call(*c, arg); });
        return true;
    }
    if (verb == "trigger") {
        if (!need(l, 3)) return false;
        eng::Object* vol = object(l, w[1]);
        eng::Object* other = vol ? object(l, w[2]) : nullptr;
        if (!other) return false;
        auto* vc = vol->get_component<eng::Collider>();
        auto* oc = other->get_component<eng::Collider>();
        if (!vc) return fail(l, fmt::format("expected a collider on {}, found none", w[1]));
        if (!oc) return fail(l, fmt::format("expected a collider on {}, found none", w[2]));
        e_.deliver_trigger(*vc, *oc);
        return true;
    }
    if (verb == "key") {
        if (!need(l, 2)) return false;
        e_.input.tap_key(w[1]);
        return true;
    }
    if (verb == "axis") {
        if (!need(l, 3) || !parse_number(w[2], num)) return fail(l, "axis needs a name and a value");
        e_.input.set_axis(w[1], static_cast<float>(num));
        return true;
    }
    if (verb == "button") {
        if (!need(l, 3) || (w[2] != "down" && w[2] != "up")) return fail(l, "button needs a name and down or up");
        if (w[2] == "down") e_.input.press(w[1]);
        else e_.input.release(w[1]);
        return true;
    }
    if (verb == "pref") {
        if (!need(l, 2)) return false;
        if (w[1] == "clear") {
            e_.prefs->clear();
            return true;
        }
        int v = 0;
        if (w[1] == "set" && w.size() >= 4 && parse_int(w[3], v)) {
            e_.prefs->set(w[2], v);
            return true;
        }
        return fail(l, "pref needs \"set KEY VALUE\" or \"clear\"");
    }
    if (verb == "log") return true;  // a note in the scenario's own output
    if (verb == "mark") {
        if (!need(l, 2)) return false;
        eng::Object* o = object(l, w[1]);
        if (!o) return false;
        marks_.emplace_back(w[1], o->position());
        return true;
    }
    if (verb != "expect") return fail(l, "unknown verb");
    if (!need(l, 2)) return false;

    const std::string& what = w[1];
    if (what == "active" || what == "inactive") {
        if (!need(l, 3)) return false;
        eng::Object* o = object(l, w[2]);
        if (!o) return false;
        bool want = what == "active";
        if (o->active_in_hierarchy() != want)
            return fail(l, fmt::format("expected {} {}, found it {}", w[2], what, want ? "inactive" : "active"));
        return true;
    }
    if (what == "text") {
        if (!need(l, 4)) return false;
        eng::Object* o = object(l, w[2]);
        if (!o) return false;
        auto* t = o->get_component<eng::Text>();
        if (!t) return fail(l, fmt::format("expected a text label on {}, found none", w[2]));
        if (t->text != w[3]) return fail(l, fmt::format("expected text \"{}\", found \"{}\"", w[3], t->text));
        return true;
    }
    if (what == "pref") {
        if (!need(l, 4)) return false;
        if (w[3] == "absent") {
            if (e_.prefs->has(w[2])) return fail(l, fmt::format("expected \"{}\" absent, found {}", w[2], e_.prefs->get(w[2])));
            return true;
        }
        int want = 0;
        if (!parse_int(w[3], want)) return fail(l, "expect pref needs a value or absent");
        if (!e_.prefs->has(w[2])) return fail(l, fmt::format("expected \"{}\" = {}, found it absent", w[2], w[3]));
        if (e_.prefs->get(w[2]) != want)
            return fail(l, fmt::format("expected \"{}\" = {}, found {}", w[2], w[3], e_.prefs->get(w[2])));
        return true;
    }
    if (what == "log" || what == "no-log") {
        if (!need(l, 3)) return false;
        bool has = e_.log.has(w[2]);
        if (what == "log" && !has) return fail(l, fmt::format("expected a log line \"{}\", found none", w[2]));
        if (what == "no-log" && has) return fail(l, fmt::format("expected no log line \"{}\", found one", w[2]));
        return true;
    }
    if (what == "log-count") {
        int want = 0;
        if (!need(l, 4) || !parse_int(w[3], want) || want < 0)
            return fail(l, "expect log-count needs a text and a count");
        int n = e_.log.count(w[2]);
        if (n != want) return fail(l, fmt::format("expected \"{}\" logged {} times, found {}", w[2], w[3], n));
        return true;
    }
    if (what == "error" || what == "no-errors") {
        if (what == "error") {
            if (!need(l, 3)) return false;
            for (auto& ln : e_.log.lines())
                if (ln.level == eng::LogLevel::Error && ln.text.find(w[2]) != std::string::npos) return true;
            return fail(l, fmt::format("expected an error line with \"{}\", found none", w[2]));
        }
        for (auto& ln : e_.log.lines())
            if (ln.level == eng::LogLevel::Error) return fail(l, fmt::format("expected no errors, found \"{}\"", ln.text));
        return true;
    }
    if (what == "field") {
        if (!need(l, 5)) return false;
        eng::Object* o = object(l, w[2]);
        if (!o) return false;
        size_t dot = w[3].find('.');
        if (dot == std::string::npos) return fail(l, "expect field needs Class.field");
        eng::Component* c = component(l, *o, w[3].substr(0, dot));
        if (!c) return false;
        const eng::FieldInfo* f = c->info().field(w[3].substr(dot + 1));
        if (!f) return fail(l, fmt::format("expected a field {}, found none", w[3]));
        std::string got = f->get(*c);
        if (!values_match(w[4], got)) return fail(l, fmt::format("expected {} = {}, found {}", w[3], w[4], got));
        return true;
    }
    if (what == "static") {
        if (!need(l, 4)) return false;
        size_t dot = w[2].find('.');
        const eng::ClassInfo* ci = dot == std::string::npos ? nullptr : eng::Registry::get().find(w[2].substr(0, dot));
        const eng::StaticInfo* s = ci ? ci->static_field(w[2].substr(dot + 1)) : nullptr;
        if (!s) return fail(l, fmt::format("expected a static {}, found none", w[2]));
        std::string got = s->get();
        if (!values_match(w[3], got)) return fail(l, fmt::format("expected {} = {}, found {}", w[2], w[3], got));
        return true;
    }
    if (what == "timescale") {
        if (!need(l, 3) || !parse_number(w[2], num)) return fail(l, "expect timescale needs a value");
        if (std::fabs(num - e_.time.scale) > 1e-4)
            return fail(l, fmt::format("expected time scale {}, found {:g}", w[2], e_.time.scale));
        return true;
    }
    if (what == "scene") {
        if (!need(l, 3)) return false;
        if (e_.scene().name != w[2]) return fail(l, fmt::format("expected scene \"{}\", found \"{}\"", w[2], e_.scene().name));
        return true;
    }
    if (what == "position") {
        double x, y, z, tol;
        if (!need(l, 7) || !parse_number(w[3], x) || !parse_number(w[4], y) || !parse_number(w[5], z) ||
            !parse_number(w[6], tol))
            return fail(l, "expect position needs PATH X Y Z TOLERANCE");
        eng::Object* o = object(l, w[2]);
        if (!o) return false;
        eng::Vec3 p = o->position();
        eng::Vec3 want{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
        if (eng::distance(p, want) > tol)
            return fail(l, fmt::format("expected {} at ({:g}, {:g}, {:g}) within {:g}, found ({:g}, {:g}, {:g})", w[2], x,
                                       y, z, tol, p.x, p.y, p.z));
        return true;
    }
    if (what == "moved") {
        if (!need(l, 4) || !parse_number(w[3], num)) return fail(l, "expect moved needs PATH and a distance");
        eng::Object* o = object(l, w[2]);
        if (!o) return false;
        const eng::Vec3* from = nullptr;
        for (auto it = marks_.rbegin(); it != marks_.rend(); ++it)
            if (it->first == w[2]) {
                from = &it->second;
                break;
            }
        if (!from) return fail(l, fmt::format("expected a mark of {} before, found none", w[2]));
        float d = eng::distance(*from, o->position());
        if (d < num) return fail(l, fmt::format("expected {} to move at least {} m, found {:.3f} m", w[2], w[3], d));
        return true;
    }
    return fail(l, fmt::format("unknown check \"{}\"", what));
}

}  // namespace app
