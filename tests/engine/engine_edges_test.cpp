// Edges of the object life cycle: moments that change what is being walked, teardown that
// tries to bring things back, scene switches with work still queued, and the cost of a frame.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "engine/animation.hpp"
#include "engine/physics.hpp"
#include "support/engine_fixture.hpp"

// Counts heap allocations while a test asks for it. The rest of the program just allocates.
// Sanitizer builds keep their own allocator (mixing the two is reported as a mismatch).
namespace {
// Gate for the counter: allocations made while it is false, such as those of test setup and of
// gtest, are not counted.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace
#ifndef __SANITIZE_ADDRESS__
// Defined together with the replaced operators below, so the allocation test can tell whether a
// count of zero means anything and skip itself if not.
#define MEDIBOT_COUNT_ALLOCATIONS 1

// Replaces the global operator for the whole test program, so allocations inside the engine and
// the standard library pass through it as well.
void* operator new(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here. Asking for at least one
    // byte keeps a zero-size new valid.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once and comes from malloc
// too.
void* operator new[](std::size_t n) { return ::operator new(n); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // these news are malloc
// Memory handed out above comes from malloc, so the replaced delete forms have to give it back
// with free. The sized forms ignore the size, which free does not need.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace {

// Shared by the probes of a test, because the order of moments across different objects is what is
// checked. The fixture empties it for each test.
std::vector<std::string> g_log;

// Records moments as "<name>:<moment>" and runs a hook a test sets for one moment.
class Probe : public eng::Behaviour {
public:
    using eng::Behaviour::start_sequence;  // the test starts sequences from outside
    // add_component passes no name to the constructor, so the name is left here beforehand. It has
    // to be in place early because when_created logs it, possibly before add_component returns.
    static inline std::string next_name = "p";
    std::string name = next_name;
    std::function<void(Probe&)> on_created, on_enabled, on_disabled, on_destroyed, on_trigger;
    int frames_seen = 0;
    int ticks = 0;

    void note(const char* m) { g_log.push_back(name + ":" + m); }
    // On a copy: a hook may clear or replace itself.
    void run(const std::function<void(Probe&)>& hook) {
        if (auto f = hook) f(*this);
    }
    // As in the other moments with a hook, the note is written first. Moments set off by the hook
    // then appear after the one that caused them.
    void when_created() override {
        note("created");
        run(on_created);
    }
    void when_enabled() override {
        note("enabled");
        run(on_enabled);
    }
    void when_disabled() override {
        note("disabled");
        run(on_disabled);
    }
    void when_destroyed() override {
        note("destroyed");
        run(on_destroyed);
    }
    void first_frame() override { note("first"); }
    void trigger_entry(eng::Collider&) override {
        note("trigger");
        run(on_trigger);
    }
    void every_frame() override { ++frames_seen; }
    void tick() { ++ticks; }

    // Has no end of its own, so the count stops only when the engine drops the sequence. It raises
    // the same counter as tick(), so one number shows both leftover sequences and leftover delayed
    // calls.
    eng::Seq count_frames() {
        for (;;) {
            ++ticks;
            co_await eng::next_frame();
        }
    }
};

// Every per-frame kind of work at once, for the allocation count.
class Busy : public eng::Behaviour {
public:
    using eng::Behaviour::start_sequence;  // the test starts sequences from outside
    long n = 0;
    void every_frame() override { ++n; }
    void after_every_frame() override { ++n; }
    void physics_step() override { ++n; }
    void interface_pass() override { ++n; }
    void trigger_entry(eng::Collider&) override { ++n; }
    // At 17 characters the name does not fit the inline buffer of libstdc++'s std::string, which
    // holds 15. A copy of it made per call would show up as an allocation.
    void tick_along_nicely() { ++n; }
    // Goes through the scaled wait, the next-frame wait and the real-time wait in turn. Looping in
    // one coroutine means its frame is allocated once, at the start, and not while allocations are
    // counted.
    eng::Seq loop() {
        for (;;) {
            co_await eng::wait(0.05);
            co_await eng::next_frame();
            co_await eng::wait_real(0.03);
            ++n;
        }
    }
};

// Holds a scene material the way renderers do.
class Painted : public eng::Behaviour {
public:
    // Does not own the material; the scene does, through its materials map. The pointer is good
    // only as long as somebody keeps that material alive.
    eng::Material* paint = nullptr;
};

struct Registered {
    Registered() {
        eng::register_class<Painted>("EdgePainted").field("paint", &Painted::paint);
        eng::register_class<Probe>("EdgeProbe").op("tick", &Probe::tick);
        eng::register_class<Busy>("EdgeBusy").op("tick_along_nicely", &Busy::tick_along_nicely);
    }
};

class Edges : public test::EngineTest {
protected:
    Edges() {
        static Registered once;
        g_log.clear();
    }
    // Sets the name before adding the component, because the new probe copies next_name while it
    // is constructed.
    Probe& probe(eng::Object& o, std::string n) {
        Probe::next_name = std::move(n);
        return o.add_component<Probe>();
    }
    int count(const std::string& entry) const {
        return static_cast<int>(std::count(g_log.begin(), g_log.end(), entry));
    }
};

TEST_F(Edges, SteadyFrameAllocatesNothing) {
#ifndef MEDIBOT_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocations are not counted under the address sanitizer";
#endif
    std::vector<eng::Collider*> colliders;
    for (int i = 0; i < 20; ++i) {
        auto& o = e.create_object("busy");
        auto& b = o.add_component<Busy>();
        auto& col = o.add_component<eng::BoxCollider>();
        col.is_trigger = true;
        o.set_position({static_cast<float>(i) * 10, 0, 0});
        colliders.push_back(&col);
        b.start_sequence(b.loop(), "loop");
        b.invoke_repeating("tick_along_nicely", 0.01f, 0.02f);
        // An animator whose names are too long to be stored inline in a string.
        auto& a = o.add_component<eng::Animator>();
        a.clips = {eng::AnimClip{"a clip name longer than inline storage", 0.5f,
                                 {{"", eng::AnimProperty::Scale, {{0, {1, 1, 1}}, {0.5f, {2, 2, 2}}}}}, {}}};
        a.controller.states = {{"a state name longer than inline storage", "a clip name longer than inline storage", 1, true}};
    }
    frames(50);  // first frames done, buffers at their working size
    // Trigger deliveries are warmed up separately, so that buffers they need are grown before
    // counting starts.
    for (int i = 0; i < 10; ++i) e.deliver_trigger(*colliders[0], *colliders[1]);
    g_allocations = 0;
    // Between this line and the one that clears the flag there are no gtest checks, since those
    // may allocate and would be counted against the engine.
    g_counting = true;
    for (int i = 0; i < 200; ++i) {
        e.frame(dt);
        // Walks through neighbouring pairs, with the last object paired with the first: at i = 19
        // the pair is 19 and 0.
        e.deliver_trigger(*colliders[size_t(i % 20)], *colliders[size_t((i + 1) % 20)]);
    }
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_EQ(errors(), 0);
}

TEST_F(Edges, OwnObjectTurnedOffInsideItsFirstMoments) {
    // The first probe switches its own object off from inside when_created or when_enabled.
    struct Case {
        bool in_created;
        std::vector<std::string> first, second;  // moments of the first and the next activation
    };
    // Switched off in when_created, the object gets no further and "c" is not even created until
    // the next activation. Switched off in when_enabled, both are already created, so the next
    // activation enables them without creating them again.
    for (const Case& c :
         {Case{true, {"p:created"}, {"c:created", "p:enabled", "c:enabled", "p:first", "c:first"}},
          Case{false,
               {"p:created", "c:created", "p:enabled", "p:disabled"},
               {"p:enabled", "c:enabled", "p:first", "c:first"}}}) {
        SCOPED_TRACE(c.in_created ? "when created" : "when enabled");
        g_log.clear();
        auto& o = e.create_object("o");
        // Inactive while the probes are added, so that their first moments come together in one
        // activation and not one by one as they are added.
        o.set_active(false);
        auto& p = probe(o, "p");
        probe(o, "c");
        auto off = [](Probe& self) {
            // Clearing the hook from inside itself works because Probe::run calls a copy of it.
            self.on_created = self.on_enabled = nullptr;  // the next activation goes through
            self.object().set_active(false);
        };
        (c.in_created ? p.on_created : p.on_enabled) = off;
        o.set_active(true);
        EXPECT_EQ(g_log, c.first);
        EXPECT_FALSE(o.active_in_hierarchy());
        frames(1);
        g_log.clear();
        o.set_active(true);
        frames(1);
        EXPECT_EQ(g_log, c.second);
        // The frame run while the object was off must not be counted; only the one after the
        // second activation is.
        EXPECT_EQ(p.frames_seen, 1);
    }
}

TEST_F(Edges, ParentTurnedBackOnInsideAChildsWhenDisabledLeavesEveryoneEnabled) {
    auto& parent = e.create_object("parent");
    auto& child = parent.add_child("child");
    auto& first = probe(child, "first");
    auto& second = probe(child, "second");
    frames(1);
    // Runs in the middle of the walk that switches the parent's tree off: the first probe is
    // already disabled and the second is not. The walk has to notice that the object is active
    // again and stop.
    first.on_disabled = [&](Probe& self) {
        self.on_disabled = nullptr;
        parent.set_active(true);
    };
    parent.set_active(false);
    EXPECT_TRUE(child.active_in_hierarchy());
    EXPECT_EQ(count("second:disabled"), 0) << "the second probe was switched off after the parent came back";
    frames(1);
    // One frame before the switch and one after it. A probe left disabled by the interrupted walk
    // would still be at 1.
    EXPECT_EQ(first.frames_seen, 2);
    EXPECT_EQ(second.frames_seen, 2);
}

TEST_F(Edges, ReparentingDuringAnActivationFollowsTheNewParent) {
    auto& root = e.create_object("root");
    root.set_active(false);
    auto& shelf = e.create_object("shelf");
    shelf.set_active(false);
    auto& a = root.add_child("a");
    auto& b = root.add_child("b");
    auto& r = probe(root, "root");
    probe(a, "a");
    probe(b, "b");
    // Runs after the root's own moments but before its children are visited, so the walk has both
    // children still ahead when they are moved away.
    r.on_enabled = [&](Probe& self) {
        self.on_enabled = nullptr;
        a.set_parent(&shelf);  // into an inactive parent: not created yet
        b.set_parent(nullptr);  // to the root: still active, created once
    };
    root.set_active(true);
    // b gets its moments once, although both its move and the interrupted walk could have given
    // them. a is absent because its new parent is inactive.
    EXPECT_EQ(g_log, (std::vector<std::string>{"root:created", "root:enabled", "b:created", "b:enabled"}));
    EXPECT_FALSE(a.active_in_hierarchy());
    EXPECT_TRUE(b.active_in_hierarchy());
    // Only now does a become active, and its creation, put off by the move, takes place exactly
    // once.
    shelf.set_active(true);
    EXPECT_EQ(count("a:created"), 1);
    EXPECT_EQ(count("a:enabled"), 1);
}

TEST_F(Edges, TriggerDeliveredFromInsideATriggerMomentReachesEveryoneOnce) {
    auto pair = [&](const char* name) -> eng::Collider& {
        auto& o = e.create_object(name);
        probe(o, std::string(name) + "1");
        probe(o, std::string(name) + "2");
        return o.add_component<eng::SphereCollider>();
    };
    auto& a = pair("a");
    auto& b = pair("b");
    auto& c = pair("c");
    auto& d = pair("d");
    // get_component returns the first probe, a1, so the nested delivery starts while a2, b1 and b2
    // are still waiting for theirs.
    a.object().get_component<Probe>()->on_trigger = [&](Probe& self) {
        self.on_trigger = nullptr;
        // Six more probes make the nested delivery reach more hearers than the outer one, which
        // could overwrite or move a list the outer delivery is still reading.
        for (int i = 0; i < 6; ++i) c.object().add_component<Probe>().name = "c+";  // grows the hearers
        e.deliver_trigger(c, d);
    };
    g_log.clear();
    e.deliver_trigger(a, b);
    // Adding the probes also logs their created and enabled moments; only trigger entries matter
    // for the order below.
    std::erase_if(g_log, [](const std::string& m) { return !m.ends_with(":trigger"); });
    // The nested delivery runs to its end inside the first hearer's moment: a1, then eight on c
    // and two on d, then a2, b1 and b2, 14 entries in all.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a1:trigger", "c1:trigger", "c2:trigger", "c+:trigger", "c+:trigger",
                                               "c+:trigger", "c+:trigger", "c+:trigger", "c+:trigger", "d1:trigger",
                                               "d2:trigger", "a2:trigger", "b1:trigger", "b2:trigger"}));
}

TEST_F(Edges, WhatWhenDestroyedAddsToItsDyingObjectGoesWithIt) {
    auto& o = e.create_object("o");
    auto& p = probe(o, "p");
    eng::Ref<eng::Object> added_child;
    eng::Ref<eng::Component> added_component;
    p.on_destroyed = [&](Probe& self) {
        self.on_destroyed = nullptr;
        added_child = &self.object().add_child("late child");
        // Eight additions are meant to outgrow the component list while it is being walked. The
        // reference ends up on the last one added, the one most easily missed.
        for (int i = 0; i < 8; ++i) added_component = &self.object().add_component<Busy>();  // grows the list
    };
    o.destroy();
    frames(1);
    // The references become empty once their targets are destroyed, so these two checks show that
    // the late additions did not survive their object.
    EXPECT_FALSE(added_child);
    EXPECT_FALSE(added_component);
    frames(2);
    EXPECT_EQ(errors(), 0);
}

TEST_F(Edges, DestroyedThingsCannotComeBackFromTheirLastMoments) {
    // A component's last moments try to keep it alive: turning itself or its object back on,
    // starting a sequence or a delayed call. None of it outlives the destruction.
    struct Case {
        const char* what;
        bool whole_object;
        std::function<void(Probe&)> hook;
    };
    auto seq = [](Probe& self) { self.start_sequence(self.count_frames(), "count_frames"); };
    for (const Case& c : {
             // Disables first so that the following enable is a real change and not a call that
             // finds the component already enabled.
             Case{"component re-enables itself", false,
                  [](Probe& s) {
                      s.set_enabled(false);
                      s.set_enabled(true);
                  }},
             Case{"component starts a sequence", false, seq},
             Case{"component calls itself later", false, [](Probe& s) { s.invoke_repeating("tick", 0.02f, 0.02f); }},
             Case{"object turns itself back on", true, [](Probe& s) { s.object().set_active(true); }},
         }) {
        SCOPED_TRACE(c.what);
        auto& o = e.create_object("o");
        auto& p = probe(o, "p");
        eng::Ref<Probe> ref(p);
        frames(1);
        // The same hook is set for both last moments, so the attempt is made while being disabled
        // and again while being destroyed.
        p.on_disabled = c.hook;
        p.on_destroyed = c.hook;
        if (c.whole_object) o.destroy();
        else e.destroy(p);
        frames(1);
        ASSERT_FALSE(ref);
        int seen = p.frames_seen, ticks = p.ticks;
        frames(5);
        EXPECT_EQ(p.frames_seen, seen);
        EXPECT_EQ(p.ticks, ticks);
        EXPECT_EQ(e.live_sequences(), 0u);
        EXPECT_FALSE(p.is_invoking());
        e.log.clear();
    }
}

TEST_F(Edges, ReparentingKeptRootsWorksAndDyingObjectsStayPut) {
    auto& kept = e.create_object("kept");
    // Marked as kept first, so the moves below also take the object out of, and back into, the
    // roots that survive a scene switch.
    e.keep_across_loads(kept);
    auto& holder = e.create_object("holder");
    kept.set_parent(&holder);
    EXPECT_EQ(kept.parent(), &holder);
    EXPECT_EQ(e.find_path("/holder/kept"), &kept);
    kept.set_parent(nullptr);
    EXPECT_EQ(e.find_path("/kept"), &kept);
    EXPECT_EQ(errors(), 0);

    // A child that tries to leave its parent while both are being destroyed stays and goes too.
    auto& parent = e.create_object("parent");
    auto& child = parent.add_child("child");
    auto& leaver = probe(child, "leaver");
    // Leaving the parent now would change the list of children that is being walked. The move is
    // refused with a setup error, which is the single error counted below.
    leaver.on_destroyed = [](Probe& self) { self.object().set_parent(nullptr); };
    auto& other = parent.add_child("other");
    eng::Ref<eng::Object> rc(child), ro(other);
    parent.destroy();
    frames(1);
    EXPECT_FALSE(rc);
    EXPECT_FALSE(ro) << "the sibling after the leaver is destroyed too";
    EXPECT_EQ(e.find_any("child"), nullptr);
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(logged_part("Setup error in EdgeProbe on /parent/child (when destroyed): cannot move"));
}

TEST_F(Edges, SceneSwitchWithWorkQueuedLeavesNothingBehind) {
    auto& kept = e.create_object("kept");
    auto& kp = probe(kept, "kept");
    e.keep_across_loads(kept);
    frames(1);

    auto& doomed = e.create_object("doomed");
    auto& d = probe(doomed, "doomed");  // its first frame is still pending
    d.start_sequence(d.count_frames(), "count_frames");
    d.invoke_repeating("tick", 0.1f, 0.1f);
    // Several kinds of work are now waiting for the doomed object: its first frame, a sequence, a
    // repeating call and a delayed destroy. The scene switch has to drop them together with it.
    doomed.destroy(0.5f);
    auto& child = doomed.add_child("child");
    child.destroy();
    // Its last moment makes an object that makes work of its own.
    eng::Ref<eng::Object> spawned;
    Probe* spawned_probe = nullptr;
    // Runs during the unload itself, so the spawned object appears after the switch has begun. A
    // single pass over the objects present at the start would miss it.
    d.on_destroyed = [&](Probe&) {
        auto& s = e.create_object("spawned");
        spawned = &s;
        spawned_probe = &probe(s, "spawned");
        spawned_probe->start_sequence(spawned_probe->count_frames(), "count_frames");
        spawned_probe->invoke_repeating("tick", 0.02f, 0.02f);
    };
    kp.invoke("tick", 0.1f);
    e.destroy(kept, 0.3f);

    // No frame runs before the next checks: unloading is complete, including the sequences, when
    // install_scene returns.
    e.install_scene(std::make_unique<eng::Scene>());
    EXPECT_FALSE(spawned);
    EXPECT_EQ(count("spawned:created"), 1);
    EXPECT_EQ(count("spawned:destroyed"), 1) << "objects made by unload moments are unloaded too";
    EXPECT_EQ(e.live_sequences(), 0u);
    // 20 frames are 0.4 s, enough for the kept object's call at 0.1 s and its destroy at 0.3 s to
    // come due after the switch.
    frames(20);
    EXPECT_EQ(count("doomed:first"), 0);
    EXPECT_EQ(count("doomed:destroyed"), 1);
    EXPECT_EQ(kp.ticks, 1) << "the kept object's delayed call survives the switch";
    EXPECT_EQ(count("kept:destroyed"), 1) << "and so does its delayed destroy";
    EXPECT_EQ(e.find_any("kept"), nullptr);
    e.install_scene(std::make_unique<eng::Scene>());
    frames(2);
    EXPECT_EQ(errors(), 0);
}

TEST_F(Edges, KeptObjectsKeepTheMaterialsOfTheirScene) {
    auto first = std::make_unique<eng::Scene>();
    auto& m = first->materials["paint"];
    m = std::make_unique<eng::Material>();
    m->name = "paint";
    first->roots.push_back(std::make_unique<eng::Object>("car"));
    // The flag is set on the object directly because the scene is not installed yet.
    first->roots.back()->keep_across_loads = true;
    auto& painted = first->roots.back()->add_component<Painted>();
    painted.paint = m.get();
    e.install_scene(std::move(first));
    // Three switches put the scene that brought the material well out of use. If the material went
    // with it, the kept object's pointer would be left dangling.
    for (int i = 0; i < 3; ++i) e.install_scene(std::make_unique<eng::Scene>());
    ASSERT_EQ(e.find("car"), &painted.object());
    EXPECT_EQ(painted.paint->name, "paint");
    // Read through the registered field, a material pointer gives the material's name, so this
    // path needs the material alive as well.
    EXPECT_EQ(painted.info().field("paint")->get(painted), "paint");
}

TEST_F(Edges, DestroyTwiceAndParentAndChildInOneFrame) {
    for (bool child_first : {true, false}) {
        SCOPED_TRACE(child_first);
        g_log.clear();
        auto& parent = e.create_object("parent");
        auto& child = parent.add_child("child");
        probe(parent, "parent");
        probe(child, "child");
        eng::Ref<eng::Object> rp(parent), rc(child);
        if (child_first) child.destroy();
        parent.destroy();
        parent.destroy();
        // The child goes with its parent in the next frame, while its own delayed destroy is still
        // 0.1 s away. The ten frames below, 0.2 s, let that entry come due with its target already
        // gone.
        if (!child_first) child.destroy(0.1f);
        frames(10);
        EXPECT_FALSE(rp);
        EXPECT_FALSE(rc);
        EXPECT_EQ(count("parent:destroyed"), 1);
        EXPECT_EQ(count("child:destroyed"), 1);
        // A switch of scenes right after gives anything still queued or half removed another
        // chance to be destroyed a second time.
        e.install_scene(std::make_unique<eng::Scene>());
        EXPECT_FALSE(rc);
    }
}

TEST_F(Edges, AnyThrownValueIsOneErrorLineAndTheFrameGoesOn) {
    struct Thrower : eng::Behaviour {
        int after = 0;
        // Throws an int, which a handler for std::exception does not catch. With no message to
        // take from it, the log line says "unknown error".
        void every_frame() override { throw 42; }
        void after_every_frame() override { ++after; }
    };
    static bool reg = (eng::register_class<Thrower>("EdgeThrower"), true);
    (void)reg;
    auto& t = e.create_object("thrower").add_component<Thrower>();
    EXPECT_NO_THROW(frames(2));
    // The throw ends only that one moment: the later moment of the same component still runs in
    // both frames, and each frame logs one line.
    EXPECT_EQ(t.after, 2);
    EXPECT_EQ(errors(), 2);
    EXPECT_TRUE(logged("Setup error in EdgeThrower on /thrower (every frame): unknown error"));
}

TEST_F(Edges, TimeScaleRefusesWhatIsNotAFiniteNumberOfZeroOrMore) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    e.time.scale = 0.5f;
    int refused = 0;
    // The last value lies just below zero, so a check that tolerates small negative numbers would
    // be caught.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, -1.0f, -1e-6f}) {
        e.time.scale = bad;
        // A refused value leaves the earlier scale in place; it is not replaced by 0 or by 1.
        EXPECT_FLOAT_EQ(e.time.scale, 0.5f) << bad << " was taken";
        EXPECT_EQ(errors(), ++refused) << "one line for " << bad;
    }
    EXPECT_TRUE(logged_part("Time scale nan refused: it must be a finite number, 0 or more (it stays 0.5)"));
    frames(1);
    EXPECT_TRUE(std::isfinite(e.time.time));
    // A huge but finite scale is taken; its frame delta stays within the float range.
    EXPECT_TRUE(e.time.scale.set(3e38f));
    // 10 s at a scale of 3e38 would be 3e39, beyond the largest float of about 3.4e38, so an
    // unlimited product would become infinite and spoil the running time too.
    e.frame(10);
    EXPECT_TRUE(std::isfinite(e.time.delta));
    EXPECT_TRUE(std::isfinite(e.time.time));
    e.time.scale = 0;
    EXPECT_FLOAT_EQ(e.time.scale, 0) << "0 pauses";
}

}  // namespace
