#pragma once
// Line-based scripts for automated play and acceptance tests (docs/scenarios.md).
#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace app {

struct ScenarioLine {
    int number = 0;
    std::vector<std::string> words;  // quoted words arrive without their quotes
    std::string text;                // the line as written, for messages
};

struct Scenario {
    std::string file;
    std::vector<ScenarioLine> lines;
};

// Parses the file; on failure returns false with "FILE:LINE: reason" in `error`.
bool parse_scenario_file(const std::string& path, Scenario& out, std::string& error);
bool parse_scenario_text(const std::string& name, const std::string& text, Scenario& out, std::string& error);

class ScenarioRunner {
public:
    ScenarioRunner(eng::Engine& e, float frame_time) : e_(e), dt_(frame_time) {}
    // Runs every line; stops at the first failing one. Returns true when every check held.
    bool run(const Scenario& s);
    const std::string& failure() const { return failure_; }  // "FILE:LINE: expected ..., found ..."

    // Object by scenario path: "/Root/Child", "//name" (first anywhere, inactive too), "@Class".
    eng::Object* resolve(const std::string& path) const;

private:
    bool step(const ScenarioLine& l);
    bool fail(const ScenarioLine& l, const std::string& what);
    void frames(long n);
    bool need(const ScenarioLine& l, size_t n);
    eng::Object* object(const ScenarioLine& l, const std::string& path);
    eng::Component* component(const ScenarioLine& l, eng::Object& o, const std::string& cls);
    bool condition(const ScenarioLine& l, const std::vector<std::string>& w, size_t at, bool& holds);

    eng::Engine& e_;
    float dt_;
    const Scenario* current_ = nullptr;
    std::string failure_;
    std::vector<std::pair<std::string, eng::Vec3>> marks_;
};

}  // namespace app
