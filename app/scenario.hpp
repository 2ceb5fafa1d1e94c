#pragma once
// Line-based scripts for automated play and acceptance tests (docs/scenarios.md).
//
// The language is two tables: verbs (the first word of a line) and checks (what `expect`, `until`
// and `hold ... until` test). Reading a file uses the tables to refuse unknown verbs, unknown
// checks and wrong word counts before anything runs; running calls the row's handler.
//
// Adding verbs or checks from another file (the ads verbs, for example):
//   1. write `void register_NAME_scenario()` that calls add_scenario_verb / add_scenario_check
//      with rows whose handlers are plain functions (or lambdas without captures);
//   2. call it from register_scenario_extensions() in app/scenario_extensions.cpp (the tables
//      call that once, before their first use, so every reader and test sees the rows);
//   3. list each row in docs/scenarios.md: a test compares the tables with the document.
// Handlers get the runner and the line. They use the runner's helpers below (object, component,
// fail, frame, check) and the number readers, and return false, after fail(), when the line does
// not hold; a check handler fills `expected` and `found` only when `detail` is set, so a check
// that `until` repeats every frame costs no allocation.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"

namespace pkg {
class KeyboardMouseMapper;
struct KeyboardMouseState;
}  // namespace pkg

namespace app {

struct ScenarioLine {
    int number = 0;
    std::vector<std::string> words;  // quoted words arrive without their quotes
    uint64_t quoted = 0;             // bit i: word i was quoted (the first 64 words)
    std::string text;                // the line as written, for messages
    bool is_quoted(size_t i) const { return i < 64 && (quoted >> i & 1u); }
};

struct Scenario {
    std::string file;
    std::vector<ScenarioLine> lines;
};

// Files over this size and lines over this length are refused when read.
constexpr size_t kMaxScenarioBytes = 16u << 20;
constexpr size_t kMaxScenarioLine = 64u << 10;
// The largest time scale a scenario may set.
constexpr double kMaxScenarioTimeScale = 100;

// Parses the file; on failure returns false with "FILE:LINE: reason" in `error`.
bool parse_scenario_file(const std::string& path, Scenario& out, std::string& error);
bool parse_scenario_text(const std::string& name, std::string_view text, Scenario& out, std::string& error);

// Control bytes as escapes (\n, \t, \r, \xHH), so a message cannot drive the terminal.
std::string printable(std::string_view s);

using Words = std::span<const std::string>;

// ---- number readers shared by the handlers ----
bool scenario_number(std::string_view s, double& v);  // finite decimal number, the whole word
bool scenario_int(std::string_view s, int& v);        // whole number in the signed 32-bit range
// Frames that `seconds` take at `per_frame` seconds each; false past what a run could ever do.
bool scenario_frame_count(double seconds, double per_frame, long& n);

class ScenarioRunner;

struct ScenarioVerb {
    std::string name;
    size_t min_words = 1;  // including the verb
    size_t max_words = 0;  // 0: no limit
    std::string usage;     // "wait S [real]"
    bool (*run)(ScenarioRunner&, const ScenarioLine&) = nullptr;
    // More checks while the file is read; returns "" or the reason the line is refused.
    std::string (*read)(const ScenarioLine&) = nullptr;
};

struct CheckOutcome {
    bool holds = false;
    bool detail = false;   // set by the runner when it reports: fill the two texts below
    std::string expected;  // what should be, without the word "expected"
    std::string found;     // what is, without the word "found"
};

// What a value check reads; the runner compares it with the line's `[OP] V [TOL]` tail.
struct ScenarioValue {
    enum class Kind { Number, Text, Vector, Absent };
    Kind kind = Kind::Absent;
    double number = 0;
    std::string text;
    eng::Vec3 vec;
    int dims = 3;         // 2 or 3 components of `vec`
    bool angles = false;  // Euler degrees: axes compare modulo 360, whole rotations by their angle
    eng::Quat rotation;   // with `angles`: the rotation itself
};

struct ScenarioCheck {
    std::string name;
    size_t args = 0;    // words between the name and the comparison (a predicate has only these)
    std::string usage;  // "active PATH", "field PATH Class.field [OP] V"
    // A predicate sets out.holds. Returns false (after fail()) when the line cannot be evaluated.
    bool (*test)(ScenarioRunner&, const ScenarioLine&, Words args, CheckOutcome& out) = nullptr;
    // A value check reads the value into `out` (same return convention).
    bool (*value)(ScenarioRunner&, const ScenarioLine&, Words args, ScenarioValue& out) = nullptr;
};

// The tables (built-in rows, then the extensions').
const std::vector<ScenarioVerb>& scenario_verbs();
const std::vector<ScenarioCheck>& scenario_checks();
const ScenarioVerb* find_scenario_verb(std::string_view name);
const ScenarioCheck* find_scenario_check(std::string_view name);
// Adding a name twice is a programming error (asserted).
void add_scenario_verb(ScenarioVerb v);
void add_scenario_check(ScenarioCheck c);
// Defined in app/scenario_extensions.cpp: registers the rows of other files.
void register_scenario_extensions();

// Reads check words (`active PATH`, `field PATH C.f >= 2`, `not CHECK...`) as far as can be
// told before running: "" or the reason they are refused.
std::string read_check(Words w);

class ScenarioRunner {
public:
    ScenarioRunner(eng::Engine& e, float frame_time);
    ~ScenarioRunner();
    // Runs every line; stops at the first failing one. Returns true when every check held.
    bool run(const Scenario& s);
    const std::string& failure() const { return failure_; }  // "FILE:LINE: expected ..., found ..."

    // Object by scenario path: "/Root/Child", "//name" (first anywhere, inactive too), "@Class".
    eng::Object* resolve(std::string_view path) const;

    // ---- for handlers ----
    eng::Engine& engine() { return e_; }
    float frame_time() const { return dt_; }
    bool fail(const ScenarioLine& l, std::string_view what);  // records "FILE:LINE: what"; false
    eng::Object* object(const ScenarioLine& l, std::string_view path);  // fails when there is none
    // The live component of class `cls` (or a subclass) on `o`; fails when there is none.
    eng::Component* component(const ScenarioLine& l, eng::Object& o, std::string_view cls);
    static eng::Component* find_component(eng::Object& o, std::string_view cls);
    // One frame, with the scenario's keyboard and held axis fed in first, as a window does.
    void frame();
    void frames(long n);
    // Evaluates check words; false (after fail()) when they cannot be evaluated.
    bool check(const ScenarioLine& l, Words w, CheckOutcome& out);
    // Frames until the check holds, at most `limit` frames; false (after fail()) when it does not.
    bool run_until(const ScenarioLine& l, Words check, long limit, std::string_view limit_text);

    // The keyboard, through the same key-to-control mapping as a real one.
    void key_tap(const std::string& name);
    void key_hold(const std::string& name, bool held);
    // An axis written before every frame while held (one at a time); `on` false lets it go to 0.
    void axis_hold(const std::string& name, float value, bool on);

    // Remembered objects: `mark` positions, and what stood at a path before it was destroyed.
    void mark(std::string_view path, eng::Object& o);      // its position and the object
    void remember(std::string_view path, eng::Object& o);  // the object only
    const eng::Vec3* marked_position(std::string_view path) const;
    // The object last remembered at `path`: null when none; `gone` when it has been destroyed.
    bool remembered(std::string_view path, bool& gone) const;

private:
    bool step(const ScenarioLine& l);
    void keep(std::string_view path, eng::Object& o, bool position);
    void keyboard();

    struct Mark {
        std::string path;
        eng::Vec3 position;
        bool has_position = false;
        eng::Ref<eng::Object> object;
    };
    eng::Engine& e_;
    float dt_;
    const Scenario* current_ = nullptr;
    std::string failure_;
    std::vector<Mark> marks_;
    std::unique_ptr<pkg::KeyboardMouseMapper> keys_;  // made on the first key line
    std::unique_ptr<pkg::KeyboardMouseState> raw_;
    bool keys_live_ = false;  // the keyboard has something to say this frame
    std::string held_axis_;
    float held_axis_value_ = 0;
};

}  // namespace app
