// Order of moments, sequences, delayed calls, physics steps, destroying and setup errors.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/engine_fixture.hpp"

namespace {

// Shared by all tracers and tests; the fixture's constructor empties it before each test.
std::vector<std::string> g_trace;

// Records every moment it sees as "<name>:<moment>".
class Tracer : public eng::Behaviour {
public:
    static inline std::string next_name = "t";  // moments can run inside add_component
    // Read while the object is being constructed, so "created" already carries the right name.
    // Setting tag_name on the reference add_component returns would be too late for that moment.
    std::string tag_name = next_name;
    void note(const char* m) { g_trace.push_back(tag_name + ":" + m); }
    void when_created() override { note("created"); }
    void when_enabled() override { note("enabled"); }
    void when_disabled() override { note("disabled"); }
    void first_frame() override { note("first"); }
    void every_frame() override { note("frame"); }
    void after_every_frame() override { note("after"); }
    void when_destroyed() override { note("destroyed"); }
};

class Stepper : public eng::Behaviour {
public:
    int steps = 0;
    void physics_step() override { ++steps; }
};

// Sequences and delayed calls under test.
class Seqs : public eng::Behaviour {
public:
    using eng::Behaviour::start_sequence;  // the test starts sequences from outside
    int ticks = 0;
    int pings = 0;
    std::vector<double> stamps;
    // Left empty on purpose: going through it raises the setup error that the sequence tests
    // expect.
    eng::Ref<eng::Object> missing;

    void ping() { ++pings; }
    void boom() { missing->set_active(false); }

    // Counts before it waits, so starting it gives one tick at once and each later frame adds one:
    // after three frames ticks is 4.
    eng::Seq count_frames(int n) {
        for (int i = 0; i < n; ++i) {
            ++ticks;
            co_await eng::next_frame();
        }
    }
    // Both stamps are in real time, also for a game wait, so a wait under any time scale can be
    // measured in real seconds. One stamp means still waiting, two mean resumed.
    eng::Seq timed(double wait, bool real) {
        stamps.push_back(eng::time().real_time);
        if (real) co_await eng::wait_real(wait);
        else co_await eng::wait(wait);
        stamps.push_back(eng::time().real_time);
    }
    eng::Seq zero_wait() {
        ++ticks;
        co_await eng::wait(0);
        ++ticks;
    }
    eng::Seq fails_then_stops() {
        co_await eng::wait(0.1);
        // The tick below must stay out of reach; the test would see it as a count one too high.
        missing->set_active(true);  // setup error: ends the sequence
        ++ticks;
    }
    eng::Seq starts_another() {
        co_await eng::wait(0.1);
        start_sequence(zero_wait(), "zero_wait");  // runs to its first wait at once
        ++ticks;
    }
    // Ticks ends at 1: the first tick comes after the deactivation, the second lies behind a wait
    // that never resumes.
    eng::Seq deactivates_self() {
        co_await eng::wait(0.1);
        object().set_active(false);
        ++ticks;  // still runs up to the next wait
        co_await eng::wait(0.1);
        ++ticks;
    }
};

class Counter : public eng::Behaviour {
public:
    static int made;
    static eng::Instance<Counter> instance;
    int value = 7;
    void when_created() override {
        ++made;
        // The newest Counter takes over the instance.
        instance = this;
    }
};
int Counter::made = 0;
eng::Instance<Counter> Counter::instance;

// The registration sits in a constructor so that one static object in the fixture can run it. The
// names given to op are the ones invoke looks up.
struct Registered {
    Registered() {
        eng::register_class<Tracer>("LifecycleTracer").field("tag_name", &Tracer::tag_name);
        eng::register_class<Stepper>("LifecycleStepper");
        eng::register_class<Seqs>("LifecycleSeqs").op("ping", &Seqs::ping).op("boom", &Seqs::boom);
        eng::register_class<Counter>("LifecycleCounter")
            .static_field("made", &Counter::made)
            .static_field("instance", &Counter::instance);
    }
};

class Lifecycle : public test::EngineTest {
protected:
    Lifecycle() {
        // The fixture is built anew for each test, but a static local is built once per process,
        // so no class is registered twice.
        static Registered once;
        g_trace.clear();
    }
    // Sets the name before adding the component, because Tracer copies it during construction.
    Tracer& tracer(eng::Object& o, std::string n) {
        Tracer::next_name = std::move(n);
        return o.add_component<Tracer>();
    }
};

TEST_F(Lifecycle, ActivationRunsCreatedThenEnabledDepthFirstBeforeReturning) {
    auto& root = e.create_object("root");
    // The root goes inactive before children and tracers are added, so no moment runs until the
    // whole tree stands and is switched on in one call.
    root.set_active(false);
    auto& a = root.add_child("a");
    auto& a1 = a.add_child("a1");
    auto& b = root.add_child("b");
    tracer(root, "root");
    tracer(a, "a");
    tracer(a1, "a1");
    tracer(b, "b");
    // This object is inactive in its own right, so activating the root does not reach it and the
    // expected trace has no "off" entry.
    auto& off = b.add_child("off");
    off.set_active(false);
    tracer(off, "off");
    EXPECT_TRUE(g_trace.empty()) << "an inactive object is not created yet";

    root.set_active(true);
    std::vector<std::string> want{"root:created", "root:enabled", "a:created",  "a:enabled",
                                  "a1:created",   "a1:enabled",   "b:created",  "b:enabled"};
    EXPECT_EQ(g_trace, want);
    EXPECT_TRUE(a1.active_in_hierarchy());
    EXPECT_FALSE(off.active_in_hierarchy());
}

TEST_F(Lifecycle, FirstFrameIsDeferredAndRunsOnceBeforeEveryFrame) {
    auto& o = e.create_object("o");
    tracer(o, "o");
    EXPECT_EQ(g_trace, (std::vector<std::string>{"o:created", "o:enabled"}));
    frames(2);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"o:created", "o:enabled", "o:first", "o:frame", "o:after",
                                                 "o:frame", "o:after"}));
}

TEST_F(Lifecycle, DisableAndEnableRunTheirMomentsButNotCreatedOrFirstAgain) {
    auto& o = e.create_object("o");
    auto& t = tracer(o, "o");
    frames(1);
    g_trace.clear();
    // The trace by step: disabling gives "disabled" and the next frame adds nothing; enabling
    // gives "enabled"; the object going off and on gives the second pair; the last frame gives
    // "frame" and "after", without "first".
    t.set_enabled(false);
    frames(1);
    t.set_enabled(true);
    o.set_active(false);
    o.set_active(true);
    frames(1);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"o:disabled", "o:enabled", "o:disabled", "o:enabled", "o:frame",
                                                 "o:after"}));
}

TEST_F(Lifecycle, DisabledBeforeItsFirstFrameWaitsForTheNextEnable) {
    auto& o = e.create_object("o");
    auto& t = tracer(o, "o");
    // Switched off before any frame has run, so "first" is still owed and must come with the first
    // frame after enabling.
    t.set_enabled(false);
    frames(2);
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "o:first"), 0);
    t.set_enabled(true);
    frames(1);
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "o:first"), 1);
}

// Only a behaviour starts a sequence, and only its own: the engine's form is out of reach.
template <class E>
concept StartsForOthers = requires(E& e, eng::Component& c) { e.start_sequence(c, eng::Seq(nullptr), "x"); };
// A requires expression also turns false when the member exists but is not accessible, so this
// stops compiling if the engine's start_sequence becomes public.
static_assert(!StartsForOthers<eng::Engine>);

TEST_F(Lifecycle, SequenceStopsOnDeactivationButNotOnDisable) {
    auto& o = e.create_object("o");
    auto& s = o.add_component<Seqs>();
    s.start_sequence(s.count_frames(100), "count_frames");
    EXPECT_EQ(s.ticks, 1) << "runs at once up to its first wait";
    s.set_enabled(false);
    frames(3);
    EXPECT_EQ(s.ticks, 4);
    o.set_active(false);
    frames(3);
    // Reactivating must not revive the sequence: ticks stays at 4 although count_frames had 96
    // rounds left.
    o.set_active(true);
    frames(3);
    EXPECT_EQ(s.ticks, 4) << "a deactivated object's sequences are gone for good";
    EXPECT_EQ(e.live_sequences(), 0u);
}

TEST_F(Lifecycle, ZeroWaitResumesNextFrame) {
    auto& s = e.create_object("o").add_component<Seqs>();
    s.start_sequence(s.zero_wait(), "zero_wait");
    EXPECT_EQ(s.ticks, 1);
    frames(1);
    EXPECT_EQ(s.ticks, 2);
}

TEST_F(Lifecycle, WaitsEndOnTheExactFrame) {
    struct Case {
        float scale;
        bool real;
        double wait;
        double real_elapsed;  // real seconds until it resumes
    };
    // Under scale 0.1 a game wait of 1.0 takes 10 real seconds, while a real wait of 19.5 stays
    // 19.5 under any scale, and even scale 0 does not hold one up.
    for (Case c : {Case{1, false, 5.6, 5.6}, Case{0.1f, false, 1.0, 10.0}, Case{0.1f, true, 19.5, 19.5},
                   Case{0.01f, true, 19.5, 19.5}, Case{0, true, 2.0, 2.0}}) {
        // Each case gets its own engine, so clock, scale and sequences start fresh.
        eng::Engine local;
        local.log.echo = false;
        local.time.scale = c.scale;
        auto& s = local.create_object("o").add_component<Seqs>();
        s.start_sequence(s.timed(c.wait, c.real), "timed");
        // At 0.02 s a frame, 5.6 s is 280 frames: the loop runs 279 with the sequence still
        // waiting, and the next frame must resume it. Rounding is needed because the division can
        // land just beside the whole number.
        long want = std::lround(c.real_elapsed / 0.02);
        for (long i = 0; i < want - 1; ++i) local.frame(0.02f);
        EXPECT_EQ(s.stamps.size(), 1u) << "scale " << c.scale << " wait " << c.wait << " resumed early";
        local.frame(0.02f);
        // ASSERT rather than EXPECT, since stamps[1] is read next and would be out of range if the
        // sequence had not resumed.
        ASSERT_EQ(s.stamps.size(), 2u) << "scale " << c.scale << " wait " << c.wait << " resumed late";
        EXPECT_NEAR(s.stamps[1] - s.stamps[0], c.real_elapsed, 1e-6);
    }
}

TEST_F(Lifecycle, GameWaitNeverEndsUnderTimeScaleZero) {
    e.time.scale = 0;
    auto& s = e.create_object("o").add_component<Seqs>();
    s.start_sequence(s.timed(0.5, false), "timed");
    // Real time passes here but game time stands still, so the second stamp never comes.
    run(10);
    EXPECT_EQ(s.stamps.size(), 1u);
}

TEST_F(Lifecycle, SequenceStartedInsideAnothersStepRunsAtOnce) {
    auto& s = e.create_object("o").add_component<Seqs>();
    s.start_sequence(s.starts_another(), "starts_another");
    // The outer wait of 0.1 s ends within this run. The inner sequence ticks once inside
    // start_sequence, then the outer ticks, which makes 2; the inner one's second tick needs
    // another frame.
    run(0.1);
    EXPECT_EQ(s.ticks, 2) << "the inner one ran to its first wait, then the outer finished";
    frames(1);
    EXPECT_EQ(s.ticks, 3);
    EXPECT_EQ(e.live_sequences(), 0u);
}

TEST_F(Lifecycle, SequenceDeactivatingItsOwnObjectRunsToItsNextWaitOnly) {
    auto& o = e.create_object("o");
    auto& s = o.add_component<Seqs>();
    s.start_sequence(s.deactivates_self(), "deactivates_self");
    run(1);
    EXPECT_EQ(s.ticks, 1);
    EXPECT_FALSE(o.active_self());
    EXPECT_EQ(e.live_sequences(), 0u);
}

TEST_F(Lifecycle, SetupErrorInASequenceIsLoggedAndEndsOnlyThatSequence) {
    auto& s = e.create_object("o").add_component<Seqs>();
    s.start_sequence(s.fails_then_stops(), "fails_then_stops");
    s.start_sequence(s.count_frames(20), "count_frames");
    run(0.2);
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(logged_part("LifecycleSeqs"));
    EXPECT_TRUE(logged_part("sequence fails_then_stops"));
    EXPECT_TRUE(logged_part("reference not set"));
    // One tick at the start and one for each of the ten frames in 0.2 s.
    EXPECT_EQ(s.ticks, 11) << "the other sequence goes on";
}

TEST_F(Lifecycle, SetupErrorInAMomentIsLoggedAndTheFrameGoesOn) {
    struct Broken : eng::Behaviour {
        eng::List<eng::Ref<eng::Object>> items;
        // The list is empty, so index 3 raises a setup error in each frame.
        void every_frame() override { items[3]->set_active(false); }
    };
    // The static makes the registration run once per process, even if the test is repeated.
    static bool reg = (eng::register_class<Broken>("LifecycleBroken"), true);
    (void)reg;
    e.create_object("bad").add_component<Broken>();
    auto& t = tracer(e.create_object("good"), "good");
    (void)t;
    frames(2);
    // One error per frame: the failing behaviour is not switched off after the first, and the
    // tracer on the other object still gets both frames.
    EXPECT_EQ(errors(), 2);
    EXPECT_TRUE(logged_part("LifecycleBroken on /bad (every frame): index 3 outside a list of 0"));
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "good:frame"), 2);
}

TEST_F(Lifecycle, DelayedCallsRunWhileInactiveAndEndWithCancelAll) {
    auto& o = e.create_object("o");
    auto& s = o.add_component<Seqs>();
    // The single call is due at 0.5 s and the repeating one at 1.0, 2.0, 3.0 and so on. The runs
    // stop at 0.48 s (no pings), 0.52 s (one) and 2.52 s (three).
    s.invoke("ping", 0.5f);
    s.invoke_repeating("ping", 1.0f, 1.0f);
    o.set_active(false);
    run(0.48);
    EXPECT_EQ(s.pings, 0);
    run(0.04);
    EXPECT_EQ(s.pings, 1) << "runs though its object is inactive";
    run(2.0);
    EXPECT_EQ(s.pings, 3);
    EXPECT_TRUE(s.is_invoking("ping"));
    s.cancel_invokes();
    // Without the cancel, pings due at 3.0, 4.0 and 5.0 s would fall into this run.
    run(3);
    EXPECT_EQ(s.pings, 3);
    EXPECT_FALSE(s.is_invoking());
}

TEST_F(Lifecycle, DelayedCallOfUnknownOperationIsLoggedNotCalled) {
    auto& s = e.create_object("o").add_component<Seqs>();
    s.invoke("no_such_op", 0.1f);
    // Runs well past the delay, so the check holds whether the name is turned down at once or when
    // the call is due.
    run(1);
    EXPECT_TRUE(logged_part("no_such_op"));
}

TEST_F(Lifecycle, DelayedCallEndsWithItsObjectsDestruction) {
    auto& o = e.create_object("o");
    auto& s = o.add_component<Seqs>();
    s.invoke_repeating("ping", 0.1f, 0.1f);
    run(0.3);
    int before = s.pings;
    // The calls at 0.1, 0.2 and 0.3 s have run by now. Reading s after this is allowed only
    // because no scene is unloaded before the test ends.
    o.destroy();
    run(1);
    EXPECT_EQ(before, 3);
    EXPECT_EQ(s.pings, 3) << "memory stays readable until unload; no calls after destroy";
}

TEST_F(Lifecycle, PhysicsStepCountsFollowTheTimeScale) {
    struct Case {
        float scale;
        int frames;
        int steps;
    };
    // Physics steps follow game time in steps of 0.02 s. 500 frames of 0.02 s at scale 0.1 make
    // one game second, so 50 steps; 60 frames of 1/60 s also make one second, so some frames have
    // no step.
    for (Case c : {Case{1, 50, 50}, Case{0.1f, 500, 50}, Case{0, 100, 0}, Case{1, 60, 50}}) {
        eng::Engine local;
        local.log.echo = false;
        local.time.scale = c.scale;
        auto& st = local.create_object("o").add_component<Stepper>();
        // The frame count picks the frame length: a new case with 60 frames gets 1/60 s, any other
        // count gets 0.02 s.
        float frame_dt = c.frames == 60 ? 1.0f / 60 : 0.02f;
        for (int i = 0; i < c.frames; ++i) local.frame(frame_dt);
        EXPECT_EQ(st.steps, c.steps) << "scale " << c.scale << " frames " << c.frames;
    }
}

TEST_F(Lifecycle, DestroyHappensAtTheEndOfTheFrameOrAfterADelay) {
    auto& a = e.create_object("a");
    tracer(a, "a");
    auto& b = e.create_object("b");
    tracer(b, "b");
    eng::Ref<eng::Object> ra(a), rb(b);
    frames(1);
    // Drops the moments of the first frame, so the counts at the end cover only what destroying
    // causes.
    g_trace.clear();
    a.destroy();
    EXPECT_TRUE(ra) << "still there until the frame ends";
    // Due one second from here: the frame below and the run of 0.94 s reach 0.96 s with b still
    // there, and 0.04 s more completes the second.
    b.destroy(1.0f);
    frames(1);
    EXPECT_FALSE(ra);
    EXPECT_EQ(e.find("a"), nullptr);
    EXPECT_TRUE(rb);
    run(0.94);
    EXPECT_TRUE(rb);
    run(0.04);
    EXPECT_FALSE(rb);
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "a:destroyed"), 1);
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "b:destroyed"), 1);
    // An active object is disabled on its way out, once, and not a second time by the destruction
    // itself.
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "a:disabled"), 1);
}

TEST_F(Lifecycle, StaticInstanceStaysReadableAfterDestroyUntilSceneUnload) {
    auto& o = e.create_object("o");
    // 42 differs from the default of 7, so reading it back later shows the object's own data and
    // not a fresh Counter.
    o.add_component<Counter>().value = 42;
    o.destroy();
    frames(1);
    EXPECT_FALSE(Counter::instance) << "tests empty once destroyed";
    EXPECT_EQ(Counter::instance->value, 42) << "but its data stays readable";
    // Replacing the scene frees the destroyed object's memory; from then on the static instance
    // must throw instead of reaching into it.
    e.install_scene(std::make_unique<eng::Scene>());
    EXPECT_THROW((void)Counter::instance->value, eng::SetupError);
}

TEST_F(Lifecycle, StaticsResetOnlyByTheResetHook) {
    e.create_object("o").add_component<Counter>();
    e.install_scene(std::make_unique<eng::Scene>());
    EXPECT_EQ(Counter::made, 1) << "statics survive scene loads";
    // Puts each registered static back, which no scene load does; a class must list its static
    // with static_field to take part.
    eng::Registry::get().reset_statics();
    EXPECT_EQ(Counter::made, 0);
    // The registry hands a static out as text, hence the comparison with "0".
    EXPECT_EQ(eng::Registry::get().find("LifecycleCounter")->static_field("made")->get(), "0");
}

TEST_F(Lifecycle, FindingSkipsInactiveObjects) {
    auto& a = e.create_object("a");
    a.tag = "Player";
    auto& b = e.create_object("b");
    b.tag = "Player";
    // b shares the tag but is inactive, so the tag searches must return a alone; find_any is the
    // search that still sees b.
    b.set_active(false);
    auto& c = a.add_child("c");
    EXPECT_EQ(e.find_with_tag("Player"), &a);
    EXPECT_EQ(e.find_all_with_tag("Player").size(), 1u);
    EXPECT_EQ(e.find("b"), nullptr);
    EXPECT_EQ(e.find_any("b"), &b);
    EXPECT_EQ(e.find_path("/a/c"), &c);
    // a has the single child c at index 0, so index 1 is the first one out of range.
    EXPECT_THROW(a.child(1), eng::SetupError);
}

TEST_F(Lifecycle, BackgroundLoadHoldsAtNinetyPercentWhileTheGateIsClosed) {
    e.scene_list = {{0, "one", ""}, {1, "two", ""}};
    // Builds the scene in code in place of a scene file; the object's name carries the entry's
    // name, so the test can tell which entry was loaded.
    e.builder = [](const eng::SceneEntry& en, std::string&) {
        auto s = std::make_unique<eng::Scene>();
        auto o = std::make_unique<eng::Object>("from_" + en.name);
        o->add_component<Tracer>().tag_name = en.name;
        s->roots.push_back(std::move(o));
        return s;
    };
    auto op = e.load_scene_async("two");
    // Closes the gate before any frame runs. The load may then get as far as 0.9 but must not
    // replace the running scene, whose name is still empty.
    op->allow_activation = false;
    run(2);
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    EXPECT_FALSE(op->done);
    EXPECT_EQ(e.scene().name, "");
    op->allow_activation = true;
    // One frame after the gate opens is enough to finish the load and swap the scenes.
    frames(1);
    EXPECT_TRUE(op->done);
    EXPECT_FLOAT_EQ(op->progress, 1.0f);
    EXPECT_EQ(e.scene().name, "two");
    EXPECT_NE(e.find("from_two"), nullptr);
}

TEST_F(Lifecycle, LoadingAnUnknownOrBrokenSceneKeepsTheRunningOne) {
    e.scene_list = {{0, "bad", "bad.json"}};
    // A builder reports failure by returning null and putting the reason in err; that text must
    // reach the log.
    e.builder = [](const eng::SceneEntry&, std::string& err) -> std::unique_ptr<eng::Scene> {
        err = "bad.json: broken";
        return nullptr;
    };
    e.create_object("keep_me");
    // Two ways to fail: "nope" is not in the list at all, while "bad" is listed but its builder
    // gives no scene.
    EXPECT_FALSE(e.load_scene("nope"));
    EXPECT_FALSE(e.load_scene("bad"));
    // A frame passes before the check, so a scene change put off to the frame's end would show up
    // too.
    frames(1);
    EXPECT_NE(e.find("keep_me"), nullptr);
    EXPECT_TRUE(logged("bad.json: broken"));
    EXPECT_TRUE(logged_part("\"nope\" is not in the scene list"));
}

TEST_F(Lifecycle, KeptObjectsSurviveLoads) {
    auto& k = e.create_object("kept");
    // Has to come before the scene is replaced; the object created next is not marked and goes
    // with the old scene.
    e.keep_across_loads(k);
    e.create_object("gone");
    e.install_scene(std::make_unique<eng::Scene>());
    EXPECT_NE(e.find("kept"), nullptr);
    EXPECT_EQ(e.find("gone"), nullptr);
}

}  // namespace

namespace {

// Stand-in loader context for bindings built in code.
struct PathContext : eng::LoadContext {
    eng::Engine& e;
    explicit PathContext(eng::Engine& en) : e(en) {}
    // Ignores the object the binding belongs to and looks the path up from the scene's roots, so
    // targets must be written in full, as "/panel".
    eng::Object* resolve(eng::Object&, std::string_view p) override { return e.find_path(p); }
    eng::Material* material(std::string_view) override { return nullptr; }
    // Must not return, so it throws the same error type the tests check for.
    [[noreturn]] void fail(std::string reason) override { throw eng::SetupError(reason); }
};

TEST_F(Lifecycle, BindingShowsAndHidesItsTargetObject) {
    auto& panel = e.create_object("panel");
    auto& other = e.create_object("other");
    // Each object starts in the state opposite to the one its binding sets, so both checks after
    // firing show a real change.
    other.set_active(false);
    PathContext ctx(e);
    ctx.self = &panel;
    eng::Event ev;
    eng::FieldCodec<eng::Event>::read(
        ev, eng::json::parse(R"([{"target": "/panel", "call": "Object.set_active", "arg": false},
                                 {"target": "/other", "call": "Object.set_active", "arg": true}])"),
        ctx);
    // One fire runs both bindings in the list, each with its own stored argument.
    ev.fire();
    EXPECT_FALSE(panel.active_self());
    EXPECT_TRUE(other.active_self());
    // set_active needs its argument: leaving "arg" out must fail while the binding is read, not
    // later when the event fires.
    EXPECT_THROW(eng::FieldCodec<eng::Event>::read(
                     ev, eng::json::parse(R"([{"target": "/panel", "call": "Object.set_active"}])"), ctx),
                 eng::SetupError);
}

}  // namespace
