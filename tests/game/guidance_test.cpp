// Guide line, marker arrow and walking figures.
#include "engine/animation.hpp"
#include "engine/mesh.hpp"
#include "game/presentation/LineRenderHandle.hpp"
#include "game/presentation/for_arrow.hpp"
#include "game/presentation/move_to_target.hpp"
#include "route_scene.hpp"

namespace {

using game::LineRenderHandle;

// The line's own object stays at the origin until a test moves it, so a target's distance is
// simply the length of its position vector.
class LineScene : public route_test::Scene {
protected:
    // Member order matters here: from is declared before line, so the object exists when the
    // renderer is added to it. Both points start at marker values where no test puts a target, so
    // a write by the handle shows up.
    LineScene() : from(e.create_object("line start")), line(from.add_component<eng::LineRenderer>()) {
        shared.tiling = {1, 0.5f};
        line.material = &shared;
        line.set_position_count(2);
        line.set_position(0, {7, 7, 7});
        line.set_position(1, {8, 8, 8});
    }
    eng::Object& tagged(const std::string& name, const std::string& tag, eng::Vec3 at) {
        auto& o = e.create_object(name);
        o.tag = tag;
        o.set_position(at);
        return o;
    }
    // The flag is set before a frame runs. The handle makes its lookup in its first frame, so a
    // test can still fill in hospital after this call and see whether it gets replaced.
    LineRenderHandle& handle(bool to_target) {
        auto& h = from.add_component<LineRenderHandle>();
        h.to_target = to_target;
        return h;
    }
    // Must match the marker points set in the constructor; change both together.
    bool untouched() const { return line.get_position(0) == eng::Vec3{7, 7, 7} && line.get_position(1) == eng::Vec3{8, 8, 8}; }

    eng::Material shared;
    eng::Object& from;
    eng::LineRenderer& line;
};

TEST_F(LineScene, TilingRepeatsOnceEveryThreeUnits) {
    struct Case {
        eng::Vec3 end;
        float tiling;
    };
    // Horizontal tiling is the line's length divided by three. The last case is diagonal: sqrt(4 +
    // 9 + 36) = 7, so 7 / 3, which a measure along a single axis would get wrong.
    for (Case c : {Case{{3, 0, 0}, 1}, Case{{0, 30, 0}, 10}, Case{{2, 3, 6}, 7.0f / 3}}) {
        SCOPED_TRACE(c.tiling);
        auto& pick = tagged("pickup point", "pickpoint", c.end);
        auto& h = handle(true);
        frames(1);
        EXPECT_EQ(h.target_.get(), &pick);
        EXPECT_EQ(line.get_position(0), from.position());
        EXPECT_EQ(line.get_position(1), c.end);
        EXPECT_NEAR(h.distance, c.end.length(), 1e-5);
        ASSERT_NE(h.line_material, nullptr);
        EXPECT_NEAR(h.line_material->tiling.x, c.tiling, 1e-5);
        EXPECT_EQ(h.line_material->tiling.y, 0.5f) << "vertical tiling never changes";
        EXPECT_NE(h.line_material, &shared) << "the line's own material instance";
        EXPECT_EQ(shared.tiling.x, 1.0f);
        // Every pass adds its own handle and tagged point, so the old pair has to go first; a
        // leftover point with the same tag could be found instead of the new one.
        e.destroy(h);
        e.destroy(pick);
        frames(1);
    }
}

TEST_F(LineScene, FollowsTheTargetEveryFrameAndFreezesWhenItGoes) {
    auto& pick = tagged("pickup point", "pickpoint", {0, 0, 3});
    auto& h = handle(true);
    frames(1);
    pick.set_position({0, 0, 6});
    frames(1);
    EXPECT_EQ(line.get_position(1), (eng::Vec3{0, 0, 6}));
    EXPECT_NEAR(h.line_material->tiling.x, 2, 1e-5);
    e.destroy(pick);
    frames(1);
    // Moving the start after the target has gone shows that the whole line freezes, not just its
    // far end: point 0 stays at the origin although the object is now at x = 1.
    from.set_position({1, 0, 0});
    frames(2);
    EXPECT_EQ(line.get_position(0), eng::Vec3{}) << "keeps its last points";
    EXPECT_NEAR(h.line_material->tiling.x, 2, 1e-5);
    EXPECT_EQ(errors(), 0);
}

TEST_F(LineScene, NoActivePickupPointLeavesTheLineAsPlaced) {
    auto& hidden = tagged("pickup point", "pickpoint", {0, 0, 3});
    hidden.set_active(false);
    auto& h = handle(true);
    frames(1);
    // The lookup skips inactive objects and is not repeated, so a point that appears after the
    // first frame is still ignored.
    hidden.set_active(true);
    frames(2);
    EXPECT_FALSE(h.target_);
    EXPECT_TRUE(untouched());
    EXPECT_EQ(errors(), 0);
}

TEST_F(LineScene, HospitalLookupOnlyWhenNotToTarget) {
    // The two hospitals lie at different distances so that the tiling tells them apart: 9 / 3 = 3
    // for the tagged one, while the other would give 12 / 3 = 4.
    auto& hosp = tagged("hospital", "hospital", {0, 9, 0});
    auto& scene_hosp = tagged("scene hospital", "Untagged", {0, 0, 12});
    auto& h = handle(false);
    h.hospital = &scene_hosp;
    frames(1);
    EXPECT_EQ(h.hospital.get(), &hosp) << "replaced by the tagged one";
    EXPECT_EQ(line.get_position(1), (eng::Vec3{0, 9, 0}));
    EXPECT_NEAR(h.line_material->tiling.x, 3, 1e-5);

    // The first handle goes so that a single one drives the line. The tagged hospital is still
    // there, so a kept scene_hosp proves that the hospital lookup is skipped with to_target set.
    e.destroy(h);
    frames(1);
    tagged("pickup point", "pickpoint", {0, 0, 3});
    auto& h2 = handle(true);
    h2.hospital = &scene_hosp;
    frames(1);
    EXPECT_EQ(h2.hospital.get(), &scene_hosp) << "kept as the scene set it";
}

TEST_F(LineScene, SwitchingToTheHospitalLaterNeedsItSetInTheScene) {
    auto& hosp = tagged("hospital", "hospital", {0, 6, 0});
    tagged("pickup point", "pickpoint", {0, 0, 3});
    auto& h = handle(true);
    frames(1);
    h.to_target = false;
    // Putting the marker back makes any later write to the end point visible. A tagged hospital
    // exists, but to_target was true in the first frame, when the lookup ran.
    line.set_position(1, {8, 8, 8});
    frames(2);
    EXPECT_EQ(line.get_position(1), (eng::Vec3{8, 8, 8})) << "no hospital was looked up: frozen";

    // Setting the reference by hand is enough to start the line moving again, because it is read
    // on each frame: 6 / 3 = 2.
    h.hospital = &hosp;
    frames(1);
    EXPECT_EQ(line.get_position(1), (eng::Vec3{0, 6, 0}));
    EXPECT_NEAR(h.line_material->tiling.x, 2, 1e-5);
}

TEST_F(LineScene, StopsDrawingWhileInactive) {
    auto& pick = tagged("pickup point", "pickpoint", {0, 0, 3});
    handle(true);
    frames(1);
    from.set_active(false);
    pick.set_position({0, 0, 9});
    frames(2);
    EXPECT_EQ(line.get_position(1), (eng::Vec3{0, 0, 3}));
}

// ---- arrow ----

TEST_F(LineScene, ArrowStartsAtItsPoseAndClosesOnItsGoal) {
    auto& a = e.create_object("a");
    a.set_position({0, 1, 0});
    a.set_rotation(eng::Quat::euler(0, 45, 0));
    auto& b = e.create_object("b");
    b.set_position({0, 1, 10});
    auto& arrow = e.create_object("arrow");
    // Far from both ends, so the arrow can only reach the expected spot by being placed on a_pos
    // first. The same frame then covers 0.4 of the 10 units towards b_pos.
    arrow.set_position({50, 50, 50});
    auto& fa = e.create_object("arrow driver").add_component<game::for_arrow>();
    fa.a_pos = &a;
    fa.b_pos = &b;
    fa.arrow = &arrow;
    frames(1);
    EXPECT_NEAR(eng::angle_between(arrow.rotation(), a.rotation()), 0, 1e-3);
    EXPECT_NEAR(eng::distance(arrow.position(), {0, 1, 0.4f}), 0, 1e-4) << "first frame places, then one step";

    float last = eng::distance(arrow.position(), b.position());
    // Checks each of 200 frames, because an arrow that swung past the goal and came back would
    // still pass a check of the end position alone.
    for (int i = 0; i < 200; ++i) {
        frames(1);
        float now = eng::distance(arrow.position(), b.position());
        ASSERT_LE(now, last);
        ASSERT_LE(arrow.position().z, 10.0f) << "never overshoots";
        last = now;
    }
    EXPECT_LT(last, 0.01f);

    // With game time stopped the step shrinks to nothing, so the position must match exactly.
    e.time.scale = 0;
    eng::Vec3 held = arrow.position();
    frames(10);
    EXPECT_EQ(arrow.position(), held);
}

// ---- walking figures ----

class WalkScene : public route_test::Scene {
protected:
    // The figure is switched off before its components are added, so the walk is fully wired when
    // a test activates it. Speed starts at 1 to make the stop on arrival visible, and the 100 s
    // lifetime keeps removal out of the tests that only look at walking.
    WalkScene() : goal(e.create_object("goal")), figure(e.create_object("figure")) {
        goal.set_position({0, 0, 10});
        figure.set_active(false);
        anim = &figure.add_component<eng::Animator>();
        anim->set_float("Speed", 1);
        walk = &figure.add_component<game::move_to_target>();
        walk->target = &goal;
        walk->speed = 2;
        walk->anim_stop = "Speed";
        walk->new_anim = "idle";
        walk->distance = 0.5f;
        walk->time_ = 100;
    }
    eng::Object& goal;
    eng::Object& figure;
    eng::Animator* anim = nullptr;
    game::move_to_target* walk = nullptr;
};

TEST_F(WalkScene, WalksAtItsSpeedFacingTheTarget) {
    goal.set_position({10, 0, 0});
    figure.set_active(true);
    // 50 frames of 0.02 s make 1 s, so speed 2 covers 2 units. The 8 units left are well over the
    // stop distance of 0.5, so the walk stays enabled.
    frames(50);
    EXPECT_NEAR(figure.position().x, 2, 1e-4);
    EXPECT_NEAR(eng::angle_between(figure.forward(), eng::Vec3{1, 0, 0}), 0, 1e-2);
    EXPECT_NEAR(eng::angle_between(figure.up(), eng::Vec3::up()), 0, 1e-2);
    EXPECT_TRUE(walk->enabled());
    EXPECT_EQ(anim->get_float("Speed"), 1);
}

TEST_F(WalkScene, ArrivesWithoutOvershootingThenStopsItsAnimation) {
    for (bool change : {true, false}) {
        SCOPED_TRACE(change);
        figure.set_active(false);
        // One step is 2 * 0.02 = 0.04 units but only 0.03 remain, so an unclamped step would end
        // at 10.01. Arrival is noticed on the following frame, which is why the walk is still
        // enabled after the first.
        figure.set_position({0, 0, 9.97f});
        anim->set_float("Speed", 1);
        anim->set_bool("idle", false);
        // The previous pass ended with the walk disabled by its own arrival, so it has to be
        // enabled again before the figure wakes.
        walk->set_enabled(true);
        walk->change_anim = change;
        walk->distance = 0;
        figure.set_active(true);
        frames(1);
        EXPECT_EQ(figure.position(), goal.position()) << "placed on the target, not past it";
        EXPECT_TRUE(walk->enabled());
        frames(1);
        EXPECT_EQ(anim->get_float("Speed"), 0);
        EXPECT_EQ(anim->get_bool("idle"), change);
        EXPECT_FALSE(walk->enabled());
        frames(5);
        EXPECT_EQ(figure.position(), goal.position());
    }
}

TEST_F(WalkScene, AlreadyThereDoesNotMove) {
    // The gap of 0.3 is already inside the stop distance of 0.5, so the first frame stops the walk
    // without taking a step.
    figure.set_position({0, 0, 9.7f});
    walk->change_anim = true;
    figure.set_active(true);
    frames(1);
    EXPECT_EQ(figure.position(), (eng::Vec3{0, 0, 9.7f}));
    EXPECT_EQ(anim->get_float("Speed"), 0);
    EXPECT_TRUE(anim->get_bool("idle"));
    EXPECT_FALSE(walk->enabled());
}

TEST_F(WalkScene, LifetimeRunsInRealTime) {
    walk->time_ = 1;
    e.time.scale = 0;
    figure.set_active(true);
    // 0.98 s is 49 frames; the 50th completes the lifetime of 1 s. Game time is stopped
    // throughout, so only real time can have ended it.
    run(0.98);
    EXPECT_TRUE(figure.active_self());
    EXPECT_EQ(figure.position(), eng::Vec3{}) << "no game time, no walking";
    run(0.02);
    EXPECT_FALSE(figure.active_self());
}

TEST_F(WalkScene, ZeroLifetimeEndsTheFrameAfterEnabling) {
    walk->time_ = 0;
    figure.set_active(true);
    EXPECT_TRUE(figure.active_self());
    frames(1);
    EXPECT_FALSE(figure.active_self());
}

TEST_F(WalkScene, ArrivalDoesNotStopTheLifetimeAndEachActivationRestartsIt) {
    walk->time_ = 1;
    figure.set_position({0, 0, 10});
    figure.set_active(true);
    frames(1);
    ASSERT_FALSE(walk->enabled());
    // Together with the arrival frame this makes exactly 1 s since activation.
    run(0.98);
    EXPECT_FALSE(figure.active_self()) << "disabling the walk kept the removal";

    // Still walking (enabled): each activation starts a fresh lifetime.
    figure.set_position({0, 0, -100});
    // The figure is now 110 units away and covers about 3 in this part, so it cannot arrive and
    // disable the walk.
    walk->set_enabled(true);
    figure.set_active(true);
    run(0.5);
    figure.set_active(false);
    figure.set_active(true);
    // 1.4 s after the first activation, past the point where its removal would have fallen, but
    // only 0.9 s into the second. The last 0.1 s completes that one.
    run(0.9);
    EXPECT_TRUE(figure.active_self()) << "the earlier removal ended with the deactivation";
    run(0.1);
    EXPECT_FALSE(figure.active_self());

    // Arrived (disabled): an activation starts none.
    figure.set_position({0, 0, 10});
    figure.set_active(true);
    frames(1);
    ASSERT_FALSE(walk->enabled());
    // Deactivating drops the removal started by the activation above. The walk is disabled by now,
    // so the next activation starts no new one and the figure outlasts its 1 s lifetime.
    figure.set_active(false);
    figure.set_active(true);
    run(5);
    EXPECT_TRUE(figure.active_self());
}

}  // namespace
