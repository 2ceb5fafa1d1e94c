#pragma once
// Rigid bodies, colliders, trigger volumes and scene queries. Bullet does the work behind
// this header; game code only sees these types.
//
// Bodies
//   - A collider without a Rigidbody on its object or an ancestor is static: it follows its
//     object's transform whenever game code moves it.
//   - A Rigidbody gathers every solid collider on its object and on descendants that have no
//     Rigidbody of their own into one body. A dynamic body writes its pose back to its object
//     after each step; a kinematic one follows its object (or move_position / move_rotation).
//   - Moving an object from game code teleports its body (velocity kept). Deactivating an
//     object takes its bodies out of the world; activating brings them back at rest at the
//     object's current pose. So "deactivate, copy the pose, activate" re-places a body at rest.
//   - Changed collider fields (size, radius, height, direction, center, is_trigger, the mesh)
//     take effect on the next cast or step; Rigidbody fields (mass, use_gravity, is_kinematic,
//     drag, angular_drag, freeze_rotation) on the next step. Moving an object under another
//     parent moves its colliders to that parent's body.
//   - The world looks only at what changed: written fields (Watched, below) and moved objects
//     (their pose hook) list their colliders and bodies for the next step or cast. Materials are
//     read live by every contact; set_friction (or a scene write) also wakes what rests there.
//
// Trigger entries (the rule)
//   A trigger volume reports an entry when a solid collider starts to overlap it and at least
//   one of the two is attached to a Rigidbody (a kinematic one counts). Static colliders
//   never enter static volumes; triggers never enter triggers; colliders of one Rigidbody
//   never enter each other. A collider that stays inside reports no further entry. Leaving
//   the world (deactivated, disabled, destroyed) forgets what it was inside, so coming back
//   inside, by activation or by a teleport, is a new entry. There is no exit report.
//   Each entry calls Engine::deliver_trigger(volume, other) once.
//
// Contacts
//   While two solid colliders touch (at least one of them on a dynamic body), every enabled
//   component of each collider's object (and of its Rigidbody's object, when that is another)
//   gets collision_stay each step; collision_end once when they part, or when the other one
//   leaves the world. Contact normals point from the other collider towards this one.
//
// Materials
//   Per collider. Where two meet, the lower friction and the higher bounciness win, so a
//   collider set to friction 0 slides on anything. Static friction holds while the contact
//   barely slides (under 0.1 m/s), dynamic friction beyond that.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/registry.hpp"

namespace eng {

class Rigidbody;
namespace detail {
class World;
struct ColliderRec;
struct BodyRec;
}  // namespace detail

// A physics field that tells its component when written, so that the world looks only at the
// colliders and bodies that changed. Reads convert to the value; `get()` reaches its members.
template <class T, class Owner>
class Watched {
public:
    Watched(Owner* owner, T v) : owner_(owner), v_(std::move(v)) {}
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
    Watched& operator=(T v) {
        if (v == v_) return *this;  // the same value changes nothing: movers rewrite theirs every frame
        v_ = std::move(v);
        owner_->fields_changed();
        return *this;
    }
    operator const T&() const { return v_; }
    const T& get() const { return v_; }
    const T* operator->() const { return &v_; }

private:
    Owner* owner_;
    T v_;
};

template <class T, class Owner>
struct FieldCodec<Watched<T, Owner>> {
    static constexpr const char* type = FieldCodec<T>::type;
    static void read(Watched<T, Owner>& v, const json& j, LoadContext& c) {
        T t = v.get();
        FieldCodec<T>::read(t, j, c);
        v = std::move(t);
    }
    static std::string write(const Watched<T, Owner>& v) { return FieldCodec<T>::write(v.get()); }
};

struct PhysicsMaterial {
    float static_friction = 0.6f;
    float dynamic_friction = 0.6f;
    float bounciness = 0;
    friend bool operator==(const PhysicsMaterial&, const PhysicsMaterial&) = default;
};

// Scene files give {"static_friction": 0.6, "dynamic_friction": 0.6, "bounciness": 0};
// missing keys keep their defaults.
template <>
struct FieldCodec<PhysicsMaterial> {
    static constexpr const char* type = "physics material";
    static void read(PhysicsMaterial& v, const json& j, LoadContext& c);
    static std::string write(const PhysicsMaterial& v);
};

struct Bounds {
    Vec3 center;
    Vec3 extents;  // half sizes along the world axes
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
};

class Collider : public Component {
public:
    ~Collider() override;

    Watched<bool, Collider> is_trigger{this, false};
    Watched<Vec3, Collider> center{this, {}};  // in the object's local space
    PhysicsMaterial material;

    // Both frictions at once, as the movement code switches them.
    void set_friction(float f);
    // Lists this collider for the world's next look (Watched fields call it).
    void fields_changed();
    // Bumped by every written field: a mesh rewritten with the same sizes is rebuilt.
    uint32_t writes() const { return writes_; }

    // World-space box around the collider, from its current fields and transform.
    Bounds bounds() const;
    Vec3 bounds_extents() const { return bounds().extents; }
    // The live Rigidbody on this object or the nearest ancestor, or null.
    Rigidbody* attached_rigidbody() const;

    void when_enabled() override;
    void when_disabled() override;

    // Box of the shape in the object's local frame, scaled by `s` (the object's lossy scale).
    virtual void local_box(const Vec3& s, Vec3& box_center, Vec3& half) const = 0;

private:
    friend class detail::World;
    detail::World* world_ = nullptr;
    detail::ColliderRec* rec_ = nullptr;
    uint32_t id_ = 0;  // stable for this component's life once it first joined a world
    uint32_t writes_ = 0;
    void list_in_world();
};

class BoxCollider : public Collider {
public:
    Watched<Vec3, Collider> size{this, {1, 1, 1}};
    void local_box(const Vec3& s, Vec3& box_center, Vec3& half) const override;
};

class SphereCollider : public Collider {
public:
    Watched<float, Collider> radius{this, 0.5f};
    void local_box(const Vec3& s, Vec3& box_center, Vec3& half) const override;
};

class CapsuleCollider : public Collider {
public:
    Watched<float, Collider> radius{this, 0.5f};
    Watched<float, Collider> height{this, 2};   // end to end, caps included
    Watched<int, Collider> direction{this, 1};  // axis: 0 x, 1 y, 2 z
    void set_direction(int axis) { direction = axis; }
    void local_box(const Vec3& s, Vec3& box_center, Vec3& half) const override;
};

// A triangle mesh, from `vertices` and `indices` (three per triangle) or from a named
// primitive: "cube" (1 x 1 x 1), "plane" (10 x 10 in x-z, facing up), "quad" (1 x 1 in x-y).
// Static or kinematic it collides as triangles; on a dynamic body (or as a trigger) as the
// convex hull of its points.
class MeshCollider : public Collider {
public:
    Watched<std::vector<Vec3>, Collider> vertices{this, {}};
    Watched<std::vector<int>, Collider> indices{this, {}};
    Watched<std::string, Collider> primitive{this, {}};
    void local_box(const Vec3& s, Vec3& box_center, Vec3& half) const override;
    // The triangles in use: the primitive's when one is named. False (with `error`) for
    // an unknown primitive or indices that do not make whole triangles within `vertices`.
    bool mesh(std::vector<Vec3>& v, std::vector<int>& i, std::string& error) const;
};

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };
template <>
struct EnumNames<ForceMode> {
    static constexpr std::array<const char*, 4> names{"Force", "Acceleration", "Impulse", "VelocityChange"};
};

class Rigidbody : public Component {
public:
    ~Rigidbody() override;

    Watched<float, Rigidbody> mass{this, 1};
    Watched<bool, Rigidbody> use_gravity{this, true};
    Watched<bool, Rigidbody> is_kinematic{this, false};
    Watched<float, Rigidbody> drag{this, 0};  // linear, per second
    Watched<float, Rigidbody> angular_drag{this, 0.05f};
    Watched<bool, Rigidbody> freeze_rotation{this, false};
    // Lists this body for the world's next step (Watched fields call it).
    void fields_changed();

    void set_use_gravity(bool on) { use_gravity = on; }

    // Linear velocity in m/s, angular in radians/s (about the axis, clockwise looking along it).
    Vec3 velocity() const;
    void set_velocity(const Vec3& v);
    Vec3 angular_velocity() const;
    void set_angular_velocity(const Vec3& w);
    // Velocity of the body at a world point.
    Vec3 point_velocity(const Vec3& world_point) const;

    // Force and Acceleration act over the next step; Impulse and VelocityChange at once.
    void add_force(const Vec3& f, ForceMode mode = ForceMode::Force);
    void add_relative_force(const Vec3& local_f, ForceMode mode = ForceMode::Force);
    void add_force_at_position(const Vec3& f, const Vec3& world_point, ForceMode mode = ForceMode::Force);
    void add_torque(const Vec3& t, ForceMode mode = ForceMode::Force);

    // The body's pose: its object's position and rotation as physics has them.
    Vec3 position() const;
    Quat rotation() const;
    // Teleport the body; its object follows after the next step.
    void set_position(const Vec3& p);
    void set_rotation(const Quat& q);
    // Kinematic: move there during the next step (pushing what is in the way).
    // Dynamic: same as set_position / set_rotation.
    void move_position(const Vec3& p);
    void move_rotation(const Quat& q);

    bool is_sleeping() const;
    void sleep();
    void wake_up();

    void when_enabled() override;
    void when_disabled() override;

private:
    friend class detail::World;
    detail::BodyRec* live_rec() const;  // made now if the world has not built it yet
    void place_pose(const Vec3* p, const Quat* q, bool as_move);
    detail::World* world_ = nullptr;
    detail::BodyRec* rec_ = nullptr;
    uint32_t id_ = 0;
};

// ---- contacts ----

struct ContactPoint {
    Vec3 point;
    Vec3 normal;  // from the other collider towards this one
    float separation = 0;  // negative when overlapping
    Collider* this_collider = nullptr;
    Collider* other_collider = nullptr;
};

struct Collision {
    Collider* collider = nullptr;         // the other collider
    Object* object = nullptr;             // its object: `collision.object->tag`
    Rigidbody* rigidbody = nullptr;       // the other's body, or null
    Collider* this_collider = nullptr;
    Vec3 relative_velocity;               // the other's velocity minus this one's
    std::vector<ContactPoint> contacts;   // empty for collision_end

    int contact_count() const { return static_cast<int>(contacts.size()); }
    // Checked: asking beyond the contacts is a setup error.
    const ContactPoint& contact(long long i) const;
};

// ---- queries ----

constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct CastOptions {
    bool hit_triggers = true;
    // Skip colliders on this object and every collider of a Rigidbody on it.
    const Object* ignore_object = nullptr;
    const Rigidbody* ignore_body = nullptr;      // every collider attached to it
    const Collider* ignore_collider = nullptr;
};

struct RaycastHit {
    Vec3 point;
    Vec3 normal;  // of the surface hit
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    Object* object = nullptr;  // the collider's object
    int triangle_index = -1;   // mesh colliders
};

// Casts start outside what they begin overlapping: colliders the ray or sphere starts inside
// are not hit (as with a ground test cast from within the caster's own capsule).
bool raycast(const Vec3& origin, const Vec3& direction, float max_distance, RaycastHit& hit,
             const CastOptions& options = {});
bool raycast(const Vec3& origin, const Vec3& direction, float max_distance = kInfinity,
             const CastOptions& options = {});
bool sphere_cast(const Vec3& origin, float radius, const Vec3& direction, float max_distance, RaycastHit& hit,
                 const CastOptions& options = {});
// Every hit along the way, nearest first.
std::vector<RaycastHit> sphere_cast_all(const Vec3& origin, float radius, const Vec3& direction, float max_distance,
                                        const CastOptions& options = {});
std::vector<RaycastHit> raycast_all(const Vec3& origin, const Vec3& direction, float max_distance,
                                    const CastOptions& options = {});
// Colliders overlapping the sphere, in a stable order.
std::vector<Collider*> overlap_sphere(const Vec3& center, float radius, const CastOptions& options = {});

// World gravity, default (0, -9.81, 0).
Vec3 physics_gravity();
void set_physics_gravity(const Vec3& g);

// Counters for tests and benchmarks.
struct PhysicsStats {
    int bodies = 0;           // rigid bodies in the world
    int awake = 0;            // dynamic ones not asleep
    int static_colliders = 0;
    int triggers = 0;
    int contacts = 0;         // touching collider pairs after the last step
    int trigger_overlaps = 0;
    uint64_t steps = 0;
};
PhysicsStats physics_stats();

}  // namespace eng
