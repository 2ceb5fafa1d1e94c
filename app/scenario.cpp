// Reading scenario files, the verb and check tables, and the runner's own machinery. The rows
// themselves are in scenario_verbs.cpp and scenario_checks.cpp.
#include "app/scenario.hpp"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <fmt/format.h>

#include "app/scenario_rows.hpp"
#include "packages/input_devices.hpp"

namespace app {

// ---------------------------------------------------------------- words and numbers

std::string printable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        // Without the cast, bytes from 0x80 up are negative where char is signed, and UTF-8 text
        // would be escaped as control bytes.
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7f) {
            out += ch;
            continue;
        }
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            // Two hex digits at least, so byte 0x1b becomes the four characters \x1b.
            default: out += fmt::format("\\x{:02x}", c);
        }
    }
    return out;
}

bool scenario_number(std::string_view s, double& v) {
    // strtod needs a terminated string, which a view does not promise, so the word is copied. 64
    // characters plus the terminator fill the buffer exactly.
    if (s.empty() || s.size() > 64) return false;
    char buf[65];
    s.copy(buf, s.size());
    buf[s.size()] = '\0';
    char* end = nullptr;
    v = std::strtod(buf, &end);
    // The whole word must be consumed: for "2s" strtod stops after the 2 and the word is refused.
    // "nan", "inf" and the overflowing "1e999" fail the finite test.
    return end == buf + s.size() && std::isfinite(v);
}

bool scenario_int(std::string_view s, int& v) {
    double d;
    // "1e3" passes as 1000, 2.5 does not. The range is tested on the double because converting an
    // out-of-range double to int is undefined.
    if (!scenario_number(s, d) || d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0) return false;
    v = static_cast<int>(d);
    return true;
}

bool scenario_frame_count(double seconds, double per_frame, long& n) {
    double f = seconds / per_frame;
    // Written as !(f >= 0) so that a NaN, such as 0 / 0, is refused as well; f < 0 would let it
    // through. The upper cap keeps the result inside a 32-bit long.
    if (!(f >= 0) || f > 1e9) return false;
    // Rounds to the nearest frame: 1 s at 0.03 s is 33.3 and gives 33, while 0.005 s at 0.02 s is
    // 0.25 and gives no frame at all.
    n = std::lround(f);
    return true;
}

namespace {

// A single pass over the line. '#' and '"' are special only where a word starts, so a#b stays one
// word, and a '\r' left by a Windows line ending counts as blank.
bool split_words(std::string_view line, ScenarioLine& l, std::string& error) {
    l.words.clear();
    l.quoted = 0;
    size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (i < line.size()) {
        char c = line[i];
        if (blank(c)) {
            ++i;
            continue;
        }
        if (c == '#') break;
        if (c == '"') {
            std::string w;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // \n becomes a newline; a backslash before another character yields that
                // character, which is how quotes and backslashes get into a quoted word. A
                // backslash that ends the line is kept as it is, and the quote is then unclosed.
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
            // The bit is the word's index, so it must be set before the push. For wait "1" the
            // quoted word has index 1 and the mask becomes 2. Shifting by 64 or more is undefined,
            // hence the bound.
            if (l.words.size() < 64) l.quoted |= uint64_t{1} << l.words.size();
            l.words.push_back(std::move(w));
            continue;
        }
        size_t j = i;
        while (j < line.size() && !blank(line[j])) ++j;
        l.words.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return true;
}

// Empty means the count fits; n includes the verb itself. With limits 2 and 3, one word reports
// "at least 2" and four report "at most 3".
std::string count_reason(const ScenarioVerb& v, size_t n) {
    if (n >= v.min_words && (v.max_words == 0 || n <= v.max_words)) return {};
    return fmt::format("\"{}\" needs {} {} words, found {}; usage: {}", v.name,
                       v.max_words == v.min_words ? "exactly" : n < v.min_words ? "at least" : "at most",
                       n < v.min_words ? v.min_words : v.max_words, n, v.usage);
}

// ---------------------------------------------------------------- tables

struct Tables {
    // The find functions return pointers into these vectors, and adding a row can move the
    // elements. Do not keep such a pointer across an add.
    std::vector<ScenarioVerb> verbs;
    std::vector<ScenarioCheck> checks;
    bool ready = false;
};

Tables& tables() {
    // Built on first use, so it does not depend on the order in which files initialise their
    // globals. The registrations re-enter this function through the add functions, and by then t
    // is fully constructed.
    static Tables t;
    if (!t.ready) {
        t.ready = true;  // first, so the registrations below can add to it
        register_builtin_verbs();
        register_builtin_checks();
        register_scenario_extensions();
    }
    return t;
}

}  // namespace

const std::vector<ScenarioVerb>& scenario_verbs() { return tables().verbs; }
const std::vector<ScenarioCheck>& scenario_checks() { return tables().checks; }

const ScenarioVerb* find_scenario_verb(std::string_view name) {
    for (auto& v : tables().verbs)
        if (v.name == name) return &v;
    return nullptr;
}

const ScenarioCheck* find_scenario_check(std::string_view name) {
    for (auto& c : tables().checks)
        if (c.name == name) return &c;
    return nullptr;
}

void add_scenario_verb(ScenarioVerb v) {
    assert(v.run && "a scenario verb needs a handler");
    // Lookup returns the first row with a matching name, so a second one could not be reached.
    assert(!find_scenario_verb(v.name) && "scenario verb added twice");
    tables().verbs.push_back(std::move(v));
}

void add_scenario_check(ScenarioCheck c) {
    // Exactly one handler is set; read_check and ScenarioRunner::check choose their path by which
    // one it is.
    assert((c.test != nullptr) != (c.value != nullptr) && "a scenario check is a predicate or a value");
    // "not" is handled before the table is searched, so a row of that name could not be reached.
    assert(c.name != "not" && !find_scenario_check(c.name) && "scenario check added twice");
    tables().checks.push_back(std::move(c));
}

std::string read_check(Words w) {
    if (w.empty()) return "a check is missing";
    if (w[0] == "not") {
        if (w.size() < 2) return "\"not\" needs a check after it";
        // Each "not" is peeled off by recursion, so "not not active P" ends by validating "active
        // P".
        return read_check(w.subspan(1));
    }
    const ScenarioCheck* c = find_scenario_check(w[0]);
    if (!c) return fmt::format("unknown check \"{}\"", w[0]);
    // A predicate takes exactly its args; a value check needs at least one word more.
    // "ads-requests F U 3" has args 2 and 3 words here, just enough. The operator and tolerance
    // are not looked at until the check runs.
    size_t have = w.size() - 1;
    if (c->test && have != c->args)
        return fmt::format("check \"{}\" needs {} words after it, found {}; usage: {}", c->name, c->args, have,
                           c->usage);
    if (c->value && have < c->args + 1)
        return fmt::format("check \"{}\" needs a value to compare; usage: {}", c->name, c->usage);
    return {};
}

// ---------------------------------------------------------------- reading

bool parse_scenario_text(const std::string& name, std::string_view text, Scenario& out, std::string& error) {
    out.file = name;
    // After a refusal, out holds the lines read before the refused one.
    out.lines.clear();
    auto refuse = [&](int n, std::string_view why) {
        error = printable(fmt::format("{}:{}: {}", name, n, why));
        return false;
    };
    if (text.size() > kMaxScenarioBytes)
        return refuse(0, fmt::format("the file is larger than {} MB", kMaxScenarioBytes >> 20));
    int n = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline ends at the text's end; at then passes the size and the
        // loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Counted before blank and comment lines are skipped, so reported numbers match what an
        // editor shows.
        ++n;
        if (line.size() > kMaxScenarioLine)
            return refuse(n, fmt::format("the line is longer than {} KB", kMaxScenarioLine >> 10));
        ScenarioLine l;
        l.number = n;
        std::string why;
        if (!split_words(line, l, why)) return refuse(n, why);
        if (l.words.empty()) continue;
        const ScenarioVerb* v = find_scenario_verb(l.words[0]);
        if (!v) return refuse(n, fmt::format("unknown verb \"{}\"", l.words[0]));
        why = count_reason(*v, l.words.size());
        // The row's own reader runs after the count has passed, so it may index words up to
        // min_words without testing the size.
        if (why.empty() && v->read) why = v->read(l);
        if (!why.empty()) return refuse(n, why);
        l.text = line;
        out.lines.push_back(std::move(l));
    }
    return true;
}

bool parse_scenario_file(const std::string& path, Scenario& out, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = printable(fmt::format("{}: cannot open the scenario file", path));
        return false;
    }
    // Read at most one byte past the cap: endless or huge inputs stop there.
    std::string text;
    char buf[1 << 16];
    size_t got;
    while (text.size() <= kMaxScenarioBytes && (got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    // fread returns 0 both at the end and on an error, and ferror tells them apart. It has to be
    // asked before fclose ends the stream.
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        error = printable(fmt::format("{}: cannot read the scenario file", path));
        return false;
    }
    // Refused here, so a text cut off at the cap is not parsed as if it were complete.
    if (text.size() > kMaxScenarioBytes) {
        error = printable(fmt::format("{}: the file is larger than {} MB", path, kMaxScenarioBytes >> 20));
        return false;
    }
    return parse_scenario_text(path, text, out, error);
}

// ---------------------------------------------------------------- running

ScenarioRunner::ScenarioRunner(eng::Engine& e, float frame_time) : e_(e), dt_(frame_time) {
    assert(std::isfinite(frame_time) && frame_time > 0 && "scenario frame time must be positive");
}

// Defined here because the header only forward-declares the keyboard types, and unique_ptr needs
// them complete to delete them.
ScenarioRunner::~ScenarioRunner() = default;

bool ScenarioRunner::run(const Scenario& s) {
    current_ = &s;
    // Marks, held keys and a held axis are not reset, so a second run on the same runner starts
    // with them.
    failure_.clear();
    for (auto& l : s.lines) {
        // An exception from a handler becomes a failure of its line, so the report still names the
        // file and line.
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

bool ScenarioRunner::step(const ScenarioLine& l) {
    if (l.words.empty()) return true;
    const ScenarioVerb* v = find_scenario_verb(l.words[0]);
    if (!v) return fail(l, fmt::format("unknown verb \"{}\"", l.words[0]));
    // Lines made in code skip the reader: hold them to the same rules.
    std::string why = count_reason(*v, l.words.size());
    if (why.empty() && v->read) why = v->read(l);
    if (!why.empty()) return fail(l, why);
    return v->run(*this, l);
}

bool ScenarioRunner::fail(const ScenarioLine& l, std::string_view what) {
    // The file name comes through current_, a plain pointer, so the Scenario must still exist when
    // this is called. The latest failure replaces an earlier one.
    failure_ = printable(fmt::format("{}:{}: {}", current_ ? current_->file : "?", l.number, what));
    return false;
}

void ScenarioRunner::frame() {
    // Axis and keys are written before the engine's frame so that this same frame sees them.
    if (!held_axis_.empty()) e_.input.set_axis(held_axis_, held_axis_value_);
    if (keys_live_) {
        keys_->update(*raw_, dt_, e_.input);
        // A tap lasts for one update; held keys stay in their set until key_hold releases them.
        raw_->tapped.clear();
        // Idle once nothing is held and the key axes have settled back to 0 (and said so).
        keys_live_ = !raw_->held.empty();
        for (size_t i = 0; i < keys_->axes.size() && !keys_live_; ++i) keys_live_ = keys_->value(keys_->axes[i].name) != 0;
    }
    e_.frame(dt_);
}

void ScenarioRunner::frames(long n) {
    for (long i = 0; i < n; ++i) frame();
}

void ScenarioRunner::keyboard() {
    // Set ahead of the early return: frame() drops the flag once the keys are idle, so each later
    // tap or hold must raise it again.
    keys_live_ = true;
    if (keys_) return;
    keys_ = std::make_unique<pkg::KeyboardMouseMapper>();
    raw_ = std::make_unique<pkg::KeyboardMouseState>();
}

void ScenarioRunner::key_tap(const std::string& name) {
    keyboard();
    // Only recorded here; the mapper sees the tap in the next frame().
    raw_->tapped.insert(name);
}

void ScenarioRunner::key_hold(const std::string& name, bool held) {
    keyboard();
    if (held) {
        raw_->held.insert(name);
        return;
    }
    // Let go now, so the lines after the hold see the key and its controls released.
    raw_->held.erase(name);
    // A step of zero seconds passes on the release without advancing time. keys_live_ stays set,
    // so key axes that have not reached 0 go on settling in the following frames.
    keys_->update(*raw_, 0, e_.input);
    raw_->tapped.clear();
}

void ScenarioRunner::axis_hold(const std::string& name, float value, bool on) {
    if (on) {
        // There is one slot, so a second hold replaces the first. An empty name means that no axis
        // is held.
        held_axis_ = name;
        held_axis_value_ = value;
        e_.input.set_axis(name, value);
        return;
    }
    e_.input.set_axis(name, 0);
    held_axis_.clear();
}

eng::Object* ScenarioRunner::resolve(std::string_view path) const {
    // Tested before "/", which also matches a path that starts with two slashes.
    if (path.starts_with("//")) return e_.find_any(path.substr(2));
    if (path.starts_with("/")) return e_.find_path(path);
    if (path.starts_with("@")) {
        std::string_view cls = path.substr(1);
        eng::Object* found = nullptr;
        // The callback returns true to go on and false to stop, so the first object with a live
        // matching component wins.
        e_.for_each_object([&](eng::Object& o) {
            if (!find_component(o, cls)) return true;
            found = &o;
            return false;
        });
        return found;
    }
    return nullptr;
}

eng::Object* ScenarioRunner::object(const ScenarioLine& l, std::string_view path) {
    eng::Object* o = resolve(path);
    // The failure is already recorded when null comes back, so a handler only has to return false.
    if (!o) fail(l, fmt::format("expected an object at {}, found none", path));
    return o;
}

eng::Component* ScenarioRunner::find_component(eng::Object& o, std::string_view cls) {
    for (auto& c : o.components())
        for (const eng::ClassInfo* ci = &c->info(); ci; ci = ci->base)
            if (ci->name == cls && !c->destroyed()) return c.get();
    return nullptr;
}

eng::Component* ScenarioRunner::component(const ScenarioLine& l, eng::Object& o, std::string_view cls) {
    eng::Component* c = find_component(o, cls);
    if (!c) fail(l, fmt::format("expected a {} on {}, found none", cls, o.path()));
    return c;
}

void ScenarioRunner::keep(std::string_view path, eng::Object& o, bool position) {
    Mark* m = nullptr;
    for (auto& k : marks_)
        if (k.path == path) m = &k;
    if (!m) m = &marks_.emplace_back(Mark{std::string(path), {}, false, {}});
    // Without position, one marked earlier at this path stays as it was, even when the object is
    // replaced.
    if (position) {
        m->position = o.position();
        m->has_position = true;
    }
    if (m->object.get() != &o) m->object = eng::Ref<eng::Object>(&o);
}

void ScenarioRunner::mark(std::string_view path, eng::Object& o) { keep(path, o, true); }
void ScenarioRunner::remember(std::string_view path, eng::Object& o) { keep(path, o, false); }

// The pointer goes into marks_; marking or remembering a new path can move the elements and leave
// it dangling.
const eng::Vec3* ScenarioRunner::marked_position(std::string_view path) const {
    for (auto& m : marks_)
        if (m.path == path && m.has_position) return &m.position;
    return nullptr;
}

bool ScenarioRunner::remembered(std::string_view path, bool& gone) const {
    for (auto& m : marks_)
        if (m.path == path) {
            // An entry whose reference has become null means the object was destroyed. For a path
            // that was not remembered, gone is left untouched.
            gone = !m.object;
            return true;
        }
    return false;
}

bool ScenarioRunner::check(const ScenarioLine& l, Words w, CheckOutcome& out) {
    // Besides catching bad words, this guarantees that w is not empty and names a known check,
    // which the unchecked dereference below relies on.
    std::string why = read_check(w);
    if (!why.empty()) return fail(l, why);
    if (w[0] == "not") {
        bool detail = out.detail;
        // The inner check runs without detail, since its texts would describe the opposite of what
        // is wanted.
        out.detail = false;
        if (!check(l, w.subspan(1), out)) return false;
        out.holds = !out.holds;
        if (detail) {
            out.detail = true;
            out.expected = "not " + describe_words(l, w.subspan(1));
            // These texts are for a failed line, and "not" fails exactly when the inner check
            // holds.
            out.found = "it holds";
        }
        return true;
    }
    const ScenarioCheck& c = *find_scenario_check(w[0]);
    // For "ads-requests F U >= 2" the args are F and U, and the tail passed to compare_value is
    // ">= 2".
    Words args = w.subspan(1, c.args);
    if (c.test) {
        if (!c.test(*this, l, args, out)) return false;
        if (out.detail && out.expected.empty()) out.expected = describe_words(l, w);
        return true;
    }
    ScenarioValue v;
    if (!c.value(*this, l, args, v)) return false;
    return compare_value(*this, l, w, v, w.subspan(1 + c.args), out);
}

bool ScenarioRunner::run_until(const ScenarioLine& l, Words check_words, long limit, std::string_view limit_text) {
    for (long i = 0;; ++i) {
        CheckOutcome out;
        // A check that cannot be evaluated ends the wait at once; only one that does not hold is
        // tried again.
        if (!check(l, check_words, out)) return false;
        if (out.holds) return true;
        // The check comes before the frame, so a condition that already holds costs none. A limit
        // of 2 tests three times and runs two frames; a limit of 0 tests once.
        if (i >= limit) {
            // Evaluated again with detail to get the texts. No frame has run in between, so it
            // looks at the same state.
            out = CheckOutcome{};
            out.detail = true;
            if (!check(l, check_words, out)) return false;
            return fail(l, fmt::format("expected {} within {} s, found {}", out.expected, limit_text, out.found));
        }
        frame();
    }
}

}  // namespace app
