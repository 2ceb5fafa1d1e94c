// The scenario runner: lines it must refuse with their file and line, never a crash or a
// silent guess, on a small scene built in code.
#include <gtest/gtest.h>

#include "app/scenario.hpp"
#include "engine/interface.hpp"

namespace {

class Target : public eng::Behaviour {
public:
    int count = 0;
    bool flag = false;
    void set_count(int n) { count = n; }
    void set_flag(bool on) { flag = on; }
    void explode() { throw std::logic_error("boom"); }
};

class ScenarioRun : public ::testing::Test {
protected:
    ScenarioRun() {
        static bool reg = [] {
            eng::register_class<Target>("ScenarioTarget")
                .field("count", &Target::count)
                .field("flag", &Target::flag)
                .op("set_count", &Target::set_count)
                .op("set_flag", &Target::set_flag)
                .op("explode", &Target::explode);
            return true;
        }();
        (void)reg;
        e.log.echo = false;
        e.scene_list = {{0, "only", ""}};
        e.builder = [](const eng::SceneEntry&, std::string&) {
            auto s = std::make_unique<eng::Scene>();
            s->roots.push_back(std::make_unique<eng::Object>("thing"));
            s->roots.back()->add_component<Target>();
            auto pad = std::make_unique<eng::Object>("pad");
            pad->add_component<eng::PointerEvents>().set_enabled(false);
            s->roots.push_back(std::move(pad));
            return s;
        };
        e.open_scene_now(e.scene_list[0]);
    }
    // Runs the text; returns the failure ("" when every line held).
    std::string run(const std::string& text) {
        app::Scenario s;
        std::string err;
        if (!app::parse_scenario_text("t.scenario", text, s, err)) return "read: " + err;
        app::ScenarioRunner r(e, 0.02f);
        return r.run(s) ? std::string() : r.failure();
    }
    eng::Engine e;
};

TEST_F(ScenarioRun, WellFormedLinesHold) {
    EXPECT_EQ(run("call /thing ScenarioTarget.set_count 42\n"
                  "call /thing ScenarioTarget.set_flag true\n"
                  "expect field /thing ScenarioTarget.count 42\n"
                  "expect field /thing ScenarioTarget.flag true\n"
                  "pref set coins -7\n"
                  "expect pref coins -7\n"
                  "timescale 0\n"
                  "frames 3\n"
                  "wait 0.1 real\n"
                  "scene 0\n"
                  "expect log-count \"nothing\" 0\n"),
              "");
}

TEST_F(ScenarioRun, MalformedLinesFailWithTheirLine) {
    struct Case {
        const char* line;
        const char* failure;  // the start of what it reports
    };
    const Case cases[] = {
        {"set static Foo.bar 1", "read: t.scenario:1: unknown verb \"set\""},
        {"call /thing ScenarioTarget.set_count 2.5", "t.scenario:1: the operation needs an integer argument"},
        {"call /thing ScenarioTarget.set_count 1e20", "t.scenario:1: the operation needs an integer argument"},
        {"call /thing ScenarioTarget.set_flag yes", "t.scenario:1: the operation needs true or false"},
        {"pref set coins 99999999999", "t.scenario:1: pref needs \"set KEY VALUE\""},
        {"expect pref coins 1e30", "t.scenario:1: expect pref needs a value or absent"},
        {"expect log-count \"x\" 1.5", "t.scenario:1: expect log-count needs a text and a count"},
        {"scene 1e20", "t.scenario:1: expected a scene \"1e20\" in the scene list, found none"},
        {"frames 2.5", "t.scenario:1: frames needs a count"},
        {"frames 1e300", "t.scenario:1: frames needs a count"},
        {"wait 1e300", "t.scenario:1: wait needs seconds"},
        {"until active /thing 1e300", "t.scenario:1: until needs a condition and a limit in seconds"},
        {"timescale -1", "t.scenario:1: timescale needs a value of 0 or more"},
        {"expect", "t.scenario:1: \"expect\" needs 2 words, found 1"},
        {"tap /pad", "t.scenario:1: expected /pad to be pressable, found it is not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string got = run(c.line);
        EXPECT_EQ(got.substr(0, std::string(c.failure).size()), c.failure) << got;
    }
    EXPECT_EQ(e.prefs->has("coins"), false);
}

TEST_F(ScenarioRun, AnOperationThatThrowsIsAnErrorLineNotACrash) {
    EXPECT_EQ(run("call /thing ScenarioTarget.explode\nexpect error \"boom\"\n"), "");
}

}  // namespace
