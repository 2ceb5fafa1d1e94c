/*
 * Ties colliders, rigid bodies and the free query functions to the Bullet-backed simulation world.
 * Enabling a component enrolls it with the current world, and disabling or freeing it withdraws it
 * through the world_ pointer it holds. Body calls go through live_rec(), which has a pending body
 * built on demand and otherwise lets the call fall back to the object's transform, a neutral value
 * or nothing. Field changes are passed on as notices to the world, while bounds and mesh data are
 * worked out here from the fields alone. Queries look up the current world each time and give
 * empty or default answers without one. Registration at the end sets which field values a scene
 * may load.
 */
#include "engine/physics.hpp"

#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/builtin_register.hpp"
#include "engine/json_walk.hpp"
#include "engine/physics_world.hpp"

namespace eng {

using detail::bt;
using detail::vec;

std::unique_ptr<PhysicsSystem> make_physics_system() { return std::make_unique<detail::World>(); }

// ---- material field ----

void FieldCodec<PhysicsMaterial>::read(PhysicsMaterial& v, const json& j, LoadContext& c) {
    // The code relies on c.fail() not returning: after an unknown key, target is still null and
    // would be written through below.
    if (!j.is_object()) c.fail("expected {\"static_friction\": .., \"dynamic_friction\": .., \"bounciness\": ..}");
    // Values are gathered in a fresh material, so keys left out get the defaults and not what v
    // held before. v is assigned once everything has passed, so a refused material leaves it as it
    // was.
    PhysicsMaterial m;
    for (auto it = j.begin(); it != j.end(); ++it) {
        float* target = nullptr;
        if (it.key() == "static_friction") target = &m.static_friction;
        else if (it.key() == "dynamic_friction") target = &m.dynamic_friction;
        else if (it.key() == "bounciness") target = &m.bounciness;
        else c.fail("unknown physics material key \"" + it.key() + "\"");
        if (!it.value().is_number()) c.fail("physics material " + it.key() + ": expected a number");
        float x = JsonAt(it.value(), "physics material " + it.key()).number();
        if (!std::isfinite(x) || x < 0) c.fail("physics material " + it.key() + ": must be 0 or more");
        if (it.key() == "bounciness" && x > 1) c.fail("physics material bounciness: must be between 0 and 1");
        *target = x;
    }
    v = m;
}

// Doubled braces are fmt's escape for one literal brace.
std::string FieldCodec<PhysicsMaterial>::write(const PhysicsMaterial& v) {
    return fmt::format("{{static_friction: {}, dynamic_friction: {}, bounciness: {}}}",
                       FieldCodec<float>::write(v.static_friction), FieldCodec<float>::write(v.dynamic_friction),
                       FieldCodec<float>::write(v.bounciness));
}

// ---- colliders ----

void Collider::list_in_world() {
    // Without a world or a record there is nobody to tell; the new values just stay in the fields.
    if (world_ && rec_) world_->collider_changed(*rec_);
}

// The write count goes up even when no world holds the collider. set_friction() calls
// list_in_world() directly and so leaves the count alone.
void Collider::fields_changed() {
    ++writes_;
    list_in_world();
}

// Sets both coefficients to one value. The early return makes it cheap to call every frame with an
// unchanged number, since the world is then not notified.
void Collider::set_friction(float f) {
    if (material.static_friction == f && material.dynamic_friction == f) return;
    material.static_friction = f;
    material.dynamic_friction = f;
    list_in_world();  // what rests on it feels the change at once
}

// Covers a collider freed while still enrolled, so that the world is not left with a record of
// freed memory.
Collider::~Collider() {
    if (world_) world_->remove(*this, false);
}

// With no current world the collider stays out of the simulation. Leaving goes through world_, the
// world it belongs to, and not through whichever is current at that time.
void Collider::when_enabled() {
    if (auto* w = detail::current_world()) w->add(*this);
}

void Collider::when_disabled() {
    if (world_) world_->remove(*this);
}

// Finds the nearest usable body, starting at the collider's own object and climbing the parents. A
// disabled or destroyed body is passed over and does not end the search: with a disabled one on
// the child and an enabled one on an active root, the root's is returned. Null means no body is
// above it.
Rigidbody* Collider::attached_rigidbody() const {
    for (Object* p = &object(); p; p = p->parent())
        for (auto& comp : p->components())
            if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && !rb->destroyed() && rb->enabled() &&
                                                               p->active_in_hierarchy())
                return rb;
    return nullptr;
}

// World-space, axis-aligned box around the shape, taken from the object's transform. It works
// without a world, and does not read a pose that the body has but the object has not received.
Bounds Collider::bounds() const {
    const Object& o = object();
    Vec3 s = o.lossy_scale();
    // Half sizes must not be negative, so a scale of -2 is measured as 2.
    s = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    Vec3 c, h;
    local_box(s, c, h);
    Quat r = o.rotation();
    Vec3 ax = r * Vec3{1, 0, 0}, ay = r * Vec3{0, 1, 0}, az = r * Vec3{0, 0, 1};
    Bounds b;
    b.center = o.position() + r * c;
    // Each world extent adds up how far the three rotated half axes reach along that world axis.
    // Half sizes {2, 1, 1} turned 45 degrees about y give x = 0.707 * 2 + 0 * 1 + 0.707 * 1, about
    // 2.12, while y stays 1.
    b.extents = {std::fabs(ax.x) * h.x + std::fabs(ay.x) * h.y + std::fabs(az.x) * h.z,
                 std::fabs(ax.y) * h.x + std::fabs(ay.y) * h.y + std::fabs(az.y) * h.z,
                 std::fabs(ax.z) * h.x + std::fabs(ay.z) * h.y + std::fabs(az.z) * h.z};
    return b;
}

namespace {
// Code can set fields to values the loader would refuse. Here -2 counts as 2, and NaN or infinity
// as 0, so the boxes stay finite for finite scales.
float pos(float v) { return std::isfinite(v) ? std::fabs(v) : 0.0f; }
}  // namespace

void BoxCollider::local_box(const Vec3& s, Vec3& box_center, Vec3& half) const {
    box_center = scale(center, s);
    // size holds full edge lengths: size {2, 4, 6} under scale {1, 1, 0.5} gives half {1, 2, 1.5}.
    half = {pos(size->x) * s.x / 2, pos(size->y) * s.y / 2, pos(size->z) * s.z / 2};
}

void SphereCollider::local_box(const Vec3& s, Vec3& box_center, Vec3& half) const {
    box_center = scale(center, s);
    // A sphere stays round under uneven scale by taking the largest factor: radius 0.5 under {1,
    // 3, 2} becomes 1.5 on every axis.
    float r = pos(radius) * std::max({s.x, s.y, s.z});
    half = {r, r, r};
}

void CapsuleCollider::local_box(const Vec3& s, Vec3& box_center, Vec3& half) const {
    box_center = scale(center, s);
    // A direction outside 0 to 2 is treated as 1, the y axis. The scale along that axis stretches
    // the height, and the larger of the other two widens the radius.
    int dir = direction >= 0 && direction <= 2 ? direction : 1;
    float sa = dir == 0 ? s.x : dir == 1 ? s.y : s.z;
    float so = dir == 0 ? std::max(s.y, s.z) : dir == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
    float r = pos(radius) * so;
    // height includes the round caps, so half of it cannot be less than the radius. Unscaled,
    // radius 0.5 and height 2 give 1 along the axis; height 0.5 gives 0.5, a plain sphere.
    float along = std::max(pos(height) * sa / 2, r);
    half = {r, r, r};
    (dir == 0 ? half.x : dir == 1 ? half.y : half.z) = along;
}

namespace {

// Quads split with the front face's winding; `n` is the outward side.
void add_quad(std::vector<Vec3>& v, std::vector<int>& idx, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
    // Indices count from the vertices already in the list, so faces can be appended one after
    // another: the second face of a cube starts at 4.
    int base = static_cast<int>(v.size());
    v.insert(v.end(), {a, b, c, d});
    // Corners must go round the quad in order, but either way round will do. For the plane, (b -
    // a) x (c - a) is {0, 100, 0}, which agrees with n = {0, 1, 0}, so the order is kept;
    // otherwise each triangle has two corners swapped.
    bool front = dot(cross(b - a, c - a), n) > 0;
    if (front) idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    else idx.insert(idx.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

// Outputs are cleared first, so an unknown name returns false with both lists empty. The plane is
// 10 by 10 facing +y, the quad 1 by 1 facing -z. The cube has 24 vertices and 36 indices, as its
// faces share no corners.
bool primitive_mesh(std::string_view name, std::vector<Vec3>& v, std::vector<int>& idx) {
    v.clear();
    idx.clear();
    if (name == "plane") {
        add_quad(v, idx, {-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}, {0, 1, 0});
        return true;
    }
    if (name == "quad") {
        add_quad(v, idx, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0, -1});
        return true;
    }
    if (name == "cube") {
        const float h = 0.5f;
        for (int axis = 0; axis < 3; ++axis)
            for (float sgn : {-1.0f, 1.0f}) {
                // Fixes one coordinate at the face and spreads u and w over the next two, wrapping
                // round: for axis 1, u goes to z and w to x. Indexing from &p.x depends on Vec3
                // keeping x, y and z adjacent. Opposite faces get the same corner order, so
                // add_quad() turns the one on the negative side.
                auto at = [&](float u, float w) {
                    Vec3 p;
                    float* c = &p.x;
                    c[axis] = sgn * h;
                    c[(axis + 1) % 3] = u;
                    c[(axis + 2) % 3] = w;
                    return p;
                };
                Vec3 n;
                (&n.x)[axis] = sgn;
                add_quad(v, idx, at(-h, -h), at(h, -h), at(h, h), at(-h, h), n);
            }
        return true;
    }
    return false;
}

}  // namespace

// A primitive name takes precedence over the vertex and index lists. On false, error says why and
// v and idx must not be used. With no name and empty lists the result is true with empty output,
// so callers have to check for that too.
bool MeshCollider::mesh(std::vector<Vec3>& v, std::vector<int>& idx, std::string& error) const {
    const std::string& prim = primitive;
    const std::vector<Vec3>& verts = vertices;
    const std::vector<int>& tris = indices;
    if (!prim.empty()) {
        if (primitive_mesh(prim, v, idx)) return true;
        error = "unknown primitive \"" + prim + "\" (expected cube, plane or quad)";
        return false;
    }
    if (tris.size() % 3 != 0) {
        error = fmt::format("{} indices do not make whole triangles", tris.size());
        return false;
    }
    // Every index is checked before anything is copied, since whoever walks the triangles uses
    // them to read the vertex list directly.
    for (size_t i = 0; i < tris.size(); ++i)
        if (tris[i] < 0 || static_cast<size_t>(tris[i]) >= verts.size()) {
            error = fmt::format("index {} (at {}) is outside the {} vertices", tris[i], i, verts.size());
            return false;
        }
    for (const Vec3& p : verts)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            error = "a vertex is not a finite number";
            return false;
        }
    v = verts;
    idx = tris;
    return true;
}

// Builds a full copy of the mesh on each call, so the cost grows with the vertex count. An invalid
// or empty mesh yields a box of no size at the scaled center.
void MeshCollider::local_box(const Vec3& s, Vec3& box_center, Vec3& half) const {
    std::vector<Vec3> v;
    std::vector<int> idx;
    std::string error;
    if (!mesh(v, idx, error) || v.empty()) {
        box_center = scale(center, s);
        half = {};
        return;
    }
    // Starting from the first vertex, and not from zero, keeps the origin out of the box when the
    // mesh lies away from it.
    Vec3 mn = v[0], mx = v[0];
    for (const Vec3& p : v) {
        mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
        mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
    }
    // Vertices are relative to center. With vertices spanning {0, 0, 0} to {2, 4, 0}, center {1,
    // 0, 0} and scale 2, the box center is {4, 4, 0} and the half size {2, 4, 0}.
    box_center = scale(center.get() + (mn + mx) * 0.5f, s);
    half = scale((mx - mn) * 0.5f, s);
}

// ---- contacts ----

const ContactPoint& Collision::contact(long long i) const {
    if (i < 0 || static_cast<size_t>(i) >= contacts.size())
        setup_error(fmt::format("contact {} of a collision with {} contacts", i, contacts.size()));
    return contacts[static_cast<size_t>(i)];
}

// ---- rigid bodies ----

void Rigidbody::fields_changed() {
    if (world_ && rec_) world_->body_settings_changed(*rec_);
}

Rigidbody::~Rigidbody() {
    if (world_) world_->remove(*this);
}

void Rigidbody::when_enabled() {
    if (auto* w = detail::current_world()) w->add(*this);
}

void Rigidbody::when_disabled() {
    if (world_) world_->remove(*this);
}

// Gives the record only when it has a built body, so callers may use rec->body freely. A body
// still waiting to be built is made by flush(), which lets a velocity set right after enabling
// take effect. rec_ is tested again because flush() may change it or leave the body unbuilt.
detail::BodyRec* Rigidbody::live_rec() const {
    if (!world_ || !rec_) return nullptr;
    if (!rec_->body) world_->flush();
    return rec_ && rec_->body ? rec_ : nullptr;
}

// Declares rec and b in the calling method, or returns the given value when there is no live body;
// with no argument it is a plain return for void methods. It expands to several statements, so it
// cannot stand alone under an if.
#define PHYS_BODY(...)                          \
    detail::BodyRec* rec = live_rec();          \
    if (!rec) return __VA_ARGS__;               \
    btRigidBody* b = rec->body.get()

Vec3 Rigidbody::velocity() const {
    PHYS_BODY(Vec3{});
    return vec(b->getLinearVelocity());
}

void Rigidbody::set_velocity(const Vec3& v) {
    PHYS_BODY();
    if (rec->kinematic) return;
    b->setLinearVelocity(bt(v));
    // Bullet does not wake a sleeping body when its velocity is set, so without this the new
    // velocity would wait until something else woke it.
    b->activate(true);
}

Vec3 Rigidbody::angular_velocity() const {
    PHYS_BODY(Vec3{});
    return vec(b->getAngularVelocity());
}

void Rigidbody::set_angular_velocity(const Vec3& w) {
    PHYS_BODY();
    if (rec->kinematic) return;
    // Bullet's setter ignores the angular factor, so it is applied here; an axis with factor 0
    // keeps no spin.
    b->setAngularVelocity(bt(w) * b->getAngularFactor());
    b->activate(true);
}

Vec3 Rigidbody::point_velocity(const Vec3& p) const {
    PHYS_BODY(Vec3{});
    // Bullet wants the offset from the center of mass, in world axes. A body at rest but spinning
    // at {0, 2, 0} gives {0, 0, -2} for a point one unit along +x.
    return vec(b->getVelocityInLocalPoint(bt(p) - b->getCenterOfMassPosition()));
}

void Rigidbody::add_force(const Vec3& f, ForceMode mode) {
    PHYS_BODY();
    if (rec->kinematic) return;
    btVector3 v = bt(f);
    switch (mode) {
        case ForceMode::Force: b->applyCentralForce(v); break;
        case ForceMode::Acceleration: b->applyCentralForce(v * rec->mass); break;
        case ForceMode::Impulse: b->applyCentralImpulse(v); break;
        case ForceMode::VelocityChange: b->setLinearVelocity(b->getLinearVelocity() + v * b->getLinearFactor()); break;
    }
    b->activate(true);
}

void Rigidbody::add_relative_force(const Vec3& local_f, ForceMode mode) { add_force(rotation() * local_f, mode); }

// A push away from the center of mass also turns the body. VelocityChange is an impulse scaled by
// mass: 3 on a mass of 2 becomes 6, which Bullet divides back to 3 for the linear part.
void Rigidbody::add_force_at_position(const Vec3& f, const Vec3& p, ForceMode mode) {
    PHYS_BODY();
    if (rec->kinematic) return;
    btVector3 v = bt(f), rel = bt(p) - b->getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: b->applyForce(v, rel); break;
        case ForceMode::Acceleration: b->applyForce(v * rec->mass, rel); break;
        case ForceMode::Impulse: b->applyImpulse(v, rel); break;
        case ForceMode::VelocityChange: b->applyImpulse(v * rec->mass, rel); break;
    }
    b->activate(true);
}

void Rigidbody::add_torque(const Vec3& t, ForceMode mode) {
    PHYS_BODY();
    if (rec->kinematic) return;
    btVector3 v = bt(t);
    switch (mode) {
        case ForceMode::Force: b->applyTorque(v); break;
        case ForceMode::Acceleration:
            // Bypasses the inertia by changing the spin at once by what one fixed step of this
            // acceleration yields: 10 with a step of 0.02 s adds 0.2 rad/s.
            b->setAngularVelocity(b->getAngularVelocity() + v * b->getAngularFactor() * Time::fixed_delta);
            break;
        case ForceMode::Impulse: b->applyTorqueImpulse(v); break;
        case ForceMode::VelocityChange:
            b->setAngularVelocity(b->getAngularVelocity() + v * b->getAngularFactor());
            break;
    }
    b->activate(true);
}

Vec3 Rigidbody::position() const {
    PHYS_BODY(object().position());
    (void)b;
    // place_body() moves the body without writing the object's transform, so the pose comes from
    // the body's record. Without a live body the object's own transform answers.
    return vec(rec->object_pose().getOrigin());
}

Quat Rigidbody::rotation() const {
    PHYS_BODY(object().rotation());
    (void)b;
    return detail::quat(rec->object_pose().getRotation());
}

namespace {

// Puts the body at `pose` (of its object) now; `smooth` lets a kinematic body travel there
// during the next step instead.
void place_body(detail::World* w, detail::BodyRec& rec, btRigidBody& b, const btTransform& pose, bool smooth) {
    // Bullet keeps a body's transform at its center of mass, offset from the object's origin by
    // rec.com. With com {0, 1, 0} and the object at {5, 0, 0} turned 90 degrees about z, the body
    // goes to {4, 0, 0}.
    btTransform t = pose * btTransform(btQuaternion::getIdentity(), rec.com);
    if (rec.kinematic) {
        rec.motion.target = t;
        b.setWorldTransform(t);
        // Bullet derives a kinematic body's velocity from the gap between its interpolation and
        // world transforms. Left open for a move, a gap of 0.1 over a 0.02 s step means 5 units
        // per second, which carries what it touches; closed for a teleport, it means no speed.
        if (!smooth) b.setInterpolationWorldTransform(t);
    } else {
        // A dynamic body jumps for moves and teleports alike, and its velocity is kept.
        b.setWorldTransform(t);
        b.setInterpolationWorldTransform(t);
        b.activate(true);
    }
    rec.api_moved = true;
    rec.pose_version = rec.rb->object().pose_version();  // this move wins over earlier ones of the object
    w->update_aabb(&b);
}

}  // namespace

// Teleports (set_*) and kinematic moves (move_*) differ only in how the body takes the pose.
void Rigidbody::place_pose(const Vec3* p, const Quat* q, bool as_move) {
    // A null p or q means that part keeps its present value. Without a live body the pose is
    // written to the object, so the call is not lost.
    detail::BodyRec* rec = live_rec();
    if (!rec) {
        if (p) object().set_position(*p);
        if (q) object().set_rotation(*q);
        return;
    }
    btTransform t = rec->object_pose();
    if (p) t.setOrigin(bt(*p));
    if (q) t.setRotation(bt(q->normalized()));
    place_body(world_, *rec, *rec->body, t, as_move);
}

void Rigidbody::set_position(const Vec3& p) { place_pose(&p, nullptr, false); }
void Rigidbody::set_rotation(const Quat& q) { place_pose(nullptr, &q, false); }
void Rigidbody::move_position(const Vec3& p) { place_pose(&p, nullptr, true); }
void Rigidbody::move_rotation(const Quat& q) { place_pose(nullptr, &q, true); }

bool Rigidbody::is_sleeping() const {
    PHYS_BODY(false);
    // A body that merely wants to sleep still counts as awake.
    return b->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::sleep() {
    PHYS_BODY();
    if (rec->kinematic) return;
    // Velocities are cleared so that the body does not resume its old motion when woken.
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::wake_up() {
    PHYS_BODY();
    b->activate(true);
}

#undef PHYS_BODY

// ---- queries ----

bool raycast(const Vec3& origin, const Vec3& direction, float max_distance, RaycastHit& hit,
             const CastOptions& options) {
    auto* w = detail::current_world();
    if (!w) return false;
    // The list still holds the last cast's results, hence the clear. The first hit is copied out
    // before the list can be reused, and hit is left untouched on a miss.
    static thread_local std::vector<RaycastHit> hits;  // reused: casts run every frame
    hits.clear();
    if (!w->ray(origin, direction, max_distance, options, hits, false)) return false;
    hit = hits.front();
    return true;
}

bool raycast(const Vec3& origin, const Vec3& direction, float max_distance, const CastOptions& options) {
    RaycastHit h;
    return raycast(origin, direction, max_distance, h, options);
}

std::vector<RaycastHit> raycast_all(const Vec3& origin, const Vec3& direction, float max_distance,
                                    const CastOptions& options) {
    // The caller keeps this list, so it cannot share the reused one above.
    std::vector<RaycastHit> hits;
    if (auto* w = detail::current_world()) w->ray(origin, direction, max_distance, options, hits, true);
    return hits;
}

bool sphere_cast(const Vec3& origin, float radius, const Vec3& direction, float max_distance, RaycastHit& hit,
                 const CastOptions& options) {
    auto* w = detail::current_world();
    if (!w) return false;
    static thread_local std::vector<RaycastHit> hits;  // reused: casts run every frame
    hits.clear();
    if (!w->sweep(origin, radius, direction, max_distance, options, hits, false)) return false;
    hit = hits.front();
    return true;
}

std::vector<RaycastHit> sphere_cast_all(const Vec3& origin, float radius, const Vec3& direction, float max_distance,
                                        const CastOptions& options) {
    std::vector<RaycastHit> hits;
    if (auto* w = detail::current_world()) w->sweep(origin, radius, direction, max_distance, options, hits, true);
    return hits;
}

// The pointers are not owned and must not be kept beyond the life of their colliders.
std::vector<Collider*> overlap_sphere(const Vec3& center, float radius, const CastOptions& options) {
    auto* w = detail::current_world();
    return w ? w->overlap(center, radius, options) : std::vector<Collider*>{};
}

// Without a world this reports the default, and set_physics_gravity() does nothing: a value set
// then is not remembered.
Vec3 physics_gravity() {
    auto* w = detail::current_world();
    return w ? w->gravity() : Vec3{0, -9.81f, 0};
}

void set_physics_gravity(const Vec3& g) {
    if (auto* w = detail::current_world()) w->set_gravity(g);
}

PhysicsStats physics_stats() {
    auto* w = detail::current_world();
    return w ? w->stats() : PhysicsStats{};
}

// ---- registration ----

namespace {

// A number field that refuses what the shapes cannot use.
template <class T, class M>
void number_field(const char* name, M T::*member, float min, bool above) {
    // The name pointer is captured as it is, so it must outlive the registration, as a literal
    // does. above makes the minimum itself invalid: with min 0, mass refuses 0 while drag accepts
    // it.
    detail::add_field<T>(
        name, "float",
        [member, min, above, name](T& t, const json& j, LoadContext& ctx) {
            if (!j.is_number()) ctx.fail(std::string(name) + ": expected a number");
            float v = JsonAt(j, name).number();
            if (!std::isfinite(v) || v < min || (above && v == min))
                ctx.fail(fmt::format("{}: must be {} {}", name, above ? "more than" : "at least",
                                     FieldCodec<float>::write(min)));
            t.*member = v;
        },
        [member](const T& t) { return FieldCodec<float>::write(t.*member); });
}

}  // namespace

void register_physics() {
    register_class<Collider>("Collider")
        .field("is_trigger", &Collider::is_trigger)
        .field("center", &Collider::center)
        .field("material", &Collider::material);
    register_class<BoxCollider, Collider>("BoxCollider");
    detail::add_field<BoxCollider>(
        "size", FieldCodec<Vec3>::type,
        [](BoxCollider& b, const json& j, LoadContext& ctx) {
            Vec3 v;
            FieldCodec<Vec3>::read(v, j, ctx);
            // A side of 0 is allowed and gives a flat box. The size is assigned after the check,
            // so b does not hold a refused value.
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || v.x < 0 || v.y < 0 || v.z < 0)
                ctx.fail("size: every side must be 0 or more");
            b.size = v;
        },
        [](const BoxCollider& b) { return FieldCodec<Vec3>::write(b.size); });
    register_class<SphereCollider, Collider>("SphereCollider");
    number_field<SphereCollider>("radius", &SphereCollider::radius, 0, false);
    register_class<CapsuleCollider, Collider>("CapsuleCollider");
    number_field<CapsuleCollider>("radius", &CapsuleCollider::radius, 0, false);
    number_field<CapsuleCollider>("height", &CapsuleCollider::height, 0, false);
    detail::add_field<CapsuleCollider>(
        "direction", "int",
        [](CapsuleCollider& c, const json& j, LoadContext& ctx) {
            // The type test comes first, so get() is not tried on text, and 1.0 is refused as
            // well. The range is checked before narrowing to int, where 4294967296 would otherwise
            // turn into a valid-looking 0.
            if (!j.is_number_integer() || j.get<long long>() < 0 || j.get<long long>() > 2)
                ctx.fail("direction: expected 0 (x), 1 (y) or 2 (z)");
            c.direction = static_cast<int>(j.get<long long>());
        },
        [](const CapsuleCollider& c) { return std::to_string(c.direction); });
    // Whether the indices fit the vertices depends on both lists together, so mesh() checks that
    // and the primitive name when the mesh is used.
    register_class<MeshCollider, Collider>("MeshCollider")
        .field("vertices", &MeshCollider::vertices)
        .field("indices", &MeshCollider::indices)
        .field("primitive", &MeshCollider::primitive);
    register_class<Rigidbody>("Rigidbody")
        .field("use_gravity", &Rigidbody::use_gravity)
        .field("is_kinematic", &Rigidbody::is_kinematic)
        .field("freeze_rotation", &Rigidbody::freeze_rotation);
    // Mass must be above 0, because Bullet takes a mass of 0 to mean a body that cannot move.
    number_field<Rigidbody>("mass", &Rigidbody::mass, 0, true);
    number_field<Rigidbody>("drag", &Rigidbody::drag, 0, false);
    number_field<Rigidbody>("angular_drag", &Rigidbody::angular_drag, 0, false);
}

}  // namespace eng
