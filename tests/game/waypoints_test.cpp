// The end scene's path follower and its waypoint paths.
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "game/level/EndScene.hpp"
#include "game/level/WaypointsGroup.hpp"
#include "game/level/WaypointsTraveler.hpp"
#include "level_fixture.hpp"

namespace {

using game::EndpointBehavior;
using game::EndScene;
using game::PositionConstraint;
using game::Waypoint;
using game::WaypointsGroup;
using game::WaypointsTraveler;

// Holds a dormant walker with a traveler on it. Tests set speed, constraint and paths first,
// because activating the walker is what picks a path and starts the walk. Progress is read from
// the walker's position and from positionIndex.
class Walk : public level_test::LevelTest {
protected:
    Walk() {
        traveler = &dormant<WaypointsTraveler>("walker");
        walker = &traveler->object();
    }

    // The points are relative to the group, which is placed at `at`. Each point goes into all
    // three position fields, so the path is the same whichever constraint reads it.
    WaypointsGroup& path(std::vector<eng::Vec3> points, eng::Vec3 at = {}) {
        eng::Object& o = obj("path " + std::to_string(++paths));
        o.set_position(at);
        WaypointsGroup& g = o.add_component<WaypointsGroup>();
        for (auto& p : points) {
            Waypoint wp;
            wp.xyzPosition = p;
            wp.xyPosition = p;
            wp.xzPosition = p;
            g.AddWaypoint(wp);
        }
        g.GetWaypointChildren(true);
        return g;
    }

    // Starts walking the given path at once.
    void go(WaypointsGroup& g, EndpointBehavior end = EndpointBehavior::LOOP) {
        // Appends rather than replaces, so a test can put another path in front. The settings must
        // be in place before the activation below, which reads them.
        traveler->Waypoints.push_back(&g);
        traveler->AutoStart = true;
        traveler->EndReachedBehavior = end;
        walker->set_active(true);
    }

    // positionIndex each time it changes, over `seconds`.
    std::vector<int> indices(double seconds) {
        // Starts with the index before any frame and adds one entry per observed change. Polling
        // happens once a frame, so two changes within a frame show as one: a start at 0 that moves
        // on at once is recorded as -1, 1.
        std::vector<int> seen{traveler->positionIndex};
        for (int f = 0; f < n(seconds); ++f) {
            frames(1);
            if (traveler->positionIndex != seen.back()) seen.push_back(traveler->positionIndex);
        }
        return seen;
    }

    static bool finite(const eng::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

    WaypointsTraveler* traveler = nullptr;
    eng::Object* walker = nullptr;
    int paths = 0;
};

TEST_F(Walk, InterpolatingStepWalksEachLegAtMoveSpeedAndTurnsSlowly) {
    go(path({{0, 0, 0}, {10, 0, 0}}));
    EXPECT_TRUE(logged("on"));
    frames(1);  // the start waypoint is a leg of length zero
    EXPECT_EQ(walker->position(), eng::Vec3(0, 0, 0));
    EXPECT_EQ(traveler->positionIndex, 1);
    // One second covers 5 of the 10 units, and the walker has turned only 3 degrees towards its
    // target by then.
    frames(n(1));
    EXPECT_NEAR(walker->position().x, 5, 1e-3);
    EXPECT_NEAR(eng::angle_between(walker->rotation(), eng::Quat::identity()), 3, 0.05);
    frames(n(1));
    EXPECT_NEAR(walker->position().x, 10, 1e-3);
}

TEST_F(Walk, EndBehaviours) {
    struct Case {
        EndpointBehavior end;
        std::vector<int> seen;
    };
    // The first frame resets to the start waypoint and, its leg being empty, moves on at once.
    for (const Case& c :
         {Case{EndpointBehavior::LOOP, {-1, 1, 2, 0, 1}}, Case{EndpointBehavior::PINGPONG, {-1, 1, 2, 1, 0, 1}},
          Case{EndpointBehavior::STOP, {-1, 1, 2}}}) {
        SCOPED_TRACE(static_cast<int>(c.end));
        walker->set_active(false);
        // Emptied so that the path added by go() is entry 0, the one picked while the end scene's
        // counter is 0.
        traveler->Waypoints.items.clear();
        traveler->MoveSpeed = 50;
        auto& g = path({{0, 0, 0}, {0, 0, 5}, {0, 0, 10}});
        // A traveler starts over on its first frame only, so each case gets a new one.
        e.destroy(*traveler);
        // Lets the destruction finish before the replacement is added to the same object.
        frames(1);
        traveler = &walker->add_component<WaypointsTraveler>();
        // At 50 units per second a 5-unit leg takes 0.1 s. LOOP walks two such legs and a 10-unit
        // leg back in 0.4 s, so 0.5 s is enough to see each listed index.
        traveler->MoveSpeed = 50;
        go(g, c.end);
        std::vector<int> seen = indices(0.5);
        // The looping walks go on past the listed indices, so just the leading part is compared.
        // Taking the smaller size keeps a walk that is too short from being padded with zeros.
        seen.resize(std::min(seen.size(), c.seen.size()));
        EXPECT_EQ(seen, c.seen);
    }
    // STOP is the last case, so the traveler left after the loop is the one that stopped.
    EXPECT_FALSE(traveler->isMoving);  // STOP on the way out, with no end scene to tell
    EXPECT_EQ(walker->position(), eng::Vec3(0, 0, 10));
    EXPECT_EQ(errors(), 0);
}

TEST_F(Walk, PathBackHoldsAtItsLastWaypoint) {
    // Counter 1 selects the second path, which is why a filler path is added before the walked
    // one.
    EndScene::counter = 1;
    traveler->Waypoints.push_back(&path({{9, 9, 9}}));  // path 0, not walked here
    go(path({{0, 0, 0}, {0, 0, 4}}), EndpointBehavior::STOP);
    // The 4-unit walk ends after 0.8 s at 5 units per second. Long after that the traveler still
    // reports moving, unlike STOP on path 0, while its position no longer changes.
    run(3);
    EXPECT_TRUE(traveler->isMoving);
    EXPECT_EQ(walker->position(), eng::Vec3(0, 0, 4));
    EXPECT_TRUE(traveler->enabled());
}

TEST_F(Walk, NegativeSpeedStandsStill) {
    traveler->MoveSpeed = -3;
    go(path({{0, 0, 0}, {0, 0, 4}}));
    run(2);
    // A negative speed is raised to zero, so it does not walk the path backwards.
    EXPECT_FLOAT_EQ(traveler->MoveSpeed, 0);
    EXPECT_EQ(walker->position(), eng::Vec3(0, 0, 0));
}

TEST_F(Walk, StandingStillOnALegOfLengthZeroStaysFinite) {
    traveler->MoveSpeed = 0;
    // Distance and speed are both zero, so dividing one by the other would give a not-a-number
    // position that spreads to later frames.
    go(path({{2, 0, 2}, {2, 0, 2}}));
    run(1);
    EXPECT_TRUE(finite(walker->position()));
    EXPECT_EQ(walker->position(), eng::Vec3(2, 0, 2));
}

TEST_F(Walk, ReverseStartsAtTheLastWaypointAndWalksBack) {
    traveler->StartTravelDirection = game::TravelDirection::REVERSE;
    traveler->MoveSpeed = 50;
    go(path({{0, 0, 0}, {0, 0, 5}, {0, 0, 10}}));
    // The walk starts at index 2, whose empty leg passes within the first frame, so 1 is the first
    // change seen. After 0 it wraps round to 2.
    EXPECT_EQ(indices(0.5), (std::vector<int>{-1, 1, 0, 2, 1}));
}

TEST_F(Walk, GroundTranslationTurnsAtOnceWithoutTurningSpeed) {
    traveler->StartingMovementType = game::MovementType::FORWARD_TRANSLATE;
    traveler->XYZConstraint = PositionConstraint::XZ;
    // A turning speed of zero does not mean no turning: it is replaced by the largest float, so
    // the walker faces its target at once.
    traveler->LookAtSpeed = 0;
    // The second waypoint lies 3 units higher, which XZ must ignore.
    go(path({{0, 0, 0}, {10, 3, 0}}), EndpointBehavior::STOP);
    frames(2);
    EXPECT_EQ(traveler->LookAtSpeed, std::numeric_limits<float>::max());
    EXPECT_NEAR(walker->forward().x, 1, 1e-4);
    EXPECT_NEAR(traveler->nextPosition.y, 0, 1e-6);  // the height stays the walker's own
    // 10 units take 2 s at 5 units per second; the rest is margin, and STOP keeps the walker from
    // leaving the end.
    run(2.2);
    EXPECT_NEAR(walker->position().x, 10, 1e-3);
    EXPECT_NEAR(walker->position().y, 0, 1e-6);
}

TEST_F(Walk, UprightTranslationMovesAlongTheWalkersUpAxis) {
    traveler->StartingMovementType = game::MovementType::FORWARD_TRANSLATE;
    traveler->XYZConstraint = PositionConstraint::XY;
    traveler->LookAtSpeed = 0;
    // The second waypoint lies 7 units deeper, which XY must ignore.
    go(path({{0, 0, 0}, {10, 0, 7}}), EndpointBehavior::STOP);
    frames(2);
    EXPECT_NEAR(walker->up().x, 1, 1e-4);
    EXPECT_NEAR(traveler->nextPosition.z, 0, 1e-6);  // the depth stays the walker's own
    run(2.2);
    EXPECT_NEAR(walker->position().x, 10, 1e-3);
    EXPECT_NEAR(walker->position().z, 0, 1e-6);
}

TEST_F(Walk, WaypointPositionFollowsItsGroupAndItsConstraint) {
    auto& g = path({}, {10, 0, 0});
    g.XYZConstraint = PositionConstraint::XZ;
    Waypoint wp;
    wp.xyzPosition = {1, 1, 1};
    wp.xzPosition = {2, 0, 2};
    wp.xyPosition = {3, 3, 0};
    // Copied before the group is set, so this waypoint has none and answers with the constraint it
    // is asked for.
    Waypoint loose = wp;
    wp.wpGroup = &g;
    // The call asks for XY, but the group says XZ: xzPosition (2, 0, 2) plus the group's (10, 0,
    // 0) gives (12, 0, 2). The stored position stays relative to the group.
    EXPECT_EQ(wp.GetPosition(PositionConstraint::XY), eng::Vec3(12, 0, 2));  // the group's constraint wins
    EXPECT_EQ(wp.position, eng::Vec3(2, 0, 2));
    EXPECT_EQ(loose.GetPosition(PositionConstraint::XY), eng::Vec3(3, 3, 0));

    // The change is limited to the XY plane before it is added, so (1, 2, 3) acts as (1, 2, 0).
    // Each stored position then takes the axes it has: xzPosition gains the 1 on x and nothing
    // else.
    loose.UpdatePosition({1, 2, 3}, PositionConstraint::XY);
    EXPECT_EQ(loose.xyzPosition, eng::Vec3(2, 3, 1));
    EXPECT_EQ(loose.xyPosition, eng::Vec3(4, 5, 0));
    EXPECT_EQ(loose.xzPosition, eng::Vec3(3, 0, 2));
}

TEST_F(Walk, PathTakenBeforeItsGroupWokeStillFollowsTheGroup) {
    // The group stays dormant, and its waypoint is put straight into the list without AddWaypoint.
    // The traveler must still add the group's offset: 20 plus 1 gives 21.
    auto& g = dormant<WaypointsGroup>("late path");
    g.object().set_position({0, 0, 20});
    Waypoint wp;
    wp.xyzPosition = {0, 0, 1};
    g.waypoints.push_back(wp);
    traveler->Waypoints.push_back(&g);
    traveler->AutoStart = true;
    walker->set_active(true);
    frames(1);
    EXPECT_EQ(walker->position(), eng::Vec3(0, 0, 21));
}

TEST_F(Walk, EnablingPicksThePathOfTheEndScenesCounter) {
    // The two paths differ in length, so the size of waypointsList tells which one was picked.
    auto& out = path({{0, 0, 0}});
    auto& back = path({{1, 0, 0}, {2, 0, 0}});
    traveler->Waypoints.push_back(&out);
    traveler->Waypoints.push_back(&back);
    EndScene::counter = 1;
    walker->set_active(true);
    EXPECT_EQ(traveler->waypointsList.size(), 2);

    walker->set_active(false);
    // The counter still asks for path 1, so enabling must report a setup error instead of reading
    // past the end of the list.
    traveler->Waypoints.items.pop_back();
    walker->set_active(true);  // no path 1
    EXPECT_TRUE(logged_part("Setup error in WaypointsTraveler on /walker (when enabled)"));

    EndScene::counter = 0;
    // Replaces the entry the counter points to and reloads the walking list; a null group leaves
    // that list empty.
    traveler->SetWaypointsGroup(&back);
    EXPECT_EQ(traveler->Waypoints[0].get(), &back);
    EXPECT_EQ(traveler->waypointsList.size(), 2);
    traveler->SetWaypointsGroup(nullptr);
    EXPECT_EQ(traveler->waypointsList.size(), 0);
}

// Waypoints as scene files give them.
TEST_F(Walk, WaypointsLoadFromSceneData) {
    // Resolves no objects or materials, since these waypoints refer to none, and turns a load
    // failure into an exception whose text can be checked.
    struct Throwing final : eng::LoadContext {
        eng::Object* resolve(eng::Object&, std::string_view) override { return nullptr; }
        eng::Material* material(std::string_view) override { return nullptr; }
        [[noreturn]] void fail(std::string reason) override { throw std::runtime_error(reason); }
    } ctx;
    auto& g = path({});
    // The list is set through the component's field table rather than directly, so the JSON
    // reading itself is under test.
    const eng::FieldInfo* field = g.info().field("waypoints");
    ASSERT_NE(field, nullptr);

    // Three rotation numbers are Euler angles in degrees; four are a quaternion, which is
    // normalised on loading, so (0, 0, 0, 2) ends with w equal to 1.
    field->set(g, eng::json::parse(R"([{"xyzPosition": [1, 2, 3], "rotation": [0, 90, 0]},
                                        {"xzPosition": [4, 0, 5], "rotation": [0, 0, 0, 2]}])"),
               ctx);
    ASSERT_EQ(g.waypoints.size(), 2);
    EXPECT_EQ(g.waypoints[0].xyzPosition, eng::Vec3(1, 2, 3));
    EXPECT_NEAR(eng::angle_between(g.waypoints[0].rotation, eng::Quat::euler(0, 90, 0)), 0, 0.1);
    EXPECT_EQ(g.waypoints[1].xzPosition, eng::Vec3(4, 0, 5));
    EXPECT_NEAR(g.waypoints[1].rotation.w, 1, 1e-6);

    struct Bad {
        const char* text;
        const char* reason;
    };
    // A rotation of two numbers fits neither form, an unknown key is reported by its name, and an
    // element that is no object is refused as a whole.
    for (Bad b : {Bad{R"([{"rotation": [1, 2]}])", "waypoint rotation"},
                  Bad{R"([{"xyzPositon": [1, 2, 3]}])", "unknown key \"xyzPositon\""}, Bad{R"([3])", "waypoint"}}) {
        try {
            field->set(g, eng::json::parse(b.text), ctx);
            // Reached only if the bad data was accepted without an exception.
            ADD_FAILURE() << b.text;
        } catch (const std::runtime_error& err) {
            EXPECT_NE(std::string(err.what()).find(b.reason), std::string::npos) << err.what();
        }
    }
}

}  // namespace
