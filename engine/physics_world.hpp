#pragma once
// Inside of the physics module: the Bullet world and the records that tie components to it.
// Only engine/physics*.cpp include this.
// Bullet's headers hide an overload; only the physics sources include them.
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "engine/physics_cast_geometry.hpp"

// The module, by job:
//   physics_world.cpp          the world's life: records in and out, scene unloads, counters
//   physics_sync.cpp           keeping Bullet in step with the components, visiting only what changed
//   physics_step.cpp           the step, writing poses back, contact and trigger dispatch
//   physics_cast_geometry.cpp  exact cast geometry (no Bullet)
//   physics_queries.cpp        ray, sphere and overlap queries
namespace eng::detail {

inline btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 vec(const btVector3& v) {
    return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}
inline Quat quat(const btQuaternion& q) {
    return Quat{static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()),
                static_cast<float>(q.w())}
        .normalized();
}
inline btTransform pose_of(const Object& o) { return btTransform(bt(o.rotation()), bt(o.position())); }
inline btTransform shift(const btVector3& v) { return btTransform(btQuaternion::getIdentity(), v); }
inline uint64_t pair_key(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }

// Collision groups. Bullet's own filters use the low bits; ours start above them.
enum : int {
    kGStatic = 1 << 6,
    kGDynamic = 1 << 7,
    kGKinematic = 1 << 8,
    kGTriggerStatic = 1 << 9,
    kGTriggerBody = 1 << 10,
};

// Who meets whom. Static meets static never, kinematic meets static never, triggers never
// meet triggers, and a static volume only notices colliders on bodies.
int mask_for(int group);

// Two poses the same within a hair.
bool close(const btTransform& a, const btTransform& b);

// Bullet asks for every contact point it keeps, each step: per-contact materials.
bool contact_added(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                   const btCollisionObjectWrapper* w1, int, int i1);

// The fields a shape is built from, to notice changes.
struct ShapeParams {
    ShapeKind kind = ShapeKind::Box;
    Vec3 a;         // box size
    float r = 0;    // radius
    float h = 0;    // height
    int dir = 1;    // capsule axis
    Vec3 center;
    Vec3 scale{1, 1, 1};
    size_t nv = 0, ni = 0;  // mesh sizes
    std::string primitive;
    uint32_t mesh_writes = 0;  // the collider's writes when its mesh was read
    bool operator==(const ShapeParams&) const = default;
};

struct BodyRec;

// Object user index of the Bullet objects we own.
enum : int { kOwnCollider = 1, kBodyObject = 2 };

struct ColliderRec {
    Collider* c = nullptr;
    LifePtr life;
    uint32_t id = 0;
    ShapeKind kind = ShapeKind::Box;

    ShapeParams params;  // what the shape was built from
    bool hull = false;   // mesh built as a convex hull
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> mesh_iface;
    std::vector<btScalar> mesh_verts;
    std::vector<int> mesh_index;
    btTransform shape_local = btTransform::getIdentity();  // in the object's frame, world units
    Vec3 box_center, box_half;                            // local box, for the centre of mass

    // Where it lives: a child of `body`'s compound, or an object of its own.
    BodyRec* body = nullptr;
    bool trigger = false;
    bool placed = false;
    std::unique_ptr<btCollisionObject> own;
    btTransform rel = btTransform::getIdentity();  // its object relative to the body's object
    uint32_t pose_version = ~0u;
    PhysicsMaterial material;

    bool queued = false;   // on the world's list of colliders to look at
    bool resolve = true;   // its body is to be found again (new, reparented, or its body left)
    bool resting = false;  // an own object woken for one step, put back to rest after it
};

// Kinematic bodies read their target here each step; Bullet derives their velocity from it.
struct KinematicMotion : btMotionState {
    btTransform target = btTransform::getIdentity();
    void getWorldTransform(btTransform& t) const override { t = target; }
    void setWorldTransform(const btTransform&) override {}
};

struct BodyRec {
    Rigidbody* rb = nullptr;
    LifePtr life;
    uint32_t id = 0;
    int depth = 0;  // in the hierarchy, parents write back first

    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCollisionShape> owned;  // compound or empty shape
    btCollisionShape* shape = nullptr;        // what the body collides with: owned, or its one child's
    KinematicMotion motion;
    std::vector<ColliderRec*> children;  // compound child i is children[i]
    std::vector<ColliderRec*> members;   // every collider whose body this is (children and triggers)
    bool compound = false;
    btVector3 com{0, 0, 0};  // body origin in the object's frame
    bool shape_dirty = true;

    // Applied settings; `applied` is the quick check that nothing changed.
    struct Settings {
        float mass = -1, drag = -1, angular_drag = -1, dt = 0;
        bool gravity = false, kinematic = false, freeze = false;
        Vec3 world_gravity;
        bool operator==(const Settings&) const = default;
    } applied;
    float mass = -1;
    bool kinematic = false;
    bool gravity = true;
    float drag = -1, angular_drag = -1, damping_dt = 0;
    bool freeze = false;
    Vec3 gravity_vec;

    uint32_t pose_version = ~0u;
    btTransform last_written = btTransform::getIdentity();
    bool api_moved = false;  // move/set from code: write the pose back after the step

    bool queued = false;          // on the world's list of bodies to look at
    bool settings_dirty = true;   // a Rigidbody field was written: the step applies it

    btTransform object_pose() const;  // the object pose the body stands for
};

struct PairSide {
    Collider* c = nullptr;
    LifePtr life;
};

class World final : public PhysicsSystem {
public:
    World();
    ~World() override;

    void step(float dt) override;
    void scene_unloading() override;

    void add(Collider& c);
    // keep_ends: the colliders it touched hear collision_end next step.
    void remove(Collider& c, bool keep_ends = true);
    void add(Rigidbody& rb);
    void remove(Rigidbody& rb);
    // Brings Bullet up to date with the components that changed: placements, shapes,
    // teleports, and with `full` the bodies' settings too (queries leave those to the step).
    void flush(bool full = false);

    // What changed, from the components and the objects' pose hook: each lists its record
    // once, and the next flush looks at the listed ones only.
    void collider_changed(ColliderRec& r);
    void body_changed(BodyRec& b);
    void body_settings_changed(BodyRec& b) {
        b.settings_dirty = true;
        body_changed(b);
    }
    void object_moved(Object& o, bool reparented);

    Vec3 gravity() const { return gravity_; }
    void set_gravity(const Vec3& g);

    bool ray(const Vec3& origin, const Vec3& dir, float dist, const CastOptions& o, std::vector<RaycastHit>& out,
             bool all);
    bool sweep(const Vec3& origin, float radius, const Vec3& dir, float dist, const CastOptions& o,
               std::vector<RaycastHit>& out, bool all);
    std::vector<Collider*> overlap(const Vec3& center, float radius, const CastOptions& o);

    PhysicsStats stats() const;
    btDiscreteDynamicsWorld* bullet() { return world_.get(); }
    void update_aabb(btCollisionObject* o) {
        if (world_) world_->updateSingleAabb(o);
    }
    void apply_body_settings(BodyRec& b, bool force);

    static ColliderRec* collider_at(const btCollisionObject* o, int index);
    static Collider* live(const PairSide& s) {
        return s.life && !s.life->destroyed && !s.life->freed && s.c->rec_ ? s.c : nullptr;
    }

private:
    struct TriggerPair {
        PairSide trigger, other;
    };
    struct ContactPair {
        PairSide a, b;
    };
    struct PendingEnd {
        uint64_t key;
        PairSide survivor, gone;
    };
    struct Group {
        uint64_t key = 0;
        ColliderRec* a = nullptr;
        ColliderRec* b = nullptr;
        std::vector<ContactPoint> points;  // as seen from a
    };
    struct Overlap {
        uint64_t key;
        ColliderRec* trigger;
        ColliderRec* other;
    };
    struct Stay {
        PairSide a, b;
        bool to_a_on = false, to_b_on = false;
        Collision to_a, to_b;
    };
    struct Accept;

    // Rays are casts of radius 0.
    bool cast(const Vec3& origin, float radius, const Vec3& dir, float dist, const CastOptions& o,
              std::vector<RaycastHit>& out, bool all);

    void ensure_bullet();
    BodyRec* find_body(Object& o) const;
    void set_body(ColliderRec& r, BodyRec* b);
    void resolve_below(Object& o);
    void settle_resting();
    void sync_collider(ColliderRec& r);
    void reshape(BodyRec& b) {
        b.shape_dirty = true;
        body_changed(b);
    }
    void place(ColliderRec& r);
    void unplace(ColliderRec& r);
    void build_shape(ColliderRec& r, bool hull);
    void sync_body(BodyRec& b, bool full);
    void rebuild_body_shape(BodyRec& b);
    void sync_body_pose(BodyRec& b);
    void sync_own_pose(ColliderRec& r);
    void wake_for_a_step(ColliderRec& r);
    void wake_around(btCollisionObject* o);
    void write_back();
    void gather_and_dispatch();
    void forget_pairs(ColliderRec& r, bool keep_ends);
    void drop(ColliderRec& r);
    void drop(BodyRec& b);
    void send(const PairSide& self, const Collision& c, bool stay);
    bool listens(const ColliderRec* r) const;
    void order_bodies();
    BodyRec::Settings settings_of(const BodyRec& b) const;
    static std::string o_path(const Collider& c);

    Vec3 gravity_{0, -9.81f, 0};
    float dt_ = Time::fixed_delta;
    uint64_t steps_ = 0;
    bool order_dirty_ = false;
    bool flushing_ = false;

    // Bullet, made on first use so that an empty world costs nothing.
    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;

    std::vector<std::unique_ptr<ColliderRec>> colliders_;  // by id
    std::vector<std::unique_ptr<BodyRec>> bodies_;         // by id
    std::vector<BodyRec*> write_order_;                    // parents first
    std::vector<std::unique_ptr<btCollisionShape>> dead_shapes_;  // freed at the end of a flush
    std::vector<ColliderRec*> dirty_colliders_;  // what the next flush looks at
    std::vector<BodyRec*> dirty_bodies_;
    std::vector<ColliderRec*> resting_;          // own objects to put back to rest after the step

    std::unordered_map<uint64_t, TriggerPair> inside_;
    std::unordered_map<uint64_t, ContactPair> touching_;
    std::vector<PendingEnd> pending_ends_;

    // Scratch of the contact pass, kept to reuse its storage.
    std::vector<Group> groups_;
    size_t group_count_ = 0;
    std::unordered_map<uint64_t, size_t> group_at_;
    std::vector<Overlap> overlaps_;
    std::unordered_set<uint64_t> overlap_keys_;
    std::unordered_map<uint64_t, TriggerPair> now_inside_;
    std::vector<Stay> stays_;
    std::vector<const btCollisionObject*> cast_candidates_;  // scratch of the casts
};

World* current_world();

}  // namespace eng::detail
