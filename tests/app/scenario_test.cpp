// The scenario runner on a small scene built in code: every verb and check on what it reads, the
// lines it must refuse with their file and line, the tap through the mouse's hit test, the keys
// through the keyboard's mapping, and held input.
#include <gtest/gtest.h>

#include <fstream>

#include "app/scenario.hpp"
#include "engine/animation.hpp"
#include "engine/audio.hpp"
#include "engine/interface.hpp"
#include "engine/mesh.hpp"

namespace {

// The component the scenario lines act on by its registered name. The fields serve "set field" and
// "expect field", the static serves "set static" and "expect static", and the methods are reached
// through "call". Three of them have effects beyond the component: one throws, one destroys its
// own object and one writes to the log.
class Target : public eng::Behaviour {
public:
    int count = 0;
    bool flag = false;
    eng::Vec3 aim{1, 2, 3};
    std::string label = "a";
    static inline int level = 0;
    void set_count(int n) { count = n; }
    void set_flag(bool on) { flag = on; }
    void explode() { throw std::logic_error("boom"); }
    void destroy_me() { eng::engine().destroy(object()); }
    void say() { eng::log("said it"); }
};

// What the game would read of the input, frame by frame.
class Reader : public eng::Behaviour {
public:
    // Counts the frames in which the press is reported as new, not the frames the key is down, so
    // one press adds one however long it is held.
    int jumps = 0;
    int spaces = 0;
    float vertical = 0;
    // A running sum over frames, which shows how many frames a held axis was really seen: 0.5 held
    // for 5 frames adds 2.5.
    float sum_h = 0;
    void every_frame() override {
        eng::Input& in = eng::input();
        if (in.button_down("Jump")) ++jumps;
        if (in.key_down("space")) ++spaces;
        vertical = in.axis("Vertical");
        sum_h += in.axis("Horizontal");
    }
};

// Opens a fresh engine and scene for each test. Within one test, every call of run() works on that
// same engine, so what one script changes is still there for the next.
class ScenarioRun : public ::testing::Test {
protected:
    ScenarioRun() {
        // The constructor runs for each test, but a static local is initialised once per process,
        // so the two classes are registered a single time.
        static bool reg = [] {
            eng::register_class<Target>("ScenarioTarget")
                .field("count", &Target::count)
                .field("flag", &Target::flag)
                .field("aim", &Target::aim)
                .field("label", &Target::label)
                .op("set_count", &Target::set_count)
                .op("set_flag", &Target::set_flag)
                .op("explode", &Target::explode)
                .op("destroy_me", &Target::destroy_me)
                .op("say", &Target::say)
                .static_field("level", &Target::level);
            eng::register_class<Reader>("ScenarioReader")
                .field("jumps", &Reader::jumps)
                .field("spaces", &Reader::spaces)
                .field("vertical", &Reader::vertical)
                .field("sum_h", &Reader::sum_h);
            return true;
        }();
        (void)reg;
        // A static outlives the engine of the test that changed it. Without this reset, the 4
        // written by one test would reach another that expects to find 0.
        Target::level = 0;
        e.log.echo = false;
        e.scene_list = {{0, "only", ""}};
        // The builder ignores the entry it is given and makes the same scene each time, so opening
        // the scene again brings back the starting values of its objects.
        e.builder = [](const eng::SceneEntry&, std::string&) {
            auto s = std::make_unique<eng::Scene>();
            auto brick = std::make_unique<eng::Material>();
            brick->name = "brick";
            brick->tiling = {2, 3};
            // The plain pointer is taken before the move, which empties the local unique_ptr. The
            // scene owns the material, and the renderer below is handed this pointer.
            eng::Material* m = brick.get();
            s->materials["brick"] = std::move(brick);

            auto thing = std::make_unique<eng::Object>("thing");
            thing->add_component<Target>();
            thing->add_component<Reader>();
            // The values given here and below are the ones the checks read back: Speed 0.5,
            // playback speed 1.5, tiling (2, 3), position (1, 2, 3) and a turn of 90 about y.
            // Changing one means changing the scripts and the expected messages too.
            auto& an = thing->add_component<eng::Animator>();
            an.controller.parameters.push_back({"walk", eng::AnimParamType::Bool});
            an.controller.parameters.push_back({"Speed", eng::AnimParamType::Float, 0.5f});
            an.speed = 1.5f;
            thing->add_component<eng::AudioSource>();
            thing->add_component<eng::MeshRenderer>().material = m;
            thing->set_position({1, 2, 3});
            thing->set_euler_angles({0, 90, 0});
            s->roots.push_back(std::move(thing));

            auto pad = std::make_unique<eng::Object>("pad");
            // Pointer events that are switched off make /pad an object that exists but cannot be
            // pressed, which is the case "tap /pad" must refuse.
            pad->add_component<eng::PointerEvents>().set_enabled(false);
            s->roots.push_back(std::move(pad));

            // A canvas with a button in the middle and a full-screen panel drawn over it when shown.
            auto canvas = std::make_unique<eng::Object>("Canvas");
            canvas->add_component<eng::Canvas>();
            eng::Object& ok = canvas->add_child("ok");
            ok.add_component<eng::RectTransform>().size = {200, 100};
            ok.add_component<eng::Image>().set_fill_amount(0.25f);
            ok.add_component<eng::Button>();
            // Added after the button, so it is drawn over it. Anchors from (0, 0) to (1, 1) with a
            // size of zero stretch it over the whole canvas. It starts inactive, so taps reach the
            // button until a test shows it.
            eng::Object& cover = canvas->add_child("cover");
            auto& rt = cover.add_component<eng::RectTransform>();
            rt.anchor_min = {0, 0};
            rt.anchor_max = {1, 1};
            rt.size = {0, 0};
            cover.add_component<eng::Image>();
            cover.set_active(false);
            s->roots.push_back(std::move(canvas));
            return s;
        };
        // The scene has to be open before the paths below can be found, since the objects exist
        // only once the builder has run.
        e.open_scene_now(e.scene_list[0]);
        eng::Object* ok = e.find_path("/Canvas/ok");
        // A click on the button calls set_count with 7, so a count of 7 is the sign that a tap
        // really arrived.
        ok->get_component<eng::Button>()->on_click.add(*e.find_path("/thing"), "ScenarioTarget", "set_count", 7);
    }
    // Runs the text; returns the failure ("" when every line held).
    std::string run(const std::string& text) {
        app::Scenario s;
        std::string err;
        // The "read: " prefix marks text refused while parsing, before any line has run. A failure
        // without it comes from the runner, and the tests rely on that difference.
        if (!app::parse_scenario_text("t.scenario", text, s, err)) return "read: " + err;
        // Each run gets its own runner with a step of 0.02 s, so 0.1 s is 5 frames. The frame
        // counts and sums expected below depend on this step.
        app::ScenarioRunner r(e, 0.02f);
        return r.run(s) ? std::string() : r.failure();
    }
    Target& target() { return *e.find_path("/thing")->get_component<Target>(); }
    eng::Engine e;
};

TEST_F(ScenarioRun, WellFormedLinesHold) {
    // The wait comes after "timescale 0", when scaled game time stands still, and so asks for real
    // time. The scene is named here by its index in the scene list, and a log text that never
    // appeared counts as 0 instead of failing.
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

TEST_F(ScenarioRun, ChecksReadWhatTheGameChanges) {
    // One script reads each kind of value. A tolerance is the largest distance allowed: z is 6, so
    // 6.05 with 0.1 holds, being 0.05 away. The quoted "12" stays text in a string field and
    // equals the bare word 12. An absent preference satisfies both "absent" and "!= 3". The play
    // count is already 1 before the script plays anything, so one call makes it 2. The mark must
    // come before the object goes, because "destroyed" accepts only a path seen earlier.
    EXPECT_EQ(run("set static ScenarioTarget.level 4\n"
                  "expect static ScenarioTarget.level 4\n"
                  "expect static ScenarioTarget.level >= 3\n"
                  "set field /thing ScenarioTarget.count 5\n"
                  "set field /thing ScenarioTarget.aim (4,5,6)\n"
                  "set field /thing ScenarioTarget.label \"12\"\n"
                  "expect field /thing ScenarioTarget.count != 4\n"
                  "expect field /thing ScenarioTarget.count < 5.5\n"
                  "expect field /thing ScenarioTarget.count <= 5\n"
                  "expect field /thing ScenarioTarget.count > 4.5\n"
                  "expect field /thing ScenarioTarget.aim 4 5 6\n"
                  "expect field /thing ScenarioTarget.aim y > 4.9\n"
                  "expect field /thing ScenarioTarget.aim z 6.05 0.1\n"
                  "expect field /thing ScenarioTarget.label 12\n"
                  "expect position /thing 1 2 3 0.001\n"
                  "expect position /thing y > 1.2\n"
                  "expect position /thing x <= 1\n"
                  "expect rotation /thing 0 90 0\n"
                  "expect rotation /thing y 90.05 0.1\n"
                  "expect rotation /thing y < 91\n"
                  "call /thing Animator.set_trigger walk\n"
                  "expect param /thing walk true\n"
                  "expect param /thing Speed 0.5\n"
                  "expect speed /thing 1.5\n"
                  "expect enabled /thing Animator true\n"
                  "expect interactable /Canvas/ok true\n"
                  "expect fill /Canvas/ok 0.25\n"
                  "expect volume 1\n"
                  "expect plays /thing 1\n"
                  "call /thing AudioSource.play\n"
                  "expect plays /thing 2\n"
                  "expect material /thing brick\n"
                  "expect tiling /thing 2 3\n"
                  "expect tiling /thing y > 2.5\n"
                  "expect scene only\n"
                  "expect scene-index 0\n"
                  "expect quit false\n"
                  "expect cursor-lock false\n"
                  "expect screen-sleep true\n"
                  "expect frame-rate -1\n"
                  "expect opened-count 0\n"
                  "expect not active /Canvas/cover\n"
                  "expect pref nothing absent\n"
                  "expect pref nothing != 3\n"
                  "mark /thing\n"
                  "call /thing ScenarioTarget.destroy_me\n"
                  "frames 1\n"
                  "expect destroyed /thing\n"),
              "");
    // Reads the static directly, so the result does not rest on the runner's own "set" and
    // "expect" agreeing with each other.
    EXPECT_EQ(Target::level, 4);
}

TEST_F(ScenarioRun, TheApplicationsRequestsAreChecks) {
    // The requests are made straight on the application object, as game code would make them, and
    // the script then only reads what was recorded.
    e.app->open_url("https://example.org/privacy");
    e.app->set_cursor_lock(true);
    e.app->set_screen_sleep(false);
    e.app->set_target_frame_rate(60);
    e.app->quit();
    EXPECT_EQ(run("expect opened \"https://example.org/privacy\"\n"
                  "expect opened-count 1\n"
                  "expect cursor-lock true\n"
                  "expect screen-sleep false\n"
                  "expect frame-rate 60\n"
                  "expect quit true\n"),
              "");
    // This is a second run on the same engine, so the address opened above is still recorded and
    // the message can list it.
    EXPECT_EQ(run("expect opened \"https://example.org/terms\""),
              "t.scenario:1: expected opened \"https://example.org/terms\", found only \"https://example.org/privacy\"");
}

TEST_F(ScenarioRun, FailingChecksSayWhatWasExpectedAndFound) {
    struct Case {
        const char* line;
        const char* failure;
    };
    // The cases share one scene and none of them may change it, since later ones still expect a
    // count of 0 and a position of (1, 2, 3). The distance in a message is measured over all axes:
    // (1, 2, 3) against 1 2 4 is 1 away. An angle of 90 misses 80 with tolerance 1 by far more
    // than allowed. A tolerance is refused after an ordering such as >, where it would have no
    // clear meaning.
    const Case cases[] = {
        {"expect field /thing ScenarioTarget.count > 1", "t.scenario:1: expected field /thing ScenarioTarget.count > 1, found 0"},
        {"expect position /thing y > 2.5", "t.scenario:1: expected position /thing y > 2.5, found 2"},
        {"expect position /thing 1 2 4", "t.scenario:1: expected position /thing 1 2 4, found (1, 2, 3), 1 away"},
        {"expect rotation /thing y 80 1", "t.scenario:1: expected rotation /thing y 80 1, found 90"},
        {"expect text /thing \"x\"", "t.scenario:1: expected a text label on /thing, found none"},
        {"expect param /thing jump true", "t.scenario:1: expected a parameter \"jump\" on the animator of /thing, found none"},
        {"expect material /thing != brick", "t.scenario:1: expected material /thing != brick, found \"brick\""},
        {"expect static ScenarioTarget.level 2", "t.scenario:1: expected static ScenarioTarget.level 2, found 0"},
        {"expect active /Canvas/cover", "t.scenario:1: expected active /Canvas/cover, found it inactive"},
        {"expect not active /thing", "t.scenario:1: expected not active /thing, found it holds"},
        {"expect destroyed /thing", "t.scenario:1: expected destroyed /thing, found it alive"},
        {"expect destroyed /ghost", "t.scenario:1: expected an object seen at /ghost before"},
        {"until field /thing ScenarioTarget.count >= 1 0.1",
         "t.scenario:1: expected field /thing ScenarioTarget.count >= 1 within 0.1 s, found 0"},
        {"expect scene < 3", "t.scenario:1: < compares numbers only, found \"only\""},
        {"expect pref coins absent 2", "t.scenario:1: the comparison needs [OP] NUMBER [TOLERANCE]"},
        {"expect fill /Canvas/ok > 0.5 0.1", "t.scenario:1: a tolerance is a number of 0 or more, after == or != only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string got = run(c.line);
        // Only the start is compared, so a message may carry more detail after the expected text.
        // The whole message is printed when the start differs.
        EXPECT_EQ(got.substr(0, std::string(c.failure).size()), c.failure) << got;
    }
}

TEST_F(ScenarioRun, MalformedLinesFailWithTheirLine) {
    struct Case {
        const char* line;
        const char* failure;  // the start of what it reports
    };
    // Wrong words and wrong word counts are refused while reading and carry "read: ", while values
    // that do not fit are refused when the line runs. "until active /thing" reports 0 words for
    // the check because the last word is taken as the time limit. A fraction such as 2.5 or a
    // number too large such as 1e20 must not be cut down to fit an integer, and 99999999999 is
    // beyond the 32-bit limit of 2147483647.
    const Case cases[] = {
        {"jump around", "read: t.scenario:1: unknown verb \"jump\""},
        {"expect sideways /thing", "read: t.scenario:1: unknown check \"sideways\""},
        {"expect active", "read: t.scenario:1: check \"active\" needs 1 words after it, found 0"},
        {"expect field /thing ScenarioTarget.count", "read: t.scenario:1: check \"field\" needs a value to compare"},
        {"until active /thing", "read: t.scenario:1: check \"active\" needs 1 words after it, found 0"},
        {"expect not", "read: t.scenario:1: \"not\" needs a check after it"},
        {"key hyperspace", "read: t.scenario:1: unknown key \"hyperspace\""},
        {"hold key space", "read: t.scenario:1: \"hold\" needs at least 5 words, found 3"},
        {"hold axis Vertical 1 for 3", "read: t.scenario:1: hold needs frames, seconds or until"},
        {"hold knob Vertical frames 3", "read: t.scenario:1: hold needs axis, key or button"},
        {"hold key space until active /thing", "read: t.scenario:1: check \"active\" needs 1 words after it, found 0"},
        {"set static Foo.bar", "read: t.scenario:1: \"set\" needs at least 4 words, found 3"},
        {"pref set coins", "read: t.scenario:1: pref needs \"set KEY VALUE\" or \"clear\""},
        {"set static Foo.bar 1", "t.scenario:1: expected a static Foo.bar, found none"},
        {"set field /thing ScenarioTarget.count 2.5", "t.scenario:1: expected a value for ScenarioTarget.count, found \"2.5\""},
        {"set field /thing ScenarioTarget.count 1e20", "t.scenario:1: expected a value for ScenarioTarget.count"},
        {"set static ScenarioTarget.level yes", "t.scenario:1: expected a value for ScenarioTarget.level, found \"yes\""},
        {"call /thing ScenarioTarget.set_count 2.5", "t.scenario:1: the operation needs an integer argument"},
        {"call /thing ScenarioTarget.set_count 1e20", "t.scenario:1: the operation needs an integer argument"},
        {"call /thing ScenarioTarget.set_flag yes", "t.scenario:1: the operation needs true or false"},
        {"pref set coins 99999999999", "t.scenario:1: pref needs \"set KEY VALUE\""},
        {"expect log-count \"x\" many", "t.scenario:1: the comparison needs [OP] NUMBER [TOLERANCE]"},
        {"scene 1e20", "t.scenario:1: expected a scene \"1e20\" in the scene list, found none"},
        {"frames 2.5", "t.scenario:1: frames needs a count"},
        {"frames 1e300", "t.scenario:1: frames needs a count"},
        {"wait 1e300", "t.scenario:1: wait needs seconds"},
        {"until active /thing 1e300", "t.scenario:1: until needs a check and a limit in seconds"},
        {"hold axis Vertical 1 frames -1", "t.scenario:1: hold ... frames needs a count"},
        {"hold axis Vertical NaN frames 1", "t.scenario:1: hold axis needs a name and a value"},
        {"hold axis Vertical 1e30 frames 1", "t.scenario:1: hold axis needs a name and a value"},
        {"axis Vertical 1e30", "t.scenario:1: axis needs a name and a value"},
        {"timescale -1", "t.scenario:1: timescale needs a value from 0 to 100"},
        {"timescale 3e38", "t.scenario:1: timescale needs a value from 0 to 100"},
        {"timescale NaN", "t.scenario:1: timescale needs a value from 0 to 100"},
        {"timescale inf", "t.scenario:1: timescale needs a value from 0 to 100"},
        {"expect", "read: t.scenario:1: \"expect\" needs at least 2 words, found 1"},
        {"tap /pad", "t.scenario:1: expected /pad to be pressable, found it is not"},
        {"tap /thing", "t.scenario:1: expected a button on /thing, found none"},
    };
    // All cases run on one engine, so anything a refused line wrote would remain and be seen by
    // the two checks after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string got = run(c.line);
        EXPECT_EQ(got.substr(0, std::string(c.failure).size()), c.failure) << got;
    }
    // The refused "pref set" lines must leave no key behind, not even one holding a shortened
    // number.
    EXPECT_EQ(e.prefs->has("coins"), false);
    EXPECT_EQ(e.time.scale, 1.0f) << "no refused time scale reached the clock";
}

TEST_F(ScenarioRun, AnOperationThatThrowsIsAnErrorLineNotACrash) {
    // The exception becomes an error in the log and the script goes on to its second line. If it
    // left the runner, the test itself would fail before that check.
    EXPECT_EQ(run("call /thing ScenarioTarget.explode\nexpect error \"boom\"\n"), "");
}

TEST_F(ScenarioRun, LogResetStartsTheCountsAgain) {
    EXPECT_EQ(run("call /thing ScenarioTarget.explode\n"
                  "call /thing ScenarioTarget.say\n"
                  "expect log-count \"said it\" 1\n"
                  "log \"reset\"\n"
                  "expect error \"boom\"\n"
                  "log reset\n"
                  "expect no-errors\n"
                  "expect log-count \"said it\" 0\n"
                  "call /thing ScenarioTarget.say\n"
                  "expect log-count \"said it\" == 1\n"),
              "");
}

TEST_F(ScenarioRun, TapClicksWhereTheButtonIsDrawnAndACoveringPanelTakesIt) {
    // The count goes from 0 to 7 only through the button's click binding, so this proves that the
    // tap reached the button and ran its call.
    EXPECT_EQ(run("expect tappable /Canvas/ok\ntap /Canvas/ok\nexpect field /thing ScenarioTarget.count 7\n"), "");
    // Back to 0, so that a press getting through the panel would show as 7 in the check below.
    target().count = 0;
    e.find_path("/Canvas/cover")->set_active(true);
    EXPECT_EQ(run("expect not tappable /Canvas/ok\ntap /Canvas/ok\n"),
              "t.scenario:2: expected the tap at the centre of /Canvas/ok (640, 360) to reach it, found it covered by "
              "/Canvas/cover");
    EXPECT_EQ(target().count, 0) << "the covered button was pressed";
    EXPECT_EQ(run("expect tappable /Canvas/ok"),
              "t.scenario:1: expected a tap at the centre of /Canvas/ok to reach it, found it covered by /Canvas/cover");
    // The panel becomes a button: now it takes the click itself.
    e.find_path("/Canvas/cover")->add_component<eng::Button>();
    // Now that the panel can be pressed itself, the message changes from "covered by" to "taken
    // by". The tap still fails, because it did not reach the object the line names.
    EXPECT_EQ(run("tap /Canvas/ok"),
              "t.scenario:1: expected the tap at the centre of /Canvas/ok (640, 360) to reach it, found it taken by "
              "/Canvas/cover");
    // Hiding the canvas hides the button through its parent, and that is reported before any
    // question of what covers it.
    e.find_path("/Canvas")->set_active(false);
    EXPECT_EQ(run("tap /Canvas/ok"), "t.scenario:1: expected /Canvas/ok to be shown for a tap, found it hidden");
}

TEST_F(ScenarioRun, KeysGoThroughTheKeyboardMapping) {
    // One key press over several frames counts once as the button Jump and once as the key.
    // Holding w moves the axis gradually: 10 frames of 0.02 s bring it to 0.6, or 0.06 a frame,
    // and 30 idle frames are enough to return it to 0. The last hold ends as soon as the second
    // jump is counted, with 1 s as its limit.
    EXPECT_EQ(run("key space\n"
                  "frames 2\n"
                  "expect field /thing ScenarioReader.jumps 1\n"
                  "expect field /thing ScenarioReader.spaces 1\n"
                  "hold key w frames 10\n"
                  "expect field /thing ScenarioReader.vertical 0.6\n"
                  "frames 30\n"
                  "expect field /thing ScenarioReader.vertical 0\n"
                  "hold key space until field /thing ScenarioReader.jumps 2 1\n"),
              "");
    // A hold that ends through its condition must let go as well, or the key would stay down for
    // whatever runs next.
    EXPECT_FALSE(e.input.button("Jump")) << "released after the hold";
    EXPECT_FALSE(e.input.key("space"));
}

TEST_F(ScenarioRun, HeldAxesAreWrittenEveryFrameThenLetGo) {
    // The sum traces the frames: 5 at 0.5 give 2.5, 3 idle frames add nothing, and 2 at 1 reach
    // 4.5. The last hold cannot reach 100, so its limit of 0.1 s ends it after 5 frames, at 9.5.
    // With the time scale at 0.5, a limit in scaled time would have taken 10 frames and given
    // 14.5.
    EXPECT_EQ(run("hold axis Horizontal 0.5 frames 5\n"
                  "expect field /thing ScenarioReader.sum_h 2.5\n"
                  "frames 3\n"
                  "expect field /thing ScenarioReader.sum_h 2.5\n"
                  "hold axis Horizontal 1 until field /thing ScenarioReader.sum_h >= 4.5 1\n"
                  "expect field /thing ScenarioReader.sum_h 4.5\n"
                  "timescale 0.5\n"
                  "hold button Fly seconds 0.1\n"
                  "hold axis Horizontal 1 until field /thing ScenarioReader.sum_h > 100 0.1\n"),
              "t.scenario:9: expected field /thing ScenarioReader.sum_h > 100 within 0.1 s, found 9.5");
    // The script stopped on a failed hold, and the axis must be let go on that path too.
    EXPECT_EQ(e.input.axis("Horizontal"), 0.0f);
    EXPECT_FALSE(e.input.button("Fly"));
}

// ---- reading files ----

TEST(ScenarioFile, EndlessAndHugeInputsAreRefused) {
    app::Scenario s;
    std::string err;
    // This device never reaches an end, so the reader has to stop at its size limit instead of
    // waiting for the end of the file.
    EXPECT_FALSE(app::parse_scenario_file("/dev/zero", s, err));
    EXPECT_EQ(err, "/dev/zero: the file is larger than 16 MB");

    // 70000 characters are more than 64 KB, which is 65536. The short line before it shows that
    // the message counts lines from 1 and names the long one.
    std::string line(70000, 'x');
    EXPECT_FALSE(app::parse_scenario_text("t.scenario", "frames 1\n" + line + "\n", s, err));
    EXPECT_EQ(err, "t.scenario:2: the line is longer than 64 KB");

    EXPECT_FALSE(app::parse_scenario_file("/no/such/file.scenario", s, err));
    EXPECT_EQ(err, "/no/such/file.scenario: cannot open the scenario file");
}

TEST(ScenarioFile, ControlBytesInMessagesAreEscaped) {
    app::Scenario s;
    std::string err;
    // The escape and delete bytes come back as visible \x1b and \x7f, in the file name as well as
    // in the text, so a message printed to a terminal cannot clear the screen or change its
    // colours.
    EXPECT_FALSE(app::parse_scenario_text("t\x07.scenario", "\x1b[2J\x1b[31mgone\x7f\n", s, err));
    EXPECT_EQ(err, "t\\x07.scenario:1: unknown verb \"\\x1b[2J\\x1b[31mgone\\x7f\"");
    // The first quoted text is complete, and its backslash and n are two ordinary characters. The
    // second quote opens and never closes, which is what gets reported.
    EXPECT_FALSE(app::parse_scenario_text("t.scenario", "expect text /a \"line\\none\ttab\" \"\r", s, err));
    EXPECT_EQ(err, "t.scenario:1: unclosed quote");
    // Newline, tab and carriage return get their short forms, and other control bytes become \x
    // with two hex digits.
    EXPECT_EQ(app::printable("a\nb\tc\rd\x01"), "a\\nb\\tc\\rd\\x01");
    EXPECT_EQ(app::printable("Vé ok"), "Vé ok") << "UTF-8 passes through";
}

}  // namespace
