// Rigid bodies, trigger entries, contacts, materials and casts, in small scenes built in code.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/physics.hpp"
#include "engine/scene_file.hpp"
#include "support/engine_fixture.hpp"

namespace {

using eng::BoxCollider;
using eng::CapsuleCollider;
using eng::CastOptions;
using eng::Collider;
using eng::Object;
using eng::Quat;
using eng::RaycastHit;
using eng::Rigidbody;
using eng::SphereCollider;
using eng::Vec3;

// Records what physics tells its object.
class Contacts : public eng::Behaviour {
public:
    std::vector<std::string> entries;  // "<other object>"
    std::vector<std::string> ends;
    int stays = 0;
    // Each stay overwrites this, so it describes the latest touch. An object resting on two others
    // at once would show just the one reported last.
    eng::Collision last;
    // Names are appended in the order they arrive, so comparing the whole vector checks the number
    // of entries as well as who entered.
    void trigger_entry(Collider& other) override { entries.push_back(other.object().name); }
    void collision_stay(const eng::Collision& c) override {
        ++stays;
        last = c;
    }
    void collision_end(const eng::Collision& c) override { ends.push_back(c.object->name); }
};

// Shared scene builders for the tests below. Each builder creates its object in the fixture's
// engine and returns a reference, and the tests then advance time with run() in seconds or
// frames() in steps of 0.02 s.
class PhysicsTest : public test::EngineTest {
protected:
    PhysicsTest() {
        // The test framework constructs a new fixture for each test, while a function's static is
        // initialised once per process. The lambda therefore registers the class one time, however
        // many tests run.
        static bool once = [] {
            eng::register_class<Contacts>("PhysicsTestContacts");
            return true;
        }();
        (void)once;
    }

    // A static floor whose top is at y = 0.
    Object& ground(float friction = 0.6f) {
        Object& g = e.create_object("ground");
        // Half the box height of 1 below zero: the top is at -0.5 + 0.5 = 0. A change of the
        // height in size has to be matched here.
        g.set_position({0, -0.5f, 0});
        auto& b = g.add_component<BoxCollider>();
        b.size = {200, 1, 200};
        b.set_friction(friction);
        return g;
    }
    // Builds a trigger without a Rigidbody, centred on the given point, with a recorder attached
    // so that log_of() works on it.
    Object& volume(const char* name, Vec3 at, Vec3 size) {
        Object& v = e.create_object(name);
        v.set_position(at);
        auto& b = v.add_component<BoxCollider>();
        b.size = size;
        b.is_trigger = true;
        v.add_component<Contacts>();
        return v;
    }
    // With radius 0.5 the ball rests on ground() when its centre is at y = 0.5, a height many
    // checks below rely on. Pass gravity = false to have it hang or coast.
    Object& ball(const char* name, Vec3 at, bool gravity = true) {
        Object& o = e.create_object(name);
        o.set_position(at);
        o.add_component<SphereCollider>().radius = 0.5f;
        o.add_component<Rigidbody>().use_gravity = gravity;
        o.add_component<Contacts>();
        return o;
    }
    // Dereferences the lookup without a check, so the object must carry a Contacts: ball() and
    // volume() add one, while ground() does not and a test has to add it. The same holds for rb()
    // and a Rigidbody.
    static Contacts& log_of(Object& o) { return *o.get_component<Contacts>(); }
    static Rigidbody& rb(Object& o) { return *o.get_component<Rigidbody>(); }
};

// ---- trigger entries ----

TEST_F(PhysicsTest, TriggerEntryComesOnceToBothObjectsAndNotAgainWhileInside) {
    Object& v = volume("marker", {0, 0, 0}, {2, 2, 2});
    Object& b = ball("robot", {-5, 0, 0}, false);
    rb(b).set_velocity({5, 0, 0});  // reaches the volume after 0.7 s
    // The volume's face is at x = -1 and the ball touches it with its centre at -1.5. After 0.6 s
    // the centre is at -5 + 3 = -2, still half a metre short.
    run(0.6);
    EXPECT_TRUE(log_of(v).entries.empty());
    run(0.4);
    ASSERT_EQ(log_of(v).entries, std::vector<std::string>{"robot"});
    EXPECT_EQ(log_of(b).entries, std::vector<std::string>{"marker"}) << "the entering object hears it too";
    // The ball is close to the origin by now, so stopping it and centring it moves it within the
    // volume and must not count as leaving and coming back.
    rb(b).set_velocity({});
    b.set_position({0, 0, 0});
    run(3);  // long enough to fall asleep inside
    EXPECT_EQ(log_of(v).entries.size(), 1u) << "staying inside is not a new entry";
    ASSERT_TRUE(rb(b).is_sleeping());
    // Off and on again with no frame in between. The volume still has to forget who was inside,
    // and the sleeping body has to be found without moving.
    v.set_active(false);
    v.set_active(true);
    frames(2);
    EXPECT_EQ(log_of(v).entries.size(), 2u) << "a volume switched on over a sleeping body still sees it";
}

TEST_F(PhysicsTest, ComingBackInsideIsANewEntry) {
    Object& v = volume("marker", {0, 0, 0}, {2, 2, 2});
    Object& b = ball("robot", {0, 0, 0}, false);
    // The ball was created inside the volume, so this first entry comes from the overlap itself,
    // without any crossing of the boundary.
    frames(2);
    ASSERT_EQ(log_of(v).entries.size(), 1u);

    // Re-placing inside the volume: deactivate, move, activate.
    b.set_active(false);
    b.set_position({0.3f, 0, 0});
    b.set_active(true);
    frames(2);
    EXPECT_EQ(log_of(v).entries.size(), 2u) << "activation inside counts as entering";

    // The volume itself switched off and on over a collider that stays put.
    v.set_active(false);
    // A step runs while the volume is off, unlike in the test above where it is switched back on
    // at once. Both ways must give one new entry.
    frames(1);
    v.set_active(true);
    frames(2);
    EXPECT_EQ(log_of(v).entries.size(), 3u);

    // A teleport out and back in, without deactivation.
    b.set_position({10, 0, 0});
    frames(2);
    b.set_position({0, 0, 0});
    frames(2);
    EXPECT_EQ(log_of(v).entries.size(), 4u);
    frames(20);
    EXPECT_EQ(log_of(v).entries.size(), 4u);
}

TEST_F(PhysicsTest, WhoEntersATriggerVolume) {
    struct Case {
        const char* what;
        bool rigidbody, kinematic, trigger;
        size_t entries;
    };
    // Entries expected each time the visitor is found inside. The volume has no Rigidbody, so the
    // visitor must bring one, and a visitor that is itself a trigger does not count.
    const Case cases[] = {
        {"dynamic body", true, false, false, 1},
        {"kinematic body", true, true, false, 1},
        {"static collider", false, false, false, 0},
        {"another trigger on a body", true, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object& v = volume("volume", {0, 0, 0}, {2, 2, 2});
        Object& o = e.create_object("visitor");
        o.set_position({0.5f, 0, 0});
        o.add_component<SphereCollider>().is_trigger = c.trigger;
        if (c.rigidbody) {
            auto& r = o.add_component<Rigidbody>();
            r.use_gravity = false;
            r.is_kinematic = c.kinematic;
        }
        frames(3);
        EXPECT_EQ(log_of(v).entries.size(), c.entries);
        // Moving a static collider into the volume does not count either.
        o.set_position({5, 0, 0});
        frames(2);
        o.set_position({0, 0, 0});
        frames(2);
        // Twice the table value, because the visitor has been inside two times: from the start,
        // and again after going out to x = 5 and back. That gives 2 for the two bodies and 0 for
        // the others.
        EXPECT_EQ(log_of(v).entries.size(), c.entries * 2);
        // The next case builds its pair at the same place, so a visitor left behind here would add
        // to the next volume's count.
        e.destroy(v);
        e.destroy(o);
        frames(1);
    }
}

TEST_F(PhysicsTest, ChildColliderOfABodyEntersWithItsOwnTag) {
    Object& v = volume("checkpoint", {0, 0, 0}, {2, 2, 2});
    Object& car = e.create_object("car_root");
    car.set_position({-6, 0, 0});
    auto& body = car.add_component<Rigidbody>();
    body.use_gravity = false;
    Object& shell = car.add_child("shell");
    shell.tag = "Vehicle";
    shell.set_local_position({0, 0.5f, 0});
    // The car root has no collider of its own, so the child is what meets the volume. Its half
    // width of 0.5 touches the face at x = -1 when the car is at x = -1.5, after 4.5 / 6 = 0.75 s.
    shell.add_component<BoxCollider>().size = {1, 1, 2};

    // Notes both sides of a child collider: the tag comes from the object that holds the collider,
    // the body from the parent that moves it.
    struct Seen : eng::Behaviour {
        std::string tag;
        Rigidbody* body = nullptr;
        void trigger_entry(Collider& other) override {
            tag = other.object().tag;
            body = other.attached_rigidbody();
        }
    };
    // The type is local to this test, so it cannot be registered in the fixture's constructor. The
    // static keeps it to one registration if the test is repeated in the same process.
    static bool reg = [] {
        eng::register_class<Seen>("PhysicsTestSeen");
        return true;
    }();
    (void)reg;
    auto& seen = v.add_component<Seen>();
    // From x = -6 at 6 m/s, one second brings the car to x = 0, which is where the shell is
    // expected at the end.
    body.set_velocity({6, 0, 0});
    run(1);
    EXPECT_EQ(seen.tag, "Vehicle");
    EXPECT_EQ(seen.body, &body);
    EXPECT_NEAR(shell.position().x, 0, 0.05f) << "the child collider travels with the body";
}

// ---- materials ----

TEST_F(PhysicsTest, FrictionSetAtRuntimeTakesEffectOnTheNextStep) {
    ground();
    Object& o = e.create_object("crate");
    o.set_position({0, 0.5f, 0});
    auto& box = o.add_component<BoxCollider>();
    auto& body = o.add_component<Rigidbody>();
    // Keeps the crate sliding flat; a tumbling crate would lose speed in ways that have nothing to
    // do with friction.
    body.freeze_rotation = true;
    run(0.5);  // settle

    body.set_velocity({4, 0, 0});
    // Friction 0.6 slows the crate by about 0.6 * 9.81 = 5.9 m/s per second, so 4 m/s is gone
    // after roughly 0.7 s and 1.5 s leaves a margin.
    run(1.5);
    EXPECT_LT(std::fabs(body.velocity().x), 0.05f) << "friction 0.6 stops the crate";

    // The floor keeps its 0.6, so the pair must come out without friction when one side alone is
    // 0.
    box.set_friction(0);
    body.set_velocity({4, 0, 0});
    // One step under the old friction would take about 5.9 * 0.02 = 0.12 m/s and leave 3.88, below
    // the limit of 3.99 checked below. A change that came one step late would therefore show.
    frames(1);
    float after_one = body.velocity().x;
    run(1.5);
    EXPECT_GT(after_one, 3.99f) << "the change holds from the very next step";
    EXPECT_GT(body.velocity().x, 3.9f) << "with friction 0 it keeps sliding";

    // The crate is still sliding at nearly 4 m/s in unbroken contact with the floor, so this shows
    // that a touching pair takes up the new value too.
    box.set_friction(0.6f);
    run(1.5);
    EXPECT_LT(std::fabs(body.velocity().x), 0.05f);
}

// ---- capsule axis ----

TEST_F(PhysicsTest, CapsuleDirectionChangesWhileRunning) {
    Object& o = e.create_object("robot");
    auto& cap = o.add_component<CapsuleCollider>();
    cap.radius = 0.5f;
    // The height includes both caps: half of 3 gives the extent of 1.5 along the axis, and the cap
    // centres lie at 1.5 - 0.5 = 1 from the middle.
    cap.height = 3;
    auto& body = o.add_component<Rigidbody>();
    body.use_gravity = false;
    frames(1);

    auto near3 = [](Vec3 a, Vec3 b) { return eng::distance(a, b) < 1e-4f; };
    EXPECT_TRUE(near3(cap.bounds_extents(), {0.5f, 1.5f, 0.5f}));
    RaycastHit hit;
    // A thin cast across at y = 1.2 meets the standing capsule only.
    EXPECT_TRUE(eng::sphere_cast({-5, 1.2f, 0}, 0.05f, {1, 0, 0}, 10, hit));

    cap.set_direction(2);  // laid along z, as in flight
    // No frame has run since set_direction(), so the bounds and the casts that follow must see the
    // new shape at once.
    EXPECT_TRUE(near3(cap.bounds_extents(), {0.5f, 0.5f, 1.5f}));
    // Lying down, the capsule reaches up to y = 0.5, and the underside of the cast sphere passes
    // at 1.2 - 0.05 = 1.15.
    EXPECT_FALSE(eng::sphere_cast({-5, 1.2f, 0}, 0.05f, {1, 0, 0}, 10, hit));
    ASSERT_TRUE(eng::raycast({0, 0, -5}, {0, 0, 1}, 10, hit));
    EXPECT_NEAR(hit.distance, 3.5f, 0.02f) << "the far cap now reaches z = -1.5";
    frames(5);
    EXPECT_TRUE(near3(o.position(), {0, 0, 0})) << "reshaping does not shift the body";

    cap.direction = 1;
    // The field was written directly this time, without the setter, so a step is run to let
    // physics pick the change up before the cast.
    frames(1);
    EXPECT_TRUE(eng::sphere_cast({-5, 1.2f, 0}, 0.05f, {1, 0, 0}, 10, hit));
}

// ---- casts ----

TEST_F(PhysicsTest, SphereCastsHitSkipTriggersAndSkipTheCaster) {
    ground();
    Object& robot = e.create_object("robot");
    auto& cap = robot.add_component<CapsuleCollider>();
    // Half the height above the origin, which puts the capsule's foot at the object's own
    // position. The ground test below counts on that.
    cap.center = {0, 1, 0};
    cap.height = 2;
    cap.radius = 0.5f;
    auto& body = robot.add_component<Rigidbody>();
    body.freeze_rotation = true;
    // Spans y = 2.75 to 3.25, above the robot's head at 2, so the sideways casts at y = 1 pass
    // well under it.
    Object& mist = volume("mist", {0, 3, 0}, {4, 0.5f, 4});
    Object& wall = e.create_object("wall");
    wall.set_position({3, 1, 0});
    wall.add_component<BoxCollider>().size = {0.2f, 2, 4};
    run(0.5);

    // Ground test from inside the robot's own capsule: the capsule is not hit.
    float r = cap.bounds_extents().x;
    // With r = 0.5 the sphere starts centred 1 m above the feet, its underside at 0.5. It meets
    // the floor after r = 0.5, inside the reach of 0.7.
    Vec3 from = robot.position() + Vec3::up() * (2 * r);
    RaycastHit hit;
    ASSERT_TRUE(eng::sphere_cast(from, r, {0, -1, 0}, r + 0.2f, hit));
    EXPECT_EQ(hit.object->name, "ground");
    EXPECT_NEAR(hit.distance, r, 0.02f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-3f);
    EXPECT_NEAR(hit.point.y, 0, 0.02f);
    // From 1 m higher the sphere would need 1.5 to reach the floor, more than the reach of 0.7. It
    // overlaps the capsule's top at the start, which must not count as a hit either.
    EXPECT_FALSE(eng::sphere_cast(from + Vec3{0, 1, 0}, r, {0, -1, 0}, r + 0.2f, hit)) << "too high to be grounded";

    // Down from above the mist: the trigger is hit unless skipped.
    ASSERT_TRUE(eng::sphere_cast({1.5f, 6, 0}, 0.2f, {0, -1, 0}, 10, hit));
    // At x = 1.5 the sphere falls clear of the robot, which ends at 0.5, and of the wall, which
    // starts at 2.9. Mist and ground are all that lies below.
    EXPECT_EQ(hit.object, &mist);
    CastOptions solid;
    solid.hit_triggers = false;
    ASSERT_TRUE(eng::sphere_cast({1.5f, 6, 0}, 0.2f, {0, -1, 0}, 10, hit, solid));
    EXPECT_EQ(hit.object->name, "ground");

    // Sideways through the robot towards the wall: the caster is skipped by name.
    ASSERT_TRUE(eng::sphere_cast({-3, 1, 0}, 0.2f, {1, 0, 0}, 10, hit));
    EXPECT_EQ(hit.object, &robot);
    CastOptions not_me;
    not_me.ignore_object = &robot;
    ASSERT_TRUE(eng::sphere_cast({-3, 1, 0}, 0.2f, {1, 0, 0}, 10, hit, not_me));
    EXPECT_EQ(hit.object, &wall);
    // The wall's near face is at 3 - 0.1 = 2.9. From x = -3 that is 5.9, less the sphere's radius
    // of 0.2.
    EXPECT_NEAR(hit.distance, 5.7f, 0.03f);
    EXPECT_NEAR(hit.normal.x, -1, 1e-3f);
    // The second way to leave out the caster: by its Rigidbody instead of its object. On a robot
    // of one collider both must give the same hit.
    CastOptions not_body;
    not_body.ignore_body = &body;
    ASSERT_TRUE(eng::sphere_cast({-3, 1, 0}, 0.2f, {1, 0, 0}, 10, hit, not_body));
    EXPECT_EQ(hit.object, &wall);

    // The sphere sweeps y = 0.8 to 1.2, between the floor at 0 and the mist at 2.75, so robot and
    // wall are the full list, nearest first.
    auto all = eng::sphere_cast_all({-3, 1, 0}, 0.2f, {1, 0, 0}, 10);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].object, &robot);
    EXPECT_EQ(all[1].object, &wall);
    // The floor is 1 m below the centre and the robot's side 2.5 m away, so a radius of 0.5
    // reaches the wall alone.
    EXPECT_EQ(eng::overlap_sphere({3, 1, 0}, 0.5f).size(), 1u);

    // A static collider moved by game code is found where it now stands.
    wall.set_position({8, 1, 0});
    // No frame runs between the move and the cast. The face is now at 7.9, giving 7.9 + 3 - 0.2 =
    // 10.7, which is why the reach is raised from 10 to 20.
    ASSERT_TRUE(eng::sphere_cast({-3, 1, 0}, 0.2f, {1, 0, 0}, 20, hit, not_me));
    EXPECT_NEAR(hit.distance, 10.7f, 0.03f);
}

// ---- exact casts ----

// A box, sphere or capsule to cast at, and a cast given in the target's own frame: the
// test places both with the target's pose, so any pose can be checked against numbers
// worked out by hand for the shape at rest.
enum class Shape { Box, Sphere, Capsule };
// The tables fill this by position and leave out trailing fields, so a new field belongs at the
// end, with a default that changes nothing.
struct Target {
    Shape shape = Shape::Box;
    Vec3 size{1, 1, 1};  // box: size; sphere: x = radius; capsule: x = radius, y = height, z = direction
    Vec3 at{};
    Vec3 euler{};
    Vec3 scale{1, 1, 1};
};
struct CastCase {
    const char* what;
    Target target;
    Vec3 from, dir;
    float radius;    // 0: a ray
    float distance;  // negative: no hit
    // Stay at zero in the rows that expect a miss, where check() does not read them. The normal
    // may have any length, since check() normalises it.
    Vec3 normal{}, point{};
};

class PhysicsCastTest : public PhysicsTest {
protected:
    // Builds the target with its pose and scale set before the collider is added. The size is read
    // according to the shape, so a capsule's direction arrives as a float and is cast back to 0, 1
    // or 2.
    Object& make(const Target& t) {
        Object& o = e.create_object("target");
        o.set_position(t.at);
        o.set_rotation(Quat::euler(t.euler));
        o.set_local_scale(t.scale);
        switch (t.shape) {
            case Shape::Box: o.add_component<BoxCollider>().size = t.size; break;
            case Shape::Sphere: o.add_component<SphereCollider>().radius = t.size.x; break;
            case Shape::Capsule: {
                auto& c = o.add_component<CapsuleCollider>();
                c.radius = t.size.x;
                c.height = t.size.y;
                c.direction = static_cast<int>(t.size.z);
            }
        }
        return o;
    }
    // Runs each row through both the single cast and the list of all hits, and requires the two to
    // agree. A ray and a sphere cast differ here just in which pair of functions is called.
    void check(const std::vector<CastCase>& cases) {
        for (const CastCase& c : cases) {
            SCOPED_TRACE(c.what);
            Object& target = make(c.target);
            Quat q = Quat::euler(c.target.euler);
            // Carries the cast into the world with the target's rotation and position, but not its
            // scale: rows with a scaled target give their numbers for the size after scaling.
            // Normalising dir keeps distances in metres for rows such as {-1, -1, 0}.
            Vec3 from = c.target.at + q * c.from, dir = q * c.dir.normalized();
            // Goes 1 m past the expected hit, so the row at distance 40 gets a reach of 41. For a
            // miss, -1 + 1 = 0 and the floor of 10 applies.
            float reach = std::max(10.0f, c.distance + 1);
            RaycastHit hit;
            bool met = c.radius > 0 ? eng::sphere_cast(from, c.radius, dir, reach, hit) : eng::raycast(from, dir, reach, hit);
            auto all = c.radius > 0 ? eng::sphere_cast_all(from, c.radius, dir, reach) : eng::raycast_all(from, dir, reach);
            if (c.distance < 0) {
                EXPECT_FALSE(met) << "hit at " << hit.distance;
                EXPECT_TRUE(all.empty());
            } else if (!met) {
                // Reports the failure without leaving the function, so the target is still
                // switched off below and the remaining rows run.
                ADD_FAILURE() << "no hit";
            } else {
                EXPECT_EQ(hit.object, &target);
                EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
                Vec3 n = q * c.normal.normalized(), p = c.target.at + q * c.point;
                EXPECT_LT(eng::distance(hit.normal, n), 1e-3f) << hit.normal.x << " " << hit.normal.y << " " << hit.normal.z;
                EXPECT_LT(eng::distance(hit.point, p), 1e-3f) << hit.point.x << " " << hit.point.y << " " << hit.point.z;
                // One target is active at a time, so one hit is due. The assertion also guards the
                // all[0] on the next line, and a failure here ends the table.
                ASSERT_EQ(all.size(), 1u);
                EXPECT_NEAR(all[0].distance, hit.distance, 1e-6f);
            }
            // Earlier targets stay in the scene but inactive. Left active, they would stand in the
            // way of the next row's cast and turn up in its list.
            target.set_active(false);
        }
    }
};

const Vec3 kDown{0, -1, 0};
// Reaches x = -200 to 200 and z = -600 to 600, so rows at 199.95 and 200.05 fall just on it and
// just beside it.
const Target kBigFloor{Shape::Box, {400, 1, 1200}};  // its top at y = 0.5
// Turned about three axes and placed off the origin, so a result that is right just for unrotated
// boxes fails. In its own frame the faces are at -1 and 1.
const Target kCrate{Shape::Box, {2, 2, 2}, {5, 2, -3}, {10, 35, -20}};
const Target kBall{Shape::Sphere, {0.5f, 0, 0}, {2, 1, 3}};
const Target kLog{Shape::Capsule, {0.5f, 3, 2}};  // along z, caps centred at z = +-1

// Far-out points on a very large floor are held to the same millimetre as its centre, so precision
// must not fall off with the size of the shape or the distance from its middle.
TEST_F(PhysicsCastTest, RaysMeetBoxesSpheresAndCapsulesExactly) {
    // The rows are worked out from the shape's equation. For the sphere of radius 0.5 and a ray at
    // x = 0.3, the surface is at y = sqrt(0.25 - 0.09) = 0.4, so the distance is 3 - 0.4 = 2.6 and
    // the normal (0.3, 0.4) / 0.5 = (0.6, 0.8).
    check({
        {"floor centre", kBigFloor, {0, 1.13f, 0}, kDown, 0, 0.63f, {0, 1, 0}, {0, 0.5f, 0}},
        {"floor far out", kBigFloor, {187.3f, 1.13f, -561.9f}, kDown, 0, 0.63f, {0, 1, 0}, {187.3f, 0.5f, -561.9f}},
        {"floor off centre", kBigFloor, {-123.45f, 1.13f, 321.7f}, kDown, 0, 0.63f, {0, 1, 0}, {-123.45f, 0.5f, 321.7f}},
        {"floor by its corner", kBigFloor, {199.95f, 1.13f, 599.95f}, kDown, 0, 0.63f, {0, 1, 0}, {199.95f, 0.5f, 599.95f}},
        {"floor from high up", kBigFloor, {55.5f, 40.5f, -70.25f}, kDown, 0, 40, {0, 1, 0}, {55.5f, 0.5f, -70.25f}},
        {"floor placed low", {Shape::Box, {400, 1, 1200}, {30, -3, -40}}, {100.2f, 9.5f, 440.7f}, kDown, 0, 9, {0, 1, 0},
         {100.2f, 0.5f, 440.7f}},
        {"floor beside it", kBigFloor, {200.05f, 1.13f, 0}, kDown, 0, -1},
        {"long box turned about y", {Shape::Box, {4, 1, 1}, {0, 0, 0}, {0, 90, 0}}, {1.8f, 5, 0}, kDown, 0, 4.5f, {0, 1, 0},
         {1.8f, 0.5f, 0}},
        {"scaled box", {Shape::Box, {1, 1, 1}, {0, 0, 0}, {}, {3, 0.5f, 2}}, {1.4f, 2, 0.9f}, kDown, 0, 1.75f, {0, 1, 0},
         {1.4f, 0.25f, 0.9f}},
        {"scaled box beside it", {Shape::Box, {1, 1, 1}, {0, 0, 0}, {}, {3, 0.5f, 2}}, {1.6f, 2, 0}, kDown, 0, -1},
        {"posed box top", kCrate, {0.5f, 4, -0.7f}, kDown, 0, 3, {0, 1, 0}, {0.5f, 1, -0.7f}},
        {"posed box side", kCrate, {-4, 0.2f, 0.3f}, {1, 0, 0}, 0, 3, {-1, 0, 0}, {-1, 0.2f, 0.3f}},
        {"sphere", kBall, {0.3f, 3, 0}, kDown, 0, 2.6f, {0.6f, 0.8f, 0}, {0.3f, 0.4f, 0}},
        {"sphere far away", {Shape::Sphere, {2, 0, 0}, {300, 5, -800}}, {1.2f, 15, 0}, kDown, 0, 13.4f, {0.6f, 0.8f, 0},
         {1.2f, 1.6f, 0}},
        {"capsule side", kLog, {0, 3, 0.3f}, kDown, 0, 2.5f, {0, 1, 0}, {0, 0.5f, 0.3f}},
        {"capsule cap", kLog, {0, 3, 1.3f}, kDown, 0, 2.6f, {0, 0.8f, 0.6f}, {0, 0.4f, 1.3f}},
        {"capsule end on", kLog, {0, 0, -5}, {0, 0, 1}, 0, 3.5f, {0, 0, -1}, {0, 0, -1.5f}},
        {"capsule past its end", kLog, {0, 3, 1.55f}, kDown, 0, -1},
        {"capsule laid down", {Shape::Capsule, {0.5f, 3, 1}, {1, 2, 3}, {90, 0, 0}}, {0.3f, 0.2f, 3}, {0, 0, -1}, 0, 2.6f,
         {0.6f, 0, 0.8f}, {0.3f, 0.2f, 0.4f}},
    });
}

// At an edge the sphere's centre stops where its distance to the edge equals the radius. At x =
// 1.2 it is 0.2 outside, so it stops sqrt(0.0625 - 0.04) = 0.15 above the top: distance 3 - 1.15 =
// 1.85, normal (0.2, 0.15) / 0.25 = (0.8, 0.6). The corner passed by is 0.2 out on both axes,
// 0.283 in all, so a cast that treated corners as square would wrongly hit.
TEST_F(PhysicsCastTest, SphereCastsMeetFacesEdgesAndCornersExactly) {
    // The head-on rows start 2 m out along two or three axes from the edge or corner, so the
    // centre is 2 * sqrt(2) or 2 * sqrt(3) away and the surface of the sphere arrives 0.25
    // earlier.
    const float s2 = std::sqrt(2.0f);
    // The crate is 2 x 2 x 2, posed; the casting sphere has radius 0.25.
    check({
        {"crate face", kCrate, {0.3f, 3, -0.2f}, kDown, 0.25f, 1.75f, {0, 1, 0}, {0.3f, 1, -0.2f}},
        {"crate edge", kCrate, {1.2f, 3, 0}, kDown, 0.25f, 1.85f, {0.8f, 0.6f, 0}, {1, 1, 0}},
        {"crate corner", kCrate, {1.12f, 3, 1.09f}, kDown, 0.25f, 1.8f, {0.48f, 0.8f, 0.36f}, {1, 1, 1}},
        {"crate edge head on", kCrate, {3, 3, 0.5f}, {-1, -1, 0}, 0.25f, 2 * s2 - 0.25f, {1, 1, 0}, {1, 1, 0.5f}},
        {"crate corner head on", kCrate, {3, 3, 3}, {-1, -1, -1}, 0.25f, 2 * std::sqrt(3.0f) - 0.25f, {1, 1, 1}, {1, 1, 1}},
        {"crate passed by", kCrate, {1.3f, 3, 0}, kDown, 0.25f, -1},
        {"crate corner passed by", kCrate, {1.2f, 3, 1.2f}, kDown, 0.25f, -1},
        {"floor far out", kBigFloor, {187.3f, 1.43f, -561.9f}, kDown, 0.3f, 0.63f, {0, 1, 0}, {187.3f, 0.5f, -561.9f}},
        {"floor edge", kBigFloor, {200.1f, 2, 0}, kDown, 0.3f, 1.5f - std::sqrt(0.08f), {0.1f, std::sqrt(0.08f), 0},
         {200, 0.5f, 0}},
        {"sphere", {Shape::Sphere, {0.5f, 0, 0}}, {0.3f, 3, 0}, kDown, 0.25f, 3 - std::sqrt(0.4725f),
         {0.4f, std::sqrt(0.4725f) / 0.75f, 0}, {0.2f, std::sqrt(0.4725f) / 1.5f, 0}},
        {"capsule cap", kLog, {0, 3, 1.3f}, kDown, 0.25f, 3 - std::sqrt(0.4725f), {0, std::sqrt(0.4725f) / 0.75f, 0.4f},
         {0, std::sqrt(0.4725f) / 1.5f, 1.2f}},
        {"capsule side", kLog, {0.2f, 3, -0.5f}, kDown, 0.25f, 3 - std::sqrt(0.5225f), {0.2f, std::sqrt(0.5225f), 0},
         {0.2f / 1.5f, std::sqrt(0.5225f) / 1.5f, -0.5f}},
    });
}

// The distance along a ray at which a ball of radius r first touches a shape, found by
// stepping by the exact distance to the shape, against the casts at many random angles.
TEST_F(PhysicsCastTest, SphereCastsAgreeWithTheDistanceToTheShape) {
    struct Shaped {
        Target target;
        float (*gap)(Vec3 local);  // distance from a point outside to the shape at rest
    };
    // The gap functions repeat the sizes beside them as half measures, so the two must be changed
    // together. The capsule lies along x with height 2 and radius 0.4: its cap centres are at 1 -
    // 0.4 = 0.6, and the gap is the distance to the line between them less 0.4.
    const Shaped shapes[] = {
        {{Shape::Box, {3, 1, 2}, {4, 1, -2}, {25, -40, 15}},
         [](Vec3 p) {
             // Distance past each pair of faces, negative between them. For p = (2.5, 0, 0) this
             // is (1, -0.5, -1), which clamps to (1, 0, 0) and gives a gap of 1.
             Vec3 q{std::fabs(p.x) - 1.5f, std::fabs(p.y) - 0.5f, std::fabs(p.z) - 1};
             Vec3 out{std::max(q.x, 0.0f), std::max(q.y, 0.0f), std::max(q.z, 0.0f)};
             // The second term is zero outside the box. Inside, it gives the negative depth below
             // the nearest face, so a hit point slightly under the surface is measured too.
             return out.length() + std::min(std::max({q.x, q.y, q.z}), 0.0f);
         }},
        {{Shape::Capsule, {0.4f, 2, 0}, {-1, 2, 5}, {0, 30, 60}},
         [](Vec3 p) { return Vec3{std::max(std::fabs(p.x) - 0.6f, 0.0f), p.y, p.z}.length() - 0.4f; }},
    };
    // A fixed seed repeats the same casts on each run with the same standard library, so a failing
    // case number can be found again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    for (const Shaped& s : shapes) {
        Object& target = make(s.target);
        Quat q = Quat::euler(s.target.euler);
        // Takes a world point into the target's frame by undoing the position and then the
        // rotation. Neither changes lengths, so the gap measured there holds in the world as well;
        // these targets must stay unscaled for that.
        auto gap = [&](Vec3 w) { return s.gap(q.conjugate() * (w - s.target.at)); };
        int hits = 0;
        for (int i = 0; i < 400; ++i) {
            // Each fourth cast is a ray, and the others get a radius between 0.05 and 0.65.
            float r = i % 4 == 0 ? 0 : 0.05f + 0.6f * (u(rng) + 1) / 2;
            Vec3 from = s.target.at + Vec3{u(rng), u(rng), u(rng)} * 4;
            // A cast that begins touching the shape follows other rules, tested separately below,
            // so starts with less than 1 cm to spare are left out.
            if (gap(from) < r + 0.01f) continue;
            // Aims into a cube somewhat larger than the shapes, so that many casts hit at odd
            // angles and some pass by.
            Vec3 aim = s.target.at + Vec3{u(rng), u(rng), u(rng)} * 1.5f;
            Vec3 dir = (aim - from).normalized();
            // Reference: step by the gap left; it never steps past the first touch.
            float t = 0, expect = -1;
            for (int k = 0; k < 20000 && t < 12; ++k) {
                float left = gap(from + dir * t) - r;
                // Near the surface the steps shrink towards zero without quite arriving, so a gap
                // this small counts as touching. It is far below the 1e-3 allowed when the
                // distances are compared.
                if (left < 2e-6f) {
                    expect = t;
                    break;
                }
                t += left;
            }
            RaycastHit hit;
            bool met = r > 0 ? eng::sphere_cast(from, r, dir, 12, hit) : eng::raycast(from, dir, 12, hit);
            SCOPED_TRACE(testing::Message() << "case " << i << " radius " << r);
            // The stepping reached 12 m, the reach of the cast, without touching, so the cast must
            // come back empty as well.
            if (expect < 0) {
                EXPECT_FALSE(met) << "hit at " << hit.distance;
                continue;
            }
            ++hits;
            ASSERT_TRUE(met) << "expected at " << expect;
            EXPECT_EQ(hit.object, &target);
            EXPECT_NEAR(hit.distance, expect, 1e-3f);
            EXPECT_NEAR(gap(hit.point), 0, 1e-3f) << "the hit point lies on the surface";
            // Where the sphere's centre is at the moment of touching. Going back by r along the
            // normal must land on the contact point; for a ray r is 0 and the two are the same
            // point.
            Vec3 centre = from + dir * hit.distance;
            EXPECT_LT(eng::distance(centre - hit.normal * r, hit.point), 1e-3f);
            EXPECT_LE(dot(hit.normal, dir), 1e-4f) << "the normal faces the cast";
        }
        // Guards against a test that passes because nearly all casts were skipped or missed.
        EXPECT_GT(hits, 100);
        target.set_active(false);
    }
}

TEST_F(PhysicsCastTest, CastsSkipWhatTheyStartInsideAndListTheRestNearestFirst) {
    ground();
    // With the default box of 1 m the column is, from below: ground at 0, crate 1.5 to 2.5, ball
    // 3.5 to 4.5, drone 5.5 to 6.5 and dome 7 to 8. The distances below are read from these
    // heights.
    Object& crate = e.create_object("crate");
    crate.set_position({0, 2, 0});
    crate.add_component<BoxCollider>();
    Object& ball = e.create_object("ball");
    ball.set_position({0, 4, 0});
    ball.add_component<SphereCollider>().radius = 0.5f;
    // A body of two colliders: a box and, on a child, a sphere 1.5 above it.
    Object& drone = e.create_object("drone");
    drone.set_position({0, 6, 0});
    drone.add_component<BoxCollider>();
    auto& body = drone.add_component<Rigidbody>();
    body.use_gravity = false;
    Object& dome = e.create_object("dome", &drone);
    dome.set_local_position({0, 1.5f, 0});
    dome.add_component<SphereCollider>().radius = 0.5f;
    frames(1);

    // Off the axis by 0.2 and 0.1, so the spheres are met on their flanks and not at the pole,
    // where a wrong formula could still give the right number.
    const Vec3 top{0.2f, 10, 0.1f};
    const float off = std::sqrt(0.05f);  // of the column from the spheres' centres
    // Joins the names in list order with a space after each, so the expected strings end in a
    // space too.
    auto names = [](const std::vector<RaycastHit>& hits) {
        std::string s;
        for (auto& h : hits) s += h.object->name + " ";
        return s;
    };
    auto rays = eng::raycast_all(top, {0, -1, 0}, 20);
    ASSERT_EQ(names(rays), "dome drone ball crate ground ");
    // The dome's centre is 2.5 below the start and its surface sqrt(0.25 - 0.05) = 0.447 above
    // that centre, giving 2.053. Flat tops need no correction: the drone's is at 6.5, so 10 - 6.5
    // = 3.5.
    const float ray_at[] = {2.5f - std::sqrt(0.25f - 0.05f), 3.5f, 6 - std::sqrt(0.25f - 0.05f), 7.5f, 10};
    for (size_t i = 0; i < rays.size(); ++i) EXPECT_NEAR(rays[i].distance, ray_at[i], 1e-3f) << rays[i].object->name;
    // Two colliders of one body are listed as two hits, each with its own object but with the same
    // body.
    EXPECT_EQ(rays[1].rigidbody, &body);
    EXPECT_EQ(rays[0].rigidbody, &body) << "the child's collider belongs to the drone's body";
    auto balls = eng::sphere_cast_all(top, 0.2f, {0, -1, 0}, 20);
    ASSERT_EQ(names(balls), "dome drone ball crate ground ");
    // As for the rays, with the cast radius added to each sphere: 0.5 + 0.2 = 0.7 gives the 0.49.
    // Over the flat tops the sphere simply arrives 0.2 earlier.
    const float ball_at[] = {2.5f - std::sqrt(0.49f - off * off), 3.3f, 6 - std::sqrt(0.49f - off * off), 7.3f, 9.8f};
    for (size_t i = 0; i < balls.size(); ++i) EXPECT_NEAR(balls[i].distance, ball_at[i], 1e-3f) << balls[i].object->name;
    // Leaving out a body drops its child's collider too, so drone and dome both vanish from the
    // list.
    CastOptions not_drone;
    not_drone.ignore_body = &body;
    EXPECT_EQ(names(eng::raycast_all(top, {0, -1, 0}, 20, not_drone)), "ball crate ground ");

    RaycastHit hit;
    // From inside the crate: down to the ground, up to the ball.
    ASSERT_TRUE(eng::raycast({0.2f, 2, 0.1f}, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.object->name, "ground");
    EXPECT_NEAR(hit.distance, 2, 1e-3f);
    ASSERT_TRUE(eng::raycast({0.2f, 2, 0.1f}, {0, 1, 0}, 20, hit));
    EXPECT_EQ(hit.object, &ball);
    EXPECT_NEAR(hit.distance, 2 - std::sqrt(0.25f - 0.05f), 1e-3f);
    // A sphere from the ball's centre, and one sunk 5 cm into the crate's top: both pass out.
    ASSERT_TRUE(eng::sphere_cast({0, 4, 0}, 0.2f, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.object, &crate);
    // The crate's top is at 2.5, so the sphere's centre stops at 2.7.
    EXPECT_NEAR(hit.distance, 4 - 2.7f, 1e-3f);
    ASSERT_TRUE(eng::sphere_cast({0.2f, 2.65f, 0.1f}, 0.2f, {0, 1, 0}, 20, hit));
    EXPECT_EQ(hit.object, &ball);
    // The start at 2.65 is subtracted last: the centre stops sqrt(0.49 - 0.05) = 0.663 below the
    // ball's centre at 4, after a path of about 0.687.
    EXPECT_NEAR(hit.distance, 4 - std::sqrt(0.49f - off * off) - 2.65f, 1e-3f);
    // Resting on the ground: met at once going down, not at all going along it.
    ASSERT_TRUE(eng::sphere_cast({3, 0.2f, 3}, 0.2f, {0, -1, 0}, 1, hit));
    EXPECT_EQ(hit.object->name, "ground");
    EXPECT_NEAR(hit.distance, 0, 1e-6f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-6f);
    // A surface that is touched at the start blocks movement into it, not along it. A ground check
    // and a sideways sweep can therefore start from the same resting position.
    EXPECT_FALSE(eng::sphere_cast({3, 0.2f, 3}, 0.2f, {1, 0, 0}, 5, hit));
    // No direction, or none that is a number: nothing is hit.
    EXPECT_FALSE(eng::raycast(top, {0, 0, 0}, 20, hit));
    EXPECT_FALSE(eng::sphere_cast(top, 0.2f, {NAN, -1, 0}, 20, hit));
}

TEST_F(PhysicsCastTest, CastsOntoMeshes) {
    Object& floor = e.create_object("floor");
    // Placed off the origin, so the 10 x 10 plane covers x = -4 to 6 and z = -2 to 8. The casts at
    // x = 3.3 fall on it and the last one, at x = 7, beside it.
    floor.set_position({1, -2, 3});
    floor.add_component<eng::MeshCollider>().primitive = "plane";
    RaycastHit hit;
    ASSERT_TRUE(eng::raycast({3.3f, 5, 4.1f}, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.object, &floor);
    EXPECT_NEAR(hit.distance, 7, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
    EXPECT_GE(hit.triangle_index, 0);
    ASSERT_TRUE(eng::sphere_cast({3.3f, 5, 4.1f}, 0.3f, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.object, &floor);
    EXPECT_NEAR(hit.distance, 6.7f, 1e-3f);
    EXPECT_GE(hit.triangle_index, 0);
    EXPECT_FALSE(eng::raycast({7, 5, 4}, {0, -1, 0}, 20)) << "beside the 10 x 10 plane";
}

// ---- bodies ----

TEST_F(PhysicsTest, GravityTogglesAtRuntimeAndWorldGravityIsSettable) {
    EXPECT_EQ(eng::physics_gravity(), (Vec3{0, -9.81f, 0}));
    Object& b = ball("probe", {0, 10, 0}, false);
    run(1);
    EXPECT_NEAR(b.position().y, 10, 1e-4f);
    EXPECT_EQ(rb(b).velocity(), Vec3{});

    // The setter is used here and the plain field further down; both must work on a body that is
    // already being simulated.
    rb(b).set_use_gravity(true);
    run(1);
    EXPECT_NEAR(rb(b).velocity().y, -9.81f, 0.1f);
    // A fall of one second is 4.905 m. Moving in steps of 0.02 s can shift that by about 9.81 *
    // 0.02 / 2 = 0.1 m, which the tolerance of 0.15 allows for.
    EXPECT_NEAR(b.position().y, 10 - 0.5f * 9.81f, 0.15f);

    rb(b).use_gravity = false;
    Vec3 v = rb(b).velocity();
    run(0.5);
    EXPECT_NEAR(rb(b).velocity().y, v.y, 1e-3f) << "without gravity it coasts";

    rb(b).use_gravity = true;
    // The body's own gravity switch is on again, so an unchanged speed here can come just from the
    // world's gravity being zero.
    eng::set_physics_gravity({0, 0, 0});
    EXPECT_EQ(eng::physics_gravity(), Vec3{});
    v = rb(b).velocity();
    run(0.5);
    EXPECT_NEAR(rb(b).velocity().y, v.y, 1e-3f);
}

TEST_F(PhysicsTest, ReplacingABodyLeavesItAtRestAtTheNewPose) {
    Object& pose = e.create_object("pose");
    pose.set_position({4, 2, -3});
    pose.set_rotation(Quat::euler(0, 90, 0));
    Object& b = ball("robot", {0, 20, 0});
    rb(b).set_velocity({3, 0, 1});
    run(1);
    // Makes sure the body is really moving fast; otherwise the checks for rest further down would
    // prove nothing.
    ASSERT_LT(rb(b).velocity().y, -5);

    // A teleport alone keeps the body moving.
    b.set_position({0, 30, 0});
    frames(1);
    EXPECT_LT(rb(b).velocity().y, -5);
    EXPECT_GT(b.position().y, 29);

    b.set_active(false);
    b.set_position(pose.position());
    b.set_rotation(pose.rotation());
    b.set_active(true);
    // Read before another frame runs, so switching the object on must itself clear the velocity
    // and put the body at the object's pose.
    EXPECT_EQ(rb(b).velocity(), Vec3{});
    EXPECT_LT(eng::distance(rb(b).position(), pose.position()), 1e-4f);
    EXPECT_LT(eng::angle_between(rb(b).rotation(), pose.rotation()), 0.01f);
    frames(1);
    EXPECT_LT(eng::distance(b.position(), pose.position()), 0.01f) << "one step of gravity from rest";
    EXPECT_NEAR(rb(b).velocity().x, 0, 1e-5f);
    // One step of gravity from rest, -0.196 m/s. Any speed kept from the long fall would be far
    // greater.
    EXPECT_NEAR(rb(b).velocity().y, -9.81f * 0.02f, 1e-3f);
}

TEST_F(PhysicsTest, SetRotationTurnsTheBodyAndTheObjectFollowsAfterTheStep) {
    ground();
    Object& robot = e.create_object("robot");
    robot.add_component<CapsuleCollider>().center = {0, 1, 0};
    auto& body = robot.add_component<Rigidbody>();
    // Stops contacts from tipping the capsule over, and must not stop set_rotation() from turning
    // it.
    body.freeze_rotation = true;
    run(0.5);
    Quat target = Quat::look_rotation({1, 0, 0});
    // Each frame closes 6 % of the angle that is left, so after 100 frames 0.94 to the power of
    // 100, about 0.2 %, remains. The loop reads the rotation back from the body, so each call has
    // to build on the one before.
    for (int i = 0; i < 100; ++i) {
        body.set_rotation(Quat::slerp(body.rotation(), target, 0.06f));
        frames(1);
    }
    EXPECT_LT(eng::angle_between(robot.rotation(), target), 1.0f);
    EXPECT_NEAR(robot.position().y, 0, 0.03f) << "still standing on the ground";
}

TEST_F(PhysicsTest, KinematicBodyFollowsItsObjectAndPushesWhatItMeets) {
    ground();
    Object& pusher = e.create_object("pusher");
    pusher.set_position({-2, 0.5f, 0});
    pusher.add_component<BoxCollider>().size = {1, 1, 3};
    auto& k = pusher.add_component<Rigidbody>();
    k.is_kinematic = true;
    Object& b = ball("ball", {0, 0.5f, 0});
    // The pusher's front is at x = -1.5 and the ball's side at -0.5, so the ball must stay put
    // until the pusher starts to move.
    run(0.5);
    EXPECT_NEAR(b.position().x, 0, 1e-3f);
    for (int i = 0; i < 75; ++i) {
        pusher.translate({0.05f, 0, 0}, eng::Space::World);  // 2.5 m/s
        frames(1);
    }
    // 75 steps of 0.05 are 3.75, and -2 + 3.75 = 1.75.
    EXPECT_NEAR(pusher.position().x, 1.75f, 1e-4f) << "game code drives it; physics does not move it back";
    // Nobody set this velocity: it has to follow from the object's movement, 0.05 m per 0.02 s.
    EXPECT_NEAR(k.velocity().x, 2.5f, 0.05f);
    EXPECT_GT(b.position().x, 2.1f) << "the ball was pushed ahead of it";
    EXPECT_FALSE(log_of(b).stays == 0);
}

TEST_F(PhysicsTest, MovingAStaticColliderWakesWhatRestsOnIt) {
    Object& shelf = e.create_object("shelf");
    shelf.set_position({0, 1, 0});
    shelf.add_component<BoxCollider>().size = {2, 0.2f, 2};
    Object& b = ball("ball", {0, 1.6f, 0});
    // The shelf's top is at 1.1 and the ball starts resting on it at 1.6, so four seconds are
    // enough for it to come to rest and fall asleep.
    run(4);
    ASSERT_TRUE(rb(b).is_sleeping());
    EXPECT_NEAR(b.position().y, 1.6f, 0.02f);
    shelf.set_position({10, 1, 0});
    run(0.5);
    EXPECT_FALSE(rb(b).is_sleeping());
    // Half a second of free fall is about 1.23 m, which takes the ball from 1.6 to roughly 0.37.
    EXPECT_LT(b.position().y, 0.5f) << "nothing holds it up any more";
}

TEST_F(PhysicsTest, DestroyingTheRigidbodyLeavesAStaticColliderWhereItStopped) {
    ground();
    Object& worker = ball("worker", {0, 5, 0});
    run(0.5);
    // Removed in mid-air, after a fall of about 1.2 m from y = 5, so a collider that went on
    // falling would be noticed.
    e.destroy(rb(worker));
    frames(1);
    Vec3 at = worker.position();
    run(1);
    EXPECT_EQ(worker.position(), at);
    RaycastHit hit;
    ASSERT_TRUE(eng::raycast({0, 10, 0}, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.object, &worker);
    // The collider is still found by the cast but now belongs to no body.
    EXPECT_EQ(hit.rigidbody, nullptr);
}

TEST_F(PhysicsTest, SameInputsGiveTheSameMotion) {
    auto simulate = [](std::vector<Vec3>& out) {
        // Each call has an engine of its own that ends with the call, so the second run starts
        // from nothing, as the first did.
        eng::Engine engine;
        engine.log.echo = false;
        Object& g = engine.create_object("ground");
        g.set_position({0, -0.5f, 0});
        g.add_component<BoxCollider>().size = {50, 1, 50};
        std::vector<Object*> boxes;
        for (int i = 0; i < 12; ++i) {
            Object& o = engine.create_object("box");
            // The uneven offsets and tilts make the tower collapse, which gives many contacts
            // whose order could influence the result.
            o.set_position({0.3f * static_cast<float>(i % 3), 1.0f + 1.1f * static_cast<float>(i), 0.2f * static_cast<float>(i % 2)});
            o.set_rotation(Quat::euler(0, 17.0f * static_cast<float>(i), 5));
            o.add_component<BoxCollider>();
            o.add_component<Rigidbody>();
            boxes.push_back(&o);
        }
        for (int i = 0; i < 150; ++i) engine.frame(0.02f);
        for (Object* o : boxes) out.push_back(o->position());
    };
    std::vector<Vec3> a, b;
    simulate(a);
    simulate(b);
    // Compared with == and without a tolerance, so even a tiny drift between the two runs fails.
    EXPECT_EQ(a, b);
}

// ---- contacts ----

TEST_F(PhysicsTest, CollisionStayWhileTouchingAndOneEndWhenApart) {
    Object& g = ground();
    g.add_component<Contacts>();
    Object& b = ball("crate", {0, 1, 0});
    // The ball drops half a metre in about 0.32 s, which leaves some 34 steps of contact, well
    // above the 10 asked for.
    run(1);
    ASSERT_GT(log_of(b).stays, 10);
    // A reference into the log, so it changes with the next stay. The checks on it are made before
    // another frame runs.
    const eng::Collision& c = log_of(b).last;
    EXPECT_EQ(c.object, &g);
    EXPECT_EQ(c.collider, g.get_component<BoxCollider>());
    EXPECT_EQ(c.this_collider, b.get_component<SphereCollider>());
    ASSERT_GE(c.contact_count(), 1);
    // The normal is given from the side of the receiver and points towards it, so the same touch
    // reads +1 for the ball and -1 for the floor.
    EXPECT_NEAR(c.contact(0).normal.y, 1, 1e-3f) << "the floor pushes up on the crate";
    EXPECT_NEAR(c.contact(0).point.y, 0, 0.02f);
    EXPECT_NEAR(log_of(g).last.contact(0).normal.y, -1, 1e-3f) << "and the crate down on the floor";
    EXPECT_EQ(log_of(g).last.rigidbody, &rb(b));

    // Lifted off: one end each, then quiet.
    rb(b).use_gravity = false;
    b.set_position({0, 3, 0});
    frames(1);
    // Counted after the frame in which contact is lost, so equality ten frames later shows that no
    // further stays arrived.
    int stays = log_of(b).stays;
    frames(10);
    EXPECT_EQ(log_of(b).ends, std::vector<std::string>{"ground"});
    EXPECT_EQ(log_of(g).ends, std::vector<std::string>{"crate"});
    EXPECT_EQ(log_of(b).stays, stays);

    // Back down, then deactivated while touching: the floor hears the end once.
    rb(b).use_gravity = true;
    run(1);
    ASSERT_GT(log_of(g).stays, stays);
    b.set_active(false);
    frames(5);
    EXPECT_EQ(log_of(g).ends, (std::vector<std::string>{"crate", "crate"}));
}

TEST_F(PhysicsTest, FailingContactMomentIsReportedAndOthersStillRun) {
    // Asks for a contact that does not exist, which makes the callback fail on each step of
    // touching.
    struct Thrower : eng::Behaviour {
        void collision_stay(const eng::Collision& c) override { (void)c.contact(99); }
    };
    static bool reg = [] {
        eng::register_class<Thrower>("PhysicsTestThrower");
        return true;
    }();
    (void)reg;
    ground();
    Object& b = ball("crate", {0, 0.5f, 0});
    b.add_component<Thrower>();
    frames(3);
    // Contacts sits on the same object as the failing behaviour and must still have been told
    // about the touch.
    EXPECT_GT(log_of(b).stays, 0);
    EXPECT_TRUE(logged_part("collision stay"));
    EXPECT_TRUE(logged_part("contact 99 of a collision with"));
}

TEST_F(PhysicsTest, SceneSwitchTakesTheOldSceneOutAndKeepsKeptBodies) {
    ground();
    Object& old_ball = ball("old", {3, 0.5f, 0});
    (void)old_ball;
    Object& kept = ball("kept", {0, 5, 0}, false);
    // Gravity is off for this ball, so it hangs at y = 5 through the switch and the ray below
    // finds it there.
    e.keep_across_loads(kept);
    frames(2);
    e.install_scene(std::make_unique<eng::Scene>());
    RaycastHit hit;
    EXPECT_FALSE(eng::raycast({3, 10, 0}, {0, -1, 0}, 20, hit)) << "the old ground and ball are gone";
    ASSERT_TRUE(eng::raycast({0, 10, 0}, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.object, &kept);
    rb(kept).use_gravity = true;
    run(1);
    EXPECT_LT(kept.position().y, 1) << "nothing to land on in the new scene";
    // The old ball had a body as well, so a count of 1 shows that it left the simulation and was
    // not merely hidden.
    EXPECT_EQ(eng::physics_stats().bodies, 1);
}

// ---- meshes and scene files ----

TEST_F(PhysicsTest, MeshCollidersFromPrimitivesAndBadMeshes) {
    Object& floor = e.create_object("floor");
    floor.add_component<eng::MeshCollider>().primitive = "plane";
    // The fall of 2.5 m to the plane takes about 0.7 s, and the rest of the two seconds lets the
    // ball settle one radius above it.
    Object& b = ball("ball", {2, 3, -1});
    run(2);
    EXPECT_NEAR(b.position().y, 0.5f, 0.03f) << "rests on the plane";

    Object& broken = e.create_object("broken");
    auto& m = broken.add_component<eng::MeshCollider>();
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // Three vertices allow the indices 0 to 2. The 7 stands at position 2 of the list, and the
    // message must name both numbers and the object's path.
    m.indices = {0, 1, 7};
    frames(1);
    EXPECT_TRUE(logged("MeshCollider on /broken: index 7 (at 2) is outside the 3 vertices"));
    auto& odd = e.create_object("odd").add_component<eng::MeshCollider>();
    odd.primitive = "torus";
    // The unknown name is accepted on assignment and reported once physics builds the collider
    // during a frame.
    frames(1);
    EXPECT_TRUE(logged_part("MeshCollider on /odd: unknown primitive \"torus\""));
}

TEST_F(PhysicsTest, SceneFilesSetPhysicsFieldsAndRefuseBadValues) {
    const std::string assets = std::string(MEDIBOT_SOURCE_DIR) + "/tests/fixtures/scenes/good";
    // Wraps the component text in a scene of a single object and builds it from memory. The result
    // tests as false when the text is refused, and error then holds the reason.
    auto load = [&](const std::string& components, std::string& error) {
        std::string text = R"({"objects": [{"name": "Robot", "components": [)" + components + "]}]}";
        return eng::build_scene_from_text(assets, eng::SceneEntry{7, "phys", "scenes/phys.json"}, text, error);
    };
    std::string error;
    auto s = load(R"({"type": "CapsuleCollider", "fields": {"radius": 0.3, "height": 1.8, "direction": 2,
                        "center": [0, 0.9, 0], "material": {"static_friction": 0, "dynamic_friction": 0}}},
                     {"type": "Rigidbody", "fields": {"mass": 70, "use_gravity": false, "freeze_rotation": true}})",
                  error);
    ASSERT_TRUE(s) << error;
    Object& robot = *s->roots[0];
    auto& cap = *robot.get_component<CapsuleCollider>();
    EXPECT_EQ(cap.direction, 2);
    EXPECT_FLOAT_EQ(cap.material.dynamic_friction, 0);
    // The material above leaves this key out, so it must keep its default and not be lost because
    // other keys were given.
    EXPECT_FLOAT_EQ(cap.material.bounciness, 0);
    EXPECT_FLOAT_EQ(robot.get_component<Rigidbody>()->mass, 70);

    struct Bad {
        const char* components;
        const char* reason;
    };
    // Each entry has one wrong value and nothing else, so the reason found can be traced to that
    // value.
    const Bad bad[] = {
        {R"({"type": "CapsuleCollider", "fields": {"direction": 3}})", "direction: expected 0 (x), 1 (y) or 2 (z)"},
        {R"({"type": "SphereCollider", "fields": {"radius": -1}})", "radius: must be at least 0"},
        {R"({"type": "Rigidbody", "fields": {"mass": 0}})", "mass: must be more than 0"},
        {R"({"type": "BoxCollider", "fields": {"material": {"bounciness": 2}}})", "bounciness: must be between 0 and 1"},
        {R"({"type": "BoxCollider", "fields": {"material": {"grip": 1}}})", "unknown physics material key \"grip\""},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.components);
        // Cleared for each entry, or a message left from the one before could satisfy the checks.
        error.clear();
        EXPECT_FALSE(load(b.components, error));
        EXPECT_NE(error.find("scenes/phys.json"), std::string::npos) << error;
        EXPECT_NE(error.find(b.reason), std::string::npos) << error;
    }
}

TEST_F(PhysicsTest, EmptyWorldStepsWithoutBuildingAnything) {
    run(1);
    auto st = eng::physics_stats();
    // Counts cannot be negative, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(st.bodies + st.static_colliders + st.triggers, 0);
    RaycastHit hit;
    EXPECT_FALSE(eng::raycast({0, 0, 0}, {0, -1, 0}, 100, hit));
}

}  // namespace
