// Every kind of change to colliders and bodies reaches Bullet, though the world looks only at
// what was listed as changed. Each case changes one thing after the world has settled, then
// probes with a ray straight down, which sees the shapes and poses Bullet holds.
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/physics.hpp"
#include "support/engine_fixture.hpp"

namespace {

using eng::BoxCollider;
using eng::Object;
using eng::Rigidbody;
using eng::Vec3;

// Static box "crate" (1 m, top at y = 0.5) on "shelf" at x = 0; kinematic body "cart" at
// x = 10 with a box on "cart/arm/hand"; mesh triangle "sheet" at y = 0 around x = 20.
struct Stage {
    Object* shelf;
    Object* crate;
    Object* cart;
    Object* arm;
    Object* hand;
    Object* sheet;
    BoxCollider* crate_box;
    BoxCollider* hand_box;
    eng::MeshCollider* mesh;
    Rigidbody* cart_body;
};

struct Probe {
    float x, z = 0;
    float distance;  // from y = 10; negative: nothing hit
    bool hit_triggers = true;
    bool ignore_cart = false;  // skip every collider of the cart's body
    const char* body = "";     // the object of the hit collider's body, "" for none
};

struct ChangeCase {
    const char* what;
    std::function<void(Stage&)> change;
    std::vector<Probe> probes;
};

class PhysicsSyncTest : public test::EngineTest {
protected:
    Stage build() {
        Stage s{};
        s.shelf = &e.create_object("shelf");
        s.crate = &s.shelf->add_child("crate");
        s.crate_box = &s.crate->add_component<BoxCollider>();
        s.cart = &e.create_object("cart");
        s.cart->set_position({10, 0, 0});
        s.cart_body = &s.cart->add_component<Rigidbody>();
        s.cart_body->is_kinematic = true;
        s.arm = &s.cart->add_child("arm");
        s.hand = &s.arm->add_child("hand");
        s.hand_box = &s.hand->add_component<BoxCollider>();
        s.sheet = &e.create_object("sheet");
        s.sheet->set_position({20, 0, 0});
        s.mesh = &s.sheet->add_component<eng::MeshCollider>();
        s.mesh->vertices = std::vector<Vec3>{{-1, 0, -1}, {1, 0, -1}, {0, 0, 2}};
        s.mesh->indices = std::vector<int>{0, 2, 1};
        frames(2);
        return s;
    }
    void expect(const Probe& p) {
        eng::CastOptions o;
        o.hit_triggers = p.hit_triggers;
        o.ignore_body = p.ignore_cart ? cart_body_ : nullptr;
        eng::RaycastHit hit;
        bool met = eng::raycast({p.x, 10, p.z}, {0, -1, 0}, 100, hit, o);
        EXPECT_NEAR(met ? hit.distance : -1.0f, p.distance, 1e-4f) << "at x " << p.x << ", z " << p.z;
        if (met) {
            EXPECT_EQ(hit.rigidbody ? hit.rigidbody->object().name : "", p.body) << "at x " << p.x;
        }
    }
    Rigidbody* cart_body_ = nullptr;
};

TEST_F(PhysicsSyncTest, EveryKindOfChangeReachesBullet) {
    const ChangeCase cases[] = {
        {"nothing changed", [](Stage&) {}, {{0, 0, 9.5f}, {10, 0, 9.5f, true, false, "cart"}, {20, 0, 10}, {10, 0, -1, true, true}}},
        {"moved object", [](Stage& s) { s.crate->set_position({3, 0, 0}); }, {{0, 0, -1}, {3, 0, 9.5f}}},
        {"moved ancestor of a static collider", [](Stage& s) { s.shelf->set_position({0, 2, 0}); }, {{0, 0, 7.5f}}},
        {"turned ancestor", [](Stage& s) { s.shelf->set_euler_angles({0, 0, 45}); },
         {{0.1f, 0, 10.1f - std::sqrt(0.5f)}}},
        {"scaled ancestor", [](Stage& s) { s.shelf->set_local_scale({1, 4, 1}); }, {{0, 0, 8}}},
        {"moved ancestor of a collider under a body", [](Stage& s) { s.arm->set_local_position({0, 0, 3}); },
         {{10, 0, -1}, {10, 3, 9.5f, true, false, "cart"}}},
        {"moved body object", [](Stage& s) { s.cart->set_position({12, 1, 0}); }, {{10, 0, -1}, {12, 0, 8.5f, true, false, "cart"}}},
        {"resized collider", [](Stage& s) { s.crate_box->size = {1, 3, 1}; }, {{0, 0, 8.5f}}},
        {"moved collider centre", [](Stage& s) { s.crate_box->center = {0, 1, 0}; }, {{0, 0, 8.5f}}},
        {"resized collider under a body", [](Stage& s) { s.hand_box->size = {5, 1, 1}; }, {{12, 0, 9.5f, true, false, "cart"}}},
        {"disabled collider", [](Stage& s) { s.crate_box->set_enabled(false); }, {{0, 0, -1}}},
        {"disabled then enabled collider",
         [](Stage& s) {
             s.crate_box->set_enabled(false);
             s.crate_box->set_enabled(true);
         },
         {{0, 0, 9.5f}}},
        {"deactivated object", [](Stage& s) { s.shelf->set_active(false); }, {{0, 0, -1}}},
        {"made a trigger", [](Stage& s) { s.crate_box->is_trigger = true; }, {{0, 0, -1, false}, {0, 0, 9.5f}}},
        {"reparented under a body", [](Stage& s) { s.crate->set_parent(s.cart); }, {{0, 0, -1, true, true}, {0, 0, 9.5f, true, false, "cart"}}},
        {"reparented ancestor out of a body", [](Stage& s) { s.arm->set_parent(nullptr); },
         {{10, 0, 9.5f, true, true}}},
        {"body added above a static collider", [](Stage& s) { s.shelf->add_component<Rigidbody>().is_kinematic = true; },
         {{0, 0, 9.5f, true, false, "shelf"}}},
        {"body removed", [](Stage& s) { s.cart_body->set_enabled(false); }, {{10, 0, 9.5f, true, true}}},
        {"rewritten mesh, same counts",
         [](Stage& s) { s.mesh->vertices = std::vector<Vec3>{{-1, 2, -1}, {1, 2, -1}, {0, 2, 2}}; }, {{20, 0, 8}}},
        {"mesh from a primitive", [](Stage& s) { s.mesh->primitive = "cube"; }, {{20.2f, 0, 9.5f}, {21, 0.5f, -1}}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Stage s = build();
        cart_body_ = s.cart_body;
        c.change(s);
        for (const Probe& p : c.probes) expect(p);
        // The same holds after a step.
        frames(1);
        for (const Probe& p : c.probes) expect(p);
        for (Object* o : {s.shelf, s.cart, s.arm, s.sheet}) o->destroy();
        frames(1);
    }
}

// Rigidbody fields reach the body at the next step, written in code or through the registry
// (as scene files and scenarios write them); a field written back to its value changes nothing.
TEST_F(PhysicsSyncTest, BodyFieldsReachTheBodyAtTheNextStep) {
    Object& ball = e.create_object("ball");
    ball.set_position({0, 5, 0});
    ball.add_component<eng::SphereCollider>();
    auto& rb = ball.add_component<Rigidbody>();
    rb.use_gravity = false;
    frames(10);
    EXPECT_FLOAT_EQ(ball.position().y, 5);
    rb.use_gravity = true;
    frames(10);
    float fallen = ball.position().y;
    EXPECT_LT(fallen, 4.9f);
    const eng::FieldInfo* kinematic = rb.info().field("is_kinematic");
    ASSERT_NE(kinematic, nullptr);
    struct Context : eng::LoadContext {
        Object* resolve(Object&, std::string_view) override { return nullptr; }
        eng::Material* material(std::string_view) override { return nullptr; }
        void fail(std::string reason) override { throw std::runtime_error(reason); }
    } ctx;
    kinematic->set(rb, eng::json(true), ctx);
    frames(10);
    EXPECT_FLOAT_EQ(ball.position().y, fallen);
    EXPECT_EQ(rb.velocity().y, 0);
}

}  // namespace
