/*
 * Keeps a Bullet world in step with the engine's collider and rigidbody components, and answers
 * casts and overlap queries against it. A solid collider under a body becomes a piece of that
 * body's shape; static colliders and triggers get a collision object of their own. Component
 * fields are polled: flush() compares them with what was last applied, and both the step and the
 * queries run it before asking Bullet anything. step() then simulates, writes body poses back to
 * their objects and turns contact manifolds into trigger, end and stay calls. Replaced shapes wait
 * in dead_shapes_ until a flush has finished with them.
 */
#include "engine/physics_world.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <set>

namespace eng::detail {

namespace {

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
int mask_for(int group) {
    switch (group) {
        case kGStatic: return kGDynamic | kGTriggerBody;
        case kGDynamic: return kGStatic | kGDynamic | kGKinematic | kGTriggerStatic | kGTriggerBody;
        case kGKinematic: return kGDynamic | kGTriggerStatic | kGTriggerBody;
        case kGTriggerStatic: return kGDynamic | kGKinematic;
        case kGTriggerBody: return kGStatic | kGDynamic | kGKinematic;
        default: return 0;
    }
}

constexpr float kContactSlop = 0.01f;  // touching within a centimetre counts as contact
// Longer casts, infinite ones included, are cut to this, which keeps the end point of the cast
// finite.
constexpr float kMaxCast = 1e5f;
constexpr float kSlidingSpeed2 = 0.01f;  // (0.1 m/s)^2

// A negative value counts by its size, while NaN, infinity and anything smaller than lo become lo:
// sane(-2, 1e-4) is 2 and sane(NaN, 1e-4) is 1e-4.
float sane(float v, float lo) { return std::isfinite(v) ? std::max(std::fabs(v), lo) : lo; }
Vec3 abs3(const Vec3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
// The order of the ids matters: (2, 7) and (7, 2) give different keys. Contacts put the smaller id
// first and overlaps put the trigger first; sorting by key then sorts by the first id and next by
// the second.
uint64_t pair_key(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }
btTransform shift(const btVector3& v) { return btTransform(btQuaternion::getIdentity(), v); }

// The squared distance limit of 1e-10 means 1e-5 apart. The rotation test takes the absolute dot
// product because q and -q are the same rotation.
bool close(const btTransform& a, const btTransform& b) {
    if ((a.getOrigin() - b.getOrigin()).length2() > 1e-10) return false;
    return std::fabs(a.getRotation().dot(b.getRotation())) > 1 - 1e-7;
}

// Includes the part that comes from spin. Colliders with an object of their own are not rigid
// bodies and count as standing still, even in a step where their object was moved.
btVector3 velocity_at(const btCollisionObject* o, const btVector3& p) {
    if (const btRigidBody* b = btRigidBody::upcast(o)) return b->getVelocityInLocalPoint(p - b->getCenterOfMassPosition());
    return {0, 0, 0};
}

// Per-contact materials: Bullet asks for every contact point it keeps, each step.
bool contact_added(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                   const btCollisionObjectWrapper* w1, int, int i1) {
    ColliderRec* a = World::collider_at(w0->getCollisionObject(), i0);
    ColliderRec* b = World::collider_at(w1->getCollisionObject(), i1);
    if (!a || !b) return false;
    btVector3 rel = velocity_at(w0->getCollisionObject(), cp.getPositionWorldOnA()) -
                    velocity_at(w1->getCollisionObject(), cp.getPositionWorldOnB());
    const btVector3& n = cp.m_normalWorldOnB;
    // Leaves the speed along the surface alone. A body dropping straight down at 10 m/s has none
    // of it and so gets static friction.
    rel -= n * rel.dot(n);
    bool sliding = rel.length2() > kSlidingSpeed2;
    const PhysicsMaterial& ma = a->c->material;
    const PhysicsMaterial& mb = b->c->material;
    float fa = sliding ? ma.dynamic_friction : ma.static_friction;
    float fb = sliding ? mb.dynamic_friction : mb.static_friction;
    float f = std::min(fa, fb);
    cp.m_combinedFriction = std::isfinite(f) ? std::max(0.0f, f) : 0.0f;
    float r = std::max(ma.bounciness, mb.bounciness);
    cp.m_combinedRestitution = std::isfinite(r) ? std::clamp(r, 0.0f, 1.0f) : 0.0f;
    return true;
}

// Index that tells apart the pieces of one Bullet object: compound child or mesh triangle.
int sub_index(const btCollisionObject* o, int index) {
    if (o->getUserIndex() == kBodyObject) return index;
    if (o->getUserIndex() == kOwnCollider) {
        auto* r = static_cast<const ColliderRec*>(o->getUserPointer());
        if (r->kind == ShapeKind::Mesh && !r->hull) return index;
    }
    return -1;
}

float drag_to_damping(float drag, float dt) {
    // Velocity shrinks by 1 / (1 + dt * drag) each step; Bullet applies (1 - d)^dt.
    if (!(drag > 0) || !(dt > 0)) return 0;
    double per_step = 1.0 / (1.0 + static_cast<double>(dt) * drag);
    // With drag 1 and dt 0.02, per_step is 1 / 1.02 = 0.9804 and d is 1 - 0.9804^50, about 0.63;
    // Bullet's (1 - 0.63)^0.02 then gives 0.98 again.
    double d = 1.0 - std::pow(per_step, 1.0 / static_cast<double>(dt));
    return static_cast<float>(std::clamp(d, 0.0, 1.0));
}

// Ids start at 1, so 0 can mean that a component has none yet. A component keeps its id when it
// leaves and joins again, which keeps the order of records and reports the same.
uint32_t next_id() {
    static uint32_t n = 0;
    return ++n;
}

// A class not tested here counts as a box and is cast to BoxCollider further down, so a new kind
// of collider needs its own line, and its own case in the switches on ShapeKind.
ShapeKind kind_of(const Collider& c) {
    if (dynamic_cast<const SphereCollider*>(&c)) return ShapeKind::Sphere;
    if (dynamic_cast<const CapsuleCollider*>(&c)) return ShapeKind::Capsule;
    if (dynamic_cast<const MeshCollider*>(&c)) return ShapeKind::Mesh;
    return ShapeKind::Box;
}

// Takes the snapshot that same_shape compares against later; a field added to one must be added to
// the other. The scale is left to the caller. A mesh is recorded by its counts and primitive, not
// by its data.
void fill_params(const Collider& c, ShapeKind k, ShapeParams& p) {
    p.kind = k;
    p.center = c.center;
    switch (k) {
        case ShapeKind::Box: p.a = static_cast<const BoxCollider&>(c).size; break;
        case ShapeKind::Sphere: p.r = static_cast<const SphereCollider&>(c).radius; break;
        case ShapeKind::Capsule: {
            auto& cc = static_cast<const CapsuleCollider&>(c);
            p.r = cc.radius;
            p.h = cc.height;
            p.dir = cc.direction;
            break;
        }
        case ShapeKind::Mesh: {
            auto& m = static_cast<const MeshCollider&>(c);
            p.nv = m.vertices.size();
            p.ni = m.indices.size();
            p.primitive = m.primitive;
            break;
        }
    }
}

bool same_shape(const Collider& c, ShapeKind k, const ShapeParams& p) {
    if (k != p.kind || !(c.center == p.center)) return false;
    switch (k) {
        case ShapeKind::Box: return static_cast<const BoxCollider&>(c).size == p.a;
        case ShapeKind::Sphere: return static_cast<const SphereCollider&>(c).radius == p.r;
        case ShapeKind::Capsule: {
            auto& cc = static_cast<const CapsuleCollider&>(c);
            return cc.radius == p.r && cc.height == p.h && cc.direction == p.dir;
        }
        case ShapeKind::Mesh: {
            auto& m = static_cast<const MeshCollider&>(c);
            return m.vertices.size() == p.nv && m.indices.size() == p.ni && m.primitive == p.primitive;
        }
    }
    return false;
}

// The pose of o as seen from the body's object: with the body at x = 1 and o at x = 3, both
// unrotated, the result is a shift of 2 along x.
btTransform rel_of(const Object& body_obj, const Object& o) { return pose_of(body_obj).inverse() * pose_of(o); }

bool kept(Object& o) { return o.root().keep_across_loads; }

}  // namespace

// Bullet places a body by its centre of mass, so the offset is taken off again: with com (0, 1, 0)
// and an unrotated body at y = 5, the object is at y = 4.
btTransform BodyRec::object_pose() const { return body->getWorldTransform() * shift(-com); }

// Creates the physics system on first use. The result is null without an engine, and also when the
// engine's physics system is some other class than World.
World* current_world() {
    Engine* e = Engine::maybe();
    if (!e) return nullptr;
    if (!e->physics) e->physics = make_physics_system();
    return dynamic_cast<World*>(e->physics.get());
}

// ---- life ----

World::World() = default;

// Components are cut loose first, so that they no longer point at records about to go. Objects
// leave the Bullet world before they are destroyed, since it keeps plain pointers to them.
World::~World() {
    for (auto& r : colliders_) {
        r->c->world_ = nullptr;
        r->c->rec_ = nullptr;
        if (r->own && world_) world_->removeCollisionObject(r->own.get());
    }
    for (auto& b : bodies_) {
        b->rb->world_ = nullptr;
        b->rb->rec_ = nullptr;
        if (b->body && world_ && b->body->getBroadphaseHandle()) world_->removeRigidBody(b->body.get());
    }
    bodies_.clear();
    colliders_.clear();
    dead_shapes_.clear();
    // The reverse of the order in ensure_bullet: the world points at the solver, broad phase,
    // dispatcher and configuration, and the dispatcher at the configuration.
    world_.reset();
    solver_.reset();
    broadphase_.reset();
    dispatcher_.reset();
    config_.reset();
}

void World::ensure_bullet() {
    if (world_) return;
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 1024;  // pools grow past this on demand
    info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    config_ = std::make_unique<btDefaultCollisionConfiguration>(info);
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    world_->setGravity(bt(gravity_));
    world_->setForceUpdateAllAabbs(false);  // what we move gets its box updated when moved
    // This hook is one global for the whole process. Bullet calls it for contacts where at least
    // one object carries CF_CUSTOM_MATERIAL_CALLBACK, which place and apply_body_settings set.
    gContactAddedCallback = &contact_added;
}

// Makes the record alone; the shape and the Bullet object follow in the next flush. Records stay
// sorted by id, so a collider that returns with its old id 2 lands between 1 and 3 again instead
// of at the end.
void World::add(Collider& c) {
    if (c.rec_) return;
    if (!c.id_) c.id_ = next_id();
    auto r = std::make_unique<ColliderRec>();
    r->c = &c;
    r->life = c.life();
    r->id = c.id_;
    r->kind = kind_of(c);
    c.rec_ = r.get();
    c.world_ = this;
    auto at = std::lower_bound(colliders_.begin(), colliders_.end(), r->id,
                               [](const std::unique_ptr<ColliderRec>& x, uint32_t id) { return x->id < id; });
    colliders_.insert(at, std::move(r));
    topology_dirty_ = true;
}

// The pairs are dealt with first, because drop destroys the record. With keep_ends, the colliders
// it was touching are told in the next step that the contact ended.
void World::remove(Collider& c, bool keep_ends) {
    if (!c.rec_) return;
    forget_pairs(*c.rec_, keep_ends);
    drop(*c.rec_);
}

void World::add(Rigidbody& rb) {
    if (rb.rec_) return;
    if (!rb.id_) rb.id_ = next_id();
    auto b = std::make_unique<BodyRec>();
    b->rb = &rb;
    b->life = rb.life();
    b->id = rb.id_;
    rb.rec_ = b.get();
    rb.world_ = this;
    auto at = std::lower_bound(bodies_.begin(), bodies_.end(), b->id,
                               [](const std::unique_ptr<BodyRec>& x, uint32_t id) { return x->id < id; });
    bodies_.insert(at, std::move(b));
    // Colliders at or below this object may now belong to the new body, and write_order_ lacks it
    // until the next flush sorts again.
    topology_dirty_ = true;
    order_dirty_ = true;
}

void World::remove(Rigidbody& rb) {
    if (rb.rec_) drop(*rb.rec_);
}

// Destroys r, and the later records move down one place, so loops that call this must stay at the
// same index afterwards. Nothing may use r once this returns.
void World::drop(ColliderRec& r) {
    unplace(r);
    if (r.shape) dead_shapes_.push_back(std::move(r.shape));  // a compound may still point at it
    r.c->rec_ = nullptr;
    r.c->world_ = nullptr;
    auto it = std::find_if(colliders_.begin(), colliders_.end(), [&](auto& x) { return x.get() == &r; });
    if (it != colliders_.end()) colliders_.erase(it);
}

void World::drop(BodyRec& b) {
    for (auto& r : colliders_)
        if (r->body == &b) {
            // Done while r still points at the body, as unplace needs both. The next flush looks
            // for another body further up the hierarchy and otherwise places the collider as a
            // static one.
            unplace(*r);
            r->body = nullptr;
        }
    if (b.body && world_ && b.body->getBroadphaseHandle()) world_->removeRigidBody(b.body.get());
    b.rb->rec_ = nullptr;
    b.rb->world_ = nullptr;
    auto it = std::find_if(bodies_.begin(), bodies_.end(), [&](auto& x) { return x.get() == &b; });
    if (it != bodies_.end()) {
        if ((*it)->owned) dead_shapes_.push_back(std::move((*it)->owned));
        bodies_.erase(it);
    }
    topology_dirty_ = true;
    order_dirty_ = true;
}

// Trigger overlaps go without a report, and so do waiting ends whose survivor is this collider,
// since nobody is left to tell. Touching pairs become waiting ends if keep_ends is set; the pair's
// key goes along so that a pair that touches again by the next step can be recognised.
void World::forget_pairs(ColliderRec& r, bool keep_ends) {
    Collider* c = r.c;
    for (auto it = inside_.begin(); it != inside_.end();) {
        if (it->second.trigger.c == c || it->second.other.c == c) it = inside_.erase(it);
        else ++it;
    }
    std::erase_if(pending_ends_, [&](const PendingEnd& p) { return p.survivor.c == c; });
    for (auto it = touching_.begin(); it != touching_.end();) {
        ContactPair& p = it->second;
        if (p.a.c == c || p.b.c == c) {
            if (keep_ends) {
                bool a_gone = p.a.c == c;
                pending_ends_.push_back(PendingEnd{it->first, a_gone ? p.b : p.a, a_gone ? p.a : p.b});
            }
            it = touching_.erase(it);
        } else {
            ++it;
        }
    }
}

void World::scene_unloading() {
    // Kept roots stay in the world; everything else goes without reports.
    for (size_t i = 0; i < colliders_.size();) {
        ColliderRec& r = *colliders_[i];
        // Whether the component was freed is asked through the life record first, before the
        // component itself is used.
        if (!r.life->freed && kept(r.c->object())) {
            ++i;
            continue;
        }
        forget_pairs(r, false);
        drop(r);
    }
    for (size_t i = 0; i < bodies_.size();) {
        BodyRec& b = *bodies_[i];
        if (!b.life->freed && kept(b.rb->object())) {
            ++i;
            continue;
        }
        drop(b);
    }
    // Ends that wait for a collider still alive stay queued and go out with the next step.
    std::erase_if(pending_ends_, [](const PendingEnd& p) { return !live(p.survivor); });
    flush();
}

// ---- bringing Bullet up to date ----

BodyRec* World::find_body(Object& o) const {
    for (Object* p = &o; p; p = p->parent())
        for (auto& comp : p->components())
            if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->rec_ && rb->world_ == this && !rb->destroyed())
                return rb->rec_;
    return nullptr;
}

void World::assign_bodies() {
    for (auto& r : colliders_) {
        BodyRec* b = find_body(r->c->object());
        if (b != r->body) {
            // Must come before the body changes: unplace takes the collider out of the children of
            // the body r still names. sync_collider places it again later in the same flush.
            unplace(*r);
            r->body = b;
        }
    }
    topology_dirty_ = false;
}

// Sorts bodies so that parents are written before their children; otherwise writing a parent's
// pose would carry along a child whose world pose was already set. A root has depth 0, and the
// stable sort keeps id order among bodies of equal depth.
void World::order_bodies() {
    write_order_.clear();
    for (auto& b : bodies_) {
        int d = 0;
        for (Object* p = b->rb->object().parent(); p; p = p->parent()) ++d;
        b->depth = d;
        write_order_.push_back(b.get());
    }
    std::stable_sort(write_order_.begin(), write_order_.end(),
                     [](const BodyRec* a, const BodyRec* b) { return a->depth < b->depth; });
    order_dirty_ = false;
}

// Brings Bullet up to date with the components. The order matters: dead records leave first, then
// colliders find their bodies, colliders are placed, bodies are built and at last poses are
// copied. A call that arrives during a flush returns at once. Without full, changed settings such
// as mass or drag wait for the next step, while new bodies, shapes and poses are handled now.
void World::flush(bool full) {
    if (flushing_) return;
    flushing_ = true;
    // Components destroyed without a disable (engine teardown paths) leave here.
    for (size_t i = 0; i < colliders_.size();) {
        ColliderRec& r = *colliders_[i];
        if (r.life->destroyed) {
            forget_pairs(r, true);
            drop(r);
        } else {
            ++i;
        }
    }
    for (size_t i = 0; i < bodies_.size();) {
        if (bodies_[i]->life->destroyed) drop(*bodies_[i]);
        else ++i;
    }
    if (topology_dirty_) assign_bodies();
    // Before the bodies, because placing, moving or removing a piece marks its body's shape dirty
    // and sync_body rebuilds it just below.
    for (auto& r : colliders_) sync_collider(*r);
    if (order_dirty_) order_bodies();
    for (auto& b : bodies_)
        if (full || !b->body || b->shape_dirty) sync_body(*b);  // settings wait for the step
    // Needs the Bullet body and the centre of mass that sync_body has just settled.
    for (auto& b : bodies_) sync_body_pose(*b);
    // By now the compounds that pointed at these shapes have been rebuilt.
    dead_shapes_.clear();
    flushing_ = false;
}

void World::sync_collider(ColliderRec& r) {
    Collider& c = *r.c;
    Object& o = c.object();
    bool moved = false;
    if (o.pose_version() != r.pose_version) {
        moved = true;
        r.pose_version = o.pose_version();
        if (o.parent() != r.parent) {
            // Moved under another parent: it may belong to another body now.
            r.parent = o.parent();
            BodyRec* b = find_body(o);
            if (b != r.body) {
                unplace(r);
                r.body = b;
            }
            order_dirty_ = true;
        }
    }
    if (c.is_trigger != r.trigger) {
        // Taken out under the old flag: unplace wakes the neighbours of a solid collider but not
        // those of a trigger.
        unplace(r);
        r.trigger = c.is_trigger;
    }
    // The world scale is worked out again just when the pose version changed or the collider is
    // not placed. Mirrored scales count by their size.
    Vec3 sc = (moved || !r.placed) ? abs3(o.lossy_scale()) : r.params.scale;
    if (!(sc == r.params.scale) || !same_shape(c, r.kind, r.params)) {
        ShapeParams p;
        p.scale = sc;
        fill_params(c, r.kind, p);
        // Unplaced while the old shape still exists, since waking the neighbours reads its bounds.
        // Clearing r.shape then makes place build a new one.
        unplace(r);
        r.params = p;
        if (r.shape) dead_shapes_.push_back(std::move(r.shape));
    }
    if (!r.placed) {
        place(r);
    } else if (moved) {
        if (r.own) {
            sync_own_pose(r);
        } else if (r.body && &o != &r.body->rb->object()) {
            // When a whole body moves, its children get new pose versions too, but their place
            // within the body stays the same; comparing rel spares the body a rebuild in that
            // case.
            btTransform rel = rel_of(r.body->rb->object(), o);
            if (!close(rel, r.rel)) {
                r.rel = rel;
                r.body->shape_dirty = true;
            }
        }
    }
    // Materials are read while contacts are refreshed, which does not happen for sleeping bodies,
    // so the body itself or those lying around a static collider are woken.
    if (!(c.material == r.material)) {
        r.material = c.material;
        if (r.body && r.body->body) r.body->body->activate(true);
        else if (r.own && !r.trigger) wake_around(r.own.get());
    }
}

// Builds the shape with the object's scale worked into its dimensions. r.shape stays null when a
// mesh fails or is empty, which place accepts. With hull, a mesh becomes the convex hull of its
// points instead of its triangles.
void World::build_shape(ColliderRec& r, bool hull) {
    if (r.shape) dead_shapes_.push_back(std::move(r.shape));
    r.mesh_iface.reset();
    r.mesh_verts.clear();
    r.mesh_index.clear();
    r.hull = hull;
    Collider& c = *r.c;
    const Vec3 s = r.params.scale;
    c.local_box(s, r.box_center, r.box_half);
    r.shape_local = shift(bt(scale(c.center, s)));
    switch (r.kind) {
        case ShapeKind::Box: {
            Vec3 size = static_cast<BoxCollider&>(c).size;
            btVector3 half(sane(size.x * s.x, 1e-4f) / 2, sane(size.y * s.y, 1e-4f) / 2, sane(size.z * s.z, 1e-4f) / 2);
            auto* box = new btBoxShape(half);
            // The margin is at most a fifth of the smallest half size: a plate 0.1 thick has a
            // half size of 0.05 and gets 0.01 instead of 0.04, which would fill most of it.
            box->setMargin(std::min(btScalar(0.04), half[half.minAxis()] * btScalar(0.2)));
            r.shape.reset(box);
            break;
        }
        case ShapeKind::Sphere: {
            // A sphere cannot be stretched, so the largest axis scale counts: radius 0.5 under
            // scale (1, 2, 1) becomes 1.
            float rad = sane(static_cast<SphereCollider&>(c).radius, 1e-4f) * std::max({s.x, s.y, s.z});
            r.shape = std::make_unique<btSphereShape>(rad);
            break;
        }
        case ShapeKind::Capsule: {
            auto& cc = static_cast<CapsuleCollider&>(c);
            int dir = cc.direction;
            if (dir < 0 || dir > 2) {
                log_error(fmt::format("CapsuleCollider on {}: direction {} is not 0, 1 or 2; using 1 (y)",
                                      o_path(c), dir));
                dir = 1;
            }
            float sa = dir == 0 ? s.x : dir == 1 ? s.y : s.z;
            float so = dir == 0 ? std::max(s.y, s.z) : dir == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
            float rad = sane(cc.radius, 1e-4f) * so;
            // Bullet wants the distance between the cap centres, not the full height: height 2
            // with radius 0.5 gives 1. A capsule lower than its two caps gives 0, which is a
            // sphere.
            float cyl = std::max(0.0f, sane(cc.height, 0) * sa - 2 * rad);
            if (dir == 0) r.shape = std::make_unique<btCapsuleShapeX>(rad, cyl);
            else if (dir == 1) r.shape = std::make_unique<btCapsuleShape>(rad, cyl);
            else r.shape = std::make_unique<btCapsuleShapeZ>(rad, cyl);
            break;
        }
        case ShapeKind::Mesh: {
            std::vector<Vec3> v;
            std::vector<int> idx;
            std::string error;
            if (!static_cast<MeshCollider&>(c).mesh(v, idx, error)) {
                log_error(fmt::format("MeshCollider on {}: {}", o_path(c), error));
                return;
            }
            if (v.empty() || idx.empty()) return;
            if (hull) {
                auto* h = new btConvexHullShape();
                // The bounds are left alone for each point and computed once after the loop.
                for (const Vec3& p : v) h->addPoint(bt(scale(p, s)), false);
                h->recalcLocalAabb();
                r.shape.reset(h);
            } else {
                r.mesh_verts.reserve(v.size() * 3);
                for (const Vec3& p : v) {
                    r.mesh_verts.push_back(p.x * s.x);
                    r.mesh_verts.push_back(p.y * s.y);
                    r.mesh_verts.push_back(p.z * s.z);
                }
                r.mesh_index = std::move(idx);
                // Bullet reads the vertices and indices through these pointers for as long as the
                // shape is in use, so the record owns both arrays and they must not be resized.
                // The strides are in bytes.
                r.mesh_iface = std::make_unique<btTriangleIndexVertexArray>(
                    static_cast<int>(r.mesh_index.size() / 3), r.mesh_index.data(), static_cast<int>(3 * sizeof(int)),
                    static_cast<int>(v.size()), r.mesh_verts.data(), static_cast<int>(3 * sizeof(btScalar)));
                r.shape = std::make_unique<btBvhTriangleMeshShape>(r.mesh_iface.get(), true);
            }
            break;
        }
    }
}

std::string World::o_path(const Collider& c) { return c.object().path(); }

void World::place(ColliderRec& r) {
    ensure_bullet();
    Collider& c = *r.c;
    Object& o = c.object();
    r.pose_version = o.pose_version();
    r.parent = o.parent();
    bool in_compound = !r.trigger && r.body;
    // Bullet does not collide triangle meshes with each other, so a mesh on a body or used as a
    // trigger becomes a hull; a solid static mesh keeps its triangles. A collider that changes
    // between the two roles fails this test and has its shape built again.
    if (!r.shape || r.hull != (r.kind == ShapeKind::Mesh && (in_compound || r.trigger)))
        build_shape(r, r.kind == ShapeKind::Mesh && (in_compound || r.trigger));
    // Set even without a shape, so that a broken mesh is not built and logged again in each flush.
    // A change to its parameters, its role or its body gives it another try.
    r.placed = true;
    if (!r.shape) return;  // nothing to collide with (an empty or broken mesh)
    if (in_compound) {
        Object& bo = r.body->rb->object();
        r.rel = &o == &bo ? btTransform::getIdentity() : rel_of(bo, o);
        auto& ch = r.body->children;
        // Children stay sorted by id. rebuild_body_shape adds them to the compound in this order,
        // so a child index from Bullet is also an index into this list.
        ch.insert(std::lower_bound(ch.begin(), ch.end(), r.id, [](const ColliderRec* x, uint32_t id) { return x->id < id; }),
                  &r);
        r.body->shape_dirty = true;
        return;
    }
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(r.shape.get());
    int flags = btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (r.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    obj->setCollisionFlags(flags);
    obj->setUserPointer(&r);
    obj->setUserIndex(kOwnCollider);
    obj->setWorldTransform(pose_of(o) * r.shape_local);
    // A trigger on a body has an object of its own rather than a place in the compound, so it adds
    // nothing to the body's mass centre or its solid contacts.
    int g = r.trigger ? (r.body ? kGTriggerBody : kGTriggerStatic) : kGStatic;
    world_->addCollisionObject(obj.get(), g, mask_for(g));
    obj->setActivationState(ACTIVE_TAG);  // looked at in the next step, then left to rest
    r.own = std::move(obj);
    if (!r.trigger) wake_around(r.own.get());
}

void World::unplace(ColliderRec& r) {
    if (!r.placed) return;
    if (r.own) {
        // Bodies asleep on this collider would hang in the air once it is gone. They are found
        // through its shape and pose, so this comes before the removal.
        if (!r.trigger) wake_around(r.own.get());
        if (world_) world_->removeCollisionObject(r.own.get());
        r.own.reset();
    } else if (r.body) {
        auto& ch = r.body->children;
        // A collider whose mesh gave no shape is placed without being in the list, hence the
        // check.
        if (auto it = std::find(ch.begin(), ch.end(), &r); it != ch.end()) {
            ch.erase(it);
            r.body->shape_dirty = true;
        }
    }
    r.placed = false;
}

// Wakes bodies around the old place, which may lose their support, and around the new one, which
// may be hit. The active state makes Bullet test the object in the next step; step() puts it back
// to rest afterwards.
void World::sync_own_pose(ColliderRec& r) {
    if (!r.trigger) wake_around(r.own.get());
    r.own->setWorldTransform(pose_of(r.c->object()) * r.shape_local);
    r.own->setActivationState(ACTIVE_TAG);
    world_->updateSingleAabb(r.own.get());
    if (!r.trigger) wake_around(r.own.get());
}

// Activates the dynamic bodies whose bounds come within 5 cm of the object's. The padding catches
// bodies that rest on it with a small gap.
void World::wake_around(btCollisionObject* o) {
    if (!world_) return;
    struct Wake : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* p) override {
            auto* co = static_cast<btCollisionObject*>(p->m_clientObject);
            if (auto* rb = btRigidBody::upcast(co); rb && !rb->isStaticOrKinematicObject()) rb->activate(true);
            return true;
        }
    } wake;
    btVector3 mn, mx;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
    btVector3 pad(0.05f, 0.05f, 0.05f);
    broadphase_->aabbTest(mn - pad, mx + pad, wake);
}

void World::rebuild_body_shape(BodyRec& b) {
    // The object keeps its pose while the centre of mass moves.
    btTransform obj = b.body ? b.object_pose() : pose_of(b.rb->object());
    std::unique_ptr<btCollisionShape> owned;
    btCollisionShape* use = nullptr;
    btVector3 com(0, 0, 0);
    b.compound = false;
    if (b.children.empty()) {
        owned = std::make_unique<btEmptyShape>();
        use = owned.get();
    } else {
        btScalar total = 0;
        for (ColliderRec* c : b.children) {
            // Pieces are weighted by the volume of their bounding boxes. Half sizes of 1 and 0.5
            // on each axis weigh 1 and 0.125; with the small one 9 away from the big one, the
            // centre lies 9 * 0.125 / 1.125 = 1 away from it. The lower limit keeps the total
            // above zero for flat pieces.
            btScalar w = std::max(btScalar(1e-6), btScalar(c->box_half.x * c->box_half.y * c->box_half.z));
            btVector3 mid = (c->rel * c->shape_local).getOrigin();
            // A mesh's origin can lie anywhere, so the middle of its box is used instead.
            if (c->kind == ShapeKind::Mesh) mid = c->rel * bt(c->box_center);
            com += mid * w;
            total += w;
        }
        com /= total;
        ColliderRec* only = b.children.size() == 1 ? b.children[0] : nullptr;
        if (only && close(shift(-com) * only->rel * only->shape_local, btTransform::getIdentity())) {
            use = only->shape.get();  // one collider centred on the body: no compound needed
        } else {
            auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.children.size()));
            // Shifted by -com so that the compound's origin is the centre of mass, which is where
            // Bullet takes it to be.
            for (ColliderRec* c : b.children) compound->addChildShape(shift(-com) * c->rel * c->shape_local, c->shape.get());
            use = compound.get();
            owned = std::move(compound);
            b.compound = true;
        }
    }
    b.com = com;
    if (b.body) {
        bool in = b.body->getBroadphaseHandle() != nullptr;
        // Taking the body out drops the bounds and cached contacts that belong to the old shape;
        // adding it back makes them anew.
        if (in) world_->removeRigidBody(b.body.get());
        b.body->setCollisionShape(use);
        btTransform t = obj * shift(com);
        b.body->setWorldTransform(t);
        b.body->setInterpolationWorldTransform(t);
        b.motion.target = t;
        if (in) world_->addRigidBody(b.body.get(), b.kinematic ? kGKinematic : kGDynamic,
                                     mask_for(b.kinematic ? kGKinematic : kGDynamic));
    }
    if (b.owned) dead_shapes_.push_back(std::move(b.owned));
    b.owned = std::move(owned);
    b.shape = use;
    b.shape_dirty = false;
}

void World::sync_body(BodyRec& b) {
    if (!b.body) {
        ensure_bullet();
        rebuild_body_shape(b);
        // Mass and inertia of 1 last just until apply_body_settings below sets the real ones.
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, b.shape, btVector3(1, 1, 1));
        b.body = std::make_unique<btRigidBody>(info);
        b.body->setUserPointer(&b);
        b.body->setUserIndex(kBodyObject);
        // Without this flag, adding the body to the world or changing the world's gravity would
        // overwrite the body's own gravity, and use_gravity would have no effect.
        b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.body->setSleepingThresholds(0.1f, 0.1f);
        Object& o = b.rb->object();
        btTransform t = pose_of(o) * shift(b.com);
        b.body->setWorldTransform(t);
        b.body->setInterpolationWorldTransform(t);
        b.motion.target = t;
        b.pose_version = o.pose_version();
        b.last_written = t;
        b.kinematic = b.rb->is_kinematic;
        apply_body_settings(b, true);
        return;
    }
    if (b.shape_dirty) {
        rebuild_body_shape(b);
        apply_body_settings(b, true);
        return;
    }
    if (!(settings_of(b) == b.applied)) apply_body_settings(b, false);
}

// sync_body compares this with the last applied copy to notice changes, so a new setting has to be
// listed here. The step length and gravity are included because damping and the body's gravity are
// derived from them.
BodyRec::Settings World::settings_of(const BodyRec& b) const {
    const Rigidbody& rb = *b.rb;
    return BodyRec::Settings{rb.mass, rb.drag, rb.angular_drag, dt_, rb.use_gravity, rb.is_kinematic, rb.freeze_rotation,
                             gravity_};
}

void World::apply_body_settings(BodyRec& b, bool force) {
    if (!b.body || !world_) return;
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    bool kin = rb.is_kinematic;
    bool in_world = body.getBroadphaseHandle() != nullptr;
    // The group, the mask and Bullet's list of moving bodies are fixed when a body is added, so a
    // change between kinematic and dynamic takes it out and adds it again at the end. That also
    // applies to a new body and to a rebuilt shape.
    bool regroup = !in_world || kin != b.kinematic || force;
    if (regroup) {
        if (in_world) world_->removeRigidBody(&body);
        int flags = body.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        if (kin) {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            b.motion.target = body.getWorldTransform();
            body.setMotionState(&b.motion);
            // Bullet skips sleeping kinematic bodies when it reads motion states, so this one has
            // to stay awake to follow its target.
            body.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            flags &= ~btCollisionObject::CF_KINEMATIC_OBJECT;
            body.setMotionState(nullptr);
            // Has to be forced: activate() cannot leave DISABLE_DEACTIVATION, and the body would
            // not go to sleep again.
            if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
            body.activate(true);
        }
        if (kin != b.kinematic) {
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
        }
        body.setCollisionFlags(flags);
        b.kinematic = kin;
        force = true;
    }
    float m = kin ? 0.0f : sane(rb.mass, 1e-4f);
    if (force || m != b.mass) {
        btVector3 inertia(0, 0, 0);
        if (!kin) {
            // A body without colliders still needs inertia to turn under torque. 0.1 m is that of
            // a solid ball of radius 0.5: 2/5 * 0.25 = 0.1.
            if (b.children.empty()) {
                inertia.setValue(0.1f * m, 0.1f * m, 0.1f * m);
            } else if (b.children.size() == 1) {
                // Asks the piece itself, as Bullet works out a compound's inertia from its
                // bounding box, which is wrong for a lone sphere or capsule.
                b.children[0]->shape->calculateLocalInertia(m, inertia);
            } else {
                b.shape->calculateLocalInertia(m, inertia);
            }
            // Bullet reads an inertia of 0 as no turning about that axis, so very thin shapes get
            // a small value instead.
            for (int i = 0; i < 3; ++i) inertia[i] = std::max(inertia[i], btScalar(1e-4) * m);
        }
        body.setMassProps(m, inertia);
        body.updateInertiaTensor();
        b.mass = m;
        force = true;
    }
    Vec3 g = rb.use_gravity && !kin ? gravity_ : Vec3{};
    if (force || !(g == b.gravity_vec)) {
        // Bullet keeps gravity as a force, mass times acceleration, so this comes after the mass
        // is set. A body whose gravity changed is woken, or it would sleep through the change.
        body.setGravity(bt(g));
        if (!(g == b.gravity_vec) && !kin) body.activate(true);
        b.gravity_vec = g;
    }
    if (force || rb.drag != b.drag || rb.angular_drag != b.angular_drag || dt_ != b.damping_dt) {
        body.setDamping(drag_to_damping(rb.drag, dt_), drag_to_damping(rb.angular_drag, dt_));
        b.drag = rb.drag;
        b.angular_drag = rb.angular_drag;
        b.damping_dt = dt_;
    }
    if (force || rb.freeze_rotation != b.freeze) {
        body.setAngularFactor(rb.freeze_rotation ? 0.0f : 1.0f);
        if (rb.freeze_rotation) body.setAngularVelocity(btVector3(0, 0, 0));
        b.freeze = rb.freeze_rotation;
    }
    if (force && !b.children.empty() && !kin) {
        // Fast small bodies sweep against what they would pass through.
        btVector3 mn, mx;
        b.shape->getAabb(btTransform::getIdentity(), mn, mx);
        btVector3 half = (mx - mn) * 0.5f;
        btScalar h = half[half.minAxis()];
        // A unit cube has h = 0.5: the sweep starts once a step moves it by more than 0.25, and it
        // uses a ball of radius 0.2, which fits inside the cube.
        body.setCcdMotionThreshold(h * 0.5f);
        body.setCcdSweptSphereRadius(h * 0.4f);
    }
    if (regroup) {
        int grp = kin ? kGKinematic : kGDynamic;
        world_->addRigidBody(&body, grp, mask_for(grp));
    }
    b.applied = settings_of(b);
}

void World::sync_body_pose(BodyRec& b) {
    Object& o = b.rb->object();
    // write_back stores the version it causes itself, so a difference here means that something
    // else moved the object.
    if (o.pose_version() == b.pose_version) return;
    b.pose_version = o.pose_version();
    btTransform t = pose_of(o) * shift(b.com);
    b.body->setWorldTransform(t);
    // The interpolation transform stays at the old pose here. Bullet gets a kinematic body's
    // velocity from the difference between the two: moved by 0.1 m with dt 0.02, it pushes at 5
    // m/s. A dynamic body has both set, so being placed elsewhere gives it no speed.
    if (b.kinematic) {
        b.motion.target = t;  // velocity comes from the step, so it pushes what it meets
    } else {
        b.body->setInterpolationWorldTransform(t);
        b.body->activate(true);
    }
    b.last_written = t;
    world_->updateSingleAabb(b.body.get());
}

void World::set_gravity(const Vec3& g) {
    gravity_ = g;
    if (world_) world_->setGravity(bt(g));
    // Takes effect at once instead of at the next step. Bodies not built yet are skipped and get
    // the new value when they are made.
    for (auto& b : bodies_) apply_body_settings(*b, false);
}


// ---- the step ----

void World::step(float dt) {
    ++steps_;
    // Pairs and waiting ends count too: when the last collider has gone, the final reports still
    // have to be sent.
    if (colliders_.empty() && bodies_.empty() && touching_.empty() && inside_.empty() && pending_ends_.empty()) return;
    // Set before the flush, because damping is converted for this step length.
    dt_ = dt;
    flush(true);
    if (world_) {
        // Zero substeps makes Bullet take exactly one step of dt with no interpolation, so the
        // world transforms read afterwards are the simulated ones.
        world_->stepSimulation(dt, 0, dt);
        // Colliders of our own rest between moves, as Bullet's static bodies do: a resting
        // body against a resting collider is not tested again, its contacts stay as they were.
        for (auto& r : colliders_)
            if (r->own && r->own->getActivationState() == ACTIVE_TAG) r->own->setActivationState(ISLAND_SLEEPING);
    }
    // Before the reports, so that the code they call sees the objects where this step left them.
    write_back();
    gather_and_dispatch();
}

void World::write_back() {
    for (BodyRec* b : write_order_) {
        if (!b->body) continue;
        const btTransform& now = b->body->getWorldTransform();
        // A sleeping body keeps exactly the same transform and is skipped, which leaves its
        // object's pose version alone. Kinematic bodies follow their objects and are written back
        // just when api_moved is set.
        bool write = b->api_moved || (!b->kinematic && !(now == b->last_written));
        b->api_moved = false;
        if (!write) continue;
        b->last_written = now;
        btTransform t = b->object_pose();
        Object& o = b->rb->object();
        o.set_position(vec(t.getOrigin()));
        o.set_rotation(quat(t.getRotation()));
        b->pose_version = o.pose_version();
        // The children moved along with the body, so their new versions are noted and the next
        // flush does not take them for moved. Triggers are not in this list; their changed version
        // is what makes the flush carry their own objects along.
        for (ColliderRec* c : b->children) c->pose_version = c->c->object().pose_version();
    }
}

// Turns a Bullet object and piece index into a collider. The index matters for compounds alone; a
// body with a single uncompounded shape answers with its one child. Objects with another user
// index, and indices out of range, give null.
ColliderRec* World::collider_at(const btCollisionObject* o, int index) {
    if (!o) return nullptr;
    switch (o->getUserIndex()) {
        case kOwnCollider: return static_cast<ColliderRec*>(o->getUserPointer());
        case kBodyObject: {
            auto* b = static_cast<BodyRec*>(o->getUserPointer());
            if (b->children.empty()) return nullptr;
            if (!b->compound) return b->children[0];
            if (index < 0 || index >= static_cast<int>(b->children.size())) return nullptr;
            return b->children[static_cast<size_t>(index)];
        }
        default: return nullptr;
    }
}

namespace {
Vec3 velocity_of(const ColliderRec* r) {
    if (r->body && r->body->body) return vec(r->body->body->getLinearVelocity());
    return {};
}
Rigidbody* body_of(const ColliderRec* r) { return r->body ? r->body->rb : nullptr; }
}  // namespace

// Tells whether a contact report would reach anyone, looking at the same two objects that send()
// visits. This spares copying contacts for pairs nobody follows.
bool World::listens(const ColliderRec* r) const {
    // Only components other than physics ones can want contact reports.
    static const ClassInfo* const* physics_classes[] = {
        &ClassSlot<BoxCollider>::info, &ClassSlot<SphereCollider>::info, &ClassSlot<CapsuleCollider>::info,
        &ClassSlot<MeshCollider>::info, &ClassSlot<Rigidbody>::info};
    auto any = [&](const Object& o) {
        for (auto& comp : o.components()) {
            const ClassInfo* ci = &comp->info();
            bool physics = false;
            for (auto* p : physics_classes) physics = physics || *p == ci;
            if (!physics && !comp->destroyed() && comp->active_and_enabled()) return true;
        }
        return false;
    };
    const Object& o = r->c->object();
    if (any(o)) return true;
    return r->body && &r->body->rb->object() != &o && any(r->body->rb->object());
}

// Runs in two halves: first the manifolds are sorted into overlaps and contact groups and compared
// with the last step, then the reports go out. The member buffers are reused from step to step to
// keep their storage.
void World::gather_and_dispatch() {
    group_count_ = 0;
    group_at_.clear();
    overlaps_.clear();
    overlap_keys_.clear();

    int n = dispatcher_ ? dispatcher_->getNumManifolds() : 0;
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        int np = m->getNumContacts();
        if (np == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        for (int j = 0; j < np; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            ColliderRec* c0 = collider_at(o0, pt.m_index0);
            ColliderRec* c1 = collider_at(o1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            // A trigger on a body does not notice the solid pieces of that same body.
            if (c0->body && c0->body == c1->body) continue;
            float d = static_cast<float>(pt.getDistance());
            if (c0->trigger || c1->trigger) {
                if (c0->trigger == c1->trigger || d > 0) continue;
                ColliderRec* t = c0->trigger ? c0 : c1;
                ColliderRec* other = c0->trigger ? c1 : c0;
                uint64_t key = pair_key(t->id, other->id);
                // One pair can have several contact points; the key set lets it in once.
                if (overlap_keys_.insert(key).second) overlaps_.push_back({key, t, other});
                continue;
            }
            if (d > kContactSlop) continue;
            // Bullet may list a pair either way round. Putting the smaller id first gives the same
            // key in each step, and the normal is turned to match.
            bool swap = c0->id > c1->id;
            ColliderRec* a = swap ? c1 : c0;
            ColliderRec* b = swap ? c0 : c1;
            btVector3 normal = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;  // from b towards a
            btVector3 point = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
            uint64_t key = pair_key(a->id, b->id);
            auto [it, fresh] = group_at_.try_emplace(key, group_count_);
            if (fresh) {
                // groups_ is not shrunk, so the point lists inside keep their capacity;
                // group_count_ says how many are in use.
                if (group_count_ == groups_.size()) groups_.emplace_back();
                Group& g = groups_[group_count_++];
                g.key = key;
                g.a = a;
                g.b = b;
                g.points.clear();
            }
            groups_[it->second].points.push_back(ContactPoint{vec(point), vec(normal), d, a->c, b->c});
        }
    }

    // Trigger entries: overlaps that were not there last step.
    std::sort(overlaps_.begin(), overlaps_.end(), [](const Overlap& x, const Overlap& y) { return x.key < y.key; });
    std::vector<TriggerPair> entries;
    now_inside_.clear();
    for (const Overlap& ov : overlaps_) {
        TriggerPair p{{ov.trigger->c, ov.trigger->life}, {ov.other->c, ov.other->life}};
        if (!inside_.count(ov.key)) entries.push_back(p);
        now_inside_.emplace(ov.key, std::move(p));
    }
    inside_.swap(now_inside_);

    // Contacts: ends for pairs that parted (or lost a side), stays for those touching.
    std::sort(groups_.begin(), groups_.begin() + static_cast<long>(group_count_),
              [](const Group& x, const Group& y) { return x.key < y.key; });
    std::vector<std::pair<uint64_t, ContactPair>> ends;
    for (auto it = touching_.begin(); it != touching_.end();) {
        if (group_at_.count(it->first)) {
            ++it;
            continue;
        }
        ends.emplace_back(it->first, it->second);
        it = touching_.erase(it);
    }
    std::sort(ends.begin(), ends.end(), [](auto& x, auto& y) { return x.first < y.first; });
    std::vector<PendingEnd> gone;
    for (PendingEnd& p : pending_ends_)
        if (!group_at_.count(p.key)) gone.push_back(p);  // a side that came back and touches again keeps the pair
    pending_ends_.clear();
    std::sort(gone.begin(), gone.end(), [](const PendingEnd& x, const PendingEnd& y) { return x.key < y.key; });

    // Everything the moments need is copied out before any runs: they may change the world.
    size_t stay_count = 0;
    for (size_t gi = 0; gi < group_count_; ++gi) {
        const Group& g = groups_[gi];
        // Noted even when nobody listens now, so that a component added during the contact still
        // hears of its end. A pair already known is left as it is.
        touching_.try_emplace(g.key, ContactPair{{g.a->c, g.a->life}, {g.b->c, g.b->life}});
        bool to_a = listens(g.a), to_b = listens(g.b);
        if (!to_a && !to_b) continue;
        if (stay_count == stays_.size()) stays_.emplace_back();
        Stay& s = stays_[stay_count++];
        s.a = {g.a->c, g.a->life};
        s.b = {g.b->c, g.b->life};
        s.to_a_on = to_a;
        s.to_b_on = to_b;
        Vec3 va = velocity_of(g.a), vb = velocity_of(g.b);
        if (to_a) {
            Collision& c = s.to_a;
            c.collider = g.b->c;
            c.object = &g.b->c->object();
            c.rigidbody = body_of(g.b);
            c.this_collider = g.a->c;
            // The other side's velocity as seen from this one: if a moves at 3 along x and b
            // rests, a is told -3 and b is told 3.
            c.relative_velocity = vb - va;
            c.contacts.assign(g.points.begin(), g.points.end());
        }
        if (to_b) {
            Collision& c = s.to_b;
            c.collider = g.a->c;
            c.object = &g.a->c->object();
            c.rigidbody = body_of(g.a);
            c.this_collider = g.b->c;
            c.relative_velocity = va - vb;
            c.contacts.clear();
            // The same contacts from b's side: the normal is turned and the two colliders change
            // places.
            for (const ContactPoint& p : g.points)
                c.contacts.push_back(ContactPoint{p.point, -p.normal, p.separation, p.other_collider, p.this_collider});
        }
    }

    Engine* e = Engine::maybe();
    if (!e) return;
    // Both sides are checked again right before each call, since an earlier report may have
    // destroyed one of them. Entries go first, then ends, then stays.
    for (const TriggerPair& p : entries) {
        Collider* t = live(p.trigger);
        Collider* o = live(p.other);
        if (t && o) e->deliver_trigger(*t, *o);
    }
    auto end_to = [&](const PairSide& self, const PairSide& other) {
        // The other side may already be disabled or destroyed, as that is often why the contact
        // ended; it just must not be freed, because the report points at it.
        if (!live(self) || !other.life || other.life->freed) return;
        Collision c;
        c.collider = other.c;
        c.object = &other.c->object();
        c.rigidbody = other.c->rec_ ? body_of(other.c->rec_) : nullptr;
        c.this_collider = self.c;
        send(self, c, false);
    };
    for (auto& [key, pair] : ends) {
        end_to(pair.a, pair.b);
        end_to(pair.b, pair.a);
    }
    for (const PendingEnd& p : gone) end_to(p.survivor, p.gone);
    for (size_t i = 0; i < stay_count; ++i) {
        const Stay& s = stays_[i];
        if (s.to_a_on && live(s.a) && live(s.b)) send(s.a, s.to_a, true);
        if (s.to_b_on && live(s.b) && live(s.a)) send(s.b, s.to_b, true);
    }
}

// Reports to the components on the collider's own object and then to those on its body's object,
// if that is a different one.
void World::send(const PairSide& self, const Collision& col, bool stay) {
    Engine* e = Engine::maybe();
    Collider* c = live(self);
    if (!e || !c) return;
    Object* targets[2] = {&c->object(), nullptr};
    if (c->rec_->body) {
        Object* bo = &c->rec_->body->rb->object();
        if (bo != targets[0]) targets[1] = bo;
    }
    for (Object* o : targets) {
        if (!o) continue;
        // Held across the calls so that it can still be asked when a component destroys this very
        // object. The loop goes by index and reads the size again each time, because a call may
        // also add or remove components.
        LifePtr ol = o->life();
        for (size_t i = 0; i < o->components().size(); ++i) {
            if (ol->freed) return;
            Component& comp = *o->components()[i];
            if (comp.destroyed() || !comp.active_and_enabled()) continue;
            if (stay) e->guarded(comp, "collision stay", [&] { comp.collision_stay(col); });
            else e->guarded(comp, "collision end", [&] { comp.collision_end(col); });
        }
    }
}

// ---- queries ----

struct World::Accept {
    const CastOptions& o;
    // The coarse test on a whole Bullet object, before its pieces are looked at. Objects with a
    // user index other than the two known ones are turned down, so casts do not hit what other
    // code put into the world.
    bool object(const btCollisionObject* co) const {
        if (co->getUserIndex() == kOwnCollider) return collider(static_cast<const ColliderRec*>(co->getUserPointer()));
        if (co->getUserIndex() == kBodyObject) {
            auto* b = static_cast<const BodyRec*>(co->getUserPointer());
            if (o.ignore_body && b->rb == o.ignore_body) return false;
            if (o.ignore_object && &b->rb->object() == o.ignore_object) return false;
            return !b->children.empty();
        }
        return false;
    }
    // The test on one collider. ignore_object matches the collider's own object as well as the
    // object of its body.
    bool collider(const ColliderRec* r) const {
        if (!o.hit_triggers && r->trigger) return false;
        if (o.ignore_collider && r->c == o.ignore_collider) return false;
        if (r->body) {
            if (o.ignore_body && r->body->rb == o.ignore_body) return false;
            if (o.ignore_object && &r->body->rb->object() == o.ignore_object) return false;
        }
        if (o.ignore_object && &r->c->object() == o.ignore_object) return false;
        return true;
    }
};

namespace {

using StartSet = std::set<std::pair<const btCollisionObject*, int>>;

RaycastHit make_hit(ColliderRec* rec, const Vec3& point, const Vec3& normal, float distance, int triangle) {
    RaycastHit h;
    h.point = point;
    h.normal = normal.sqr_length() > 0 ? normal.normalized() : normal;
    h.distance = distance;
    h.collider = rec->c;
    h.rigidbody = rec->body ? rec->body->rb : nullptr;
    h.object = &rec->c->object();
    h.triangle_index = triangle;
    return h;
}

// Nearest first; one hit per collider. In place: casts run every frame and must not allocate.
void settle(std::vector<RaycastHit>& hits) {
    std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return std::less<const Collider*>()(a.collider, b.collider);
    });
    size_t kept = 0;
    for (size_t i = 0; i < hits.size(); ++i) {
        bool seen = false;
        for (size_t k = 0; k < kept && !seen; ++k) seen = hits[k].collider == hits[i].collider;
        if (!seen) hits[kept++] = hits[i];
    }
    hits.resize(kept);
}

// Collects what a probe touches, in one of two ways: pieces for the start set of a sweep, or
// colliders for overlap().
struct StartOverlaps : btCollisionWorld::ContactResultCallback {
    std::function<bool(const btCollisionObject*)> accept;
    const btCollisionObject* probe = nullptr;
    StartSet* start = nullptr;                 // pieces overlapped by more than a hair
    std::vector<ColliderRec*>* found = nullptr;  // or: colliders touched at all
    bool needsCollision(btBroadphaseProxy* p) const override {
        return accept(static_cast<const btCollisionObject*>(p->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        // Bullet may pass the probe as either side, and the index that counts is the other side's.
        bool first = w0->getCollisionObject() == probe;
        const btCollisionObject* other = first ? w1->getCollisionObject() : w0->getCollisionObject();
        int idx = first ? i1 : i0;
        if (start) {
            // A sphere that merely rests on a surface does not count as starting inside it and can
            // still hit it.
            if (cp.getDistance() < -1e-4f) start->insert({other, sub_index(other, idx)});
        } else if (found && cp.getDistance() <= 0) {
            if (ColliderRec* r = World::collider_at(other, idx)) found->push_back(r);
        }
        return 0;
    }
};

// ---- exact casts against boxes, spheres and capsules ----
// A sphere of radius r swept along a ray first touches a shape where the ray of its centre
// enters the shape grown by r: a box grows into a box with rounded edges and corners, a
// sphere or a capsule into a fatter one; a ray is the case r = 0. Bullet's convex ray and
// sweep tests are off by centimetres against large boxes (their collision margins), which
// ground tests cannot live with, so these shapes are solved here, in the shape's own frame
// and in double, so that a cast far out on a big floor is as exact as one at its centre.

constexpr double kStartInside = 1e-4;  // a sphere overlapping a shape by more than this starts inside it

struct D3 {
    double v[3] = {0, 0, 0};
    double operator[](int i) const { return v[i]; }
    double& operator[](int i) { return v[i]; }
};
D3 operator+(const D3& a, const D3& b) { return {{a[0] + b[0], a[1] + b[1], a[2] + b[2]}}; }
D3 operator-(const D3& a, const D3& b) { return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}}; }
D3 operator*(const D3& a, double s) { return {{a[0] * s, a[1] * s, a[2] * s}}; }
double dot3(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A shape's pose: world = at + m * local.
struct Frame {
    D3 at;
    double m[3][3];
    explicit Frame(const btTransform& t) {
        const btMatrix3x3& b = t.getBasis();
        for (int i = 0; i < 3; ++i) {
            at[i] = t.getOrigin()[i];
            for (int j = 0; j < 3; ++j) m[i][j] = b[i][j];
        }
    }
    // Multiplies by the transpose, which is the inverse for a rotation.
    D3 local_dir(const Vec3& v) const {
        D3 w{{v.x, v.y, v.z}}, l;
        for (int j = 0; j < 3; ++j) l[j] = m[0][j] * w[0] + m[1][j] * w[1] + m[2][j] * w[2];
        return l;
    }
    D3 local_point(const Vec3& p) const {
        D3 w{{static_cast<double>(p.x) - at[0], static_cast<double>(p.y) - at[1], static_cast<double>(p.z) - at[2]}}, l;
        for (int j = 0; j < 3; ++j) l[j] = m[0][j] * w[0] + m[1][j] * w[1] + m[2][j] * w[2];
        return l;
    }
    Vec3 world_dir(const D3& l) const {
        double w[3];
        for (int i = 0; i < 3; ++i) w[i] = m[i][0] * l[0] + m[i][1] * l[1] + m[i][2] * l[2];
        return {static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])};
    }
};

// The nearest entry so far along the ray: its parameter and the outward normal there.
struct Entry {
    double t;  // starts at the cast's length: nothing beyond counts
    D3 n{};
    bool hit = false;
    // Keeps the nearest offer: with a limit of 10, offers of 9, 7 and 8 leave 7. An entry exactly
    // at the limit counts.
    void offer(double at, const D3& normal) {
        if (at > t) return;
        t = at;
        n = normal;
        hit = true;
    }
};

// The pieces below are each entered from outside them: a cast starts outside the whole shape.

void enter_sphere(const D3& o, const D3& d, const D3& c, double radius, Entry& e) {
    D3 m = o - c;
    double b = dot3(m, d), q = dot3(m, m) - radius * radius;
    if (b >= 0) return;  // moving away
    double disc = b * b - q;
    if (disc < 0) return;
    double t = std::max(0.0, -b - std::sqrt(disc));
    e.offer(t, (m + d * t) * (1 / radius));
}

// The side of a cylinder along axis k through c, from c[k] + lo to c[k] + hi. Its flat ends
// lie inside the balls or slabs that go with it, so they are never met first.
void enter_cylinder(const D3& o, const D3& d, int k, const D3& c, double lo, double hi, double radius, Entry& e) {
    int i = (k + 1) % 3, j = (k + 2) % 3;
    double mi = o[i] - c[i], mj = o[j] - c[j];
    // The part of d across the axis is usually shorter than 1, so the quadratic keeps its leading
    // factor a.
    double a = d[i] * d[i] + d[j] * d[j];
    double b = mi * d[i] + mj * d[j];
    double q = mi * mi + mj * mj - radius * radius;
    if (q <= 0 || b >= 0 || a < 1e-18) return;  // within its reach sideways, moving away, or along the axis
    double disc = b * b - a * q;
    if (disc < 0) return;
    double t = (-b - std::sqrt(disc)) / a;
    double y = o[k] + d[k] * t - c[k];
    if (y < lo || y > hi) return;
    D3 n;
    n[i] = (mi + d[i] * t) / radius;
    n[j] = (mj + d[j] * t) / radius;
    e.offer(t, n);
}

// Box of half sizes h about the origin: the slab test.
void enter_box(const D3& o, const D3& d, const D3& h, Entry& e) {
    double tmin = -std::numeric_limits<double>::infinity(), tmax = std::numeric_limits<double>::infinity();
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        // Parallel to this slab: outside it the ray misses altogether, inside it the slab sets no
        // limit, and a division by almost zero is avoided.
        if (std::fabs(d[i]) < 1e-12) {
            if (std::fabs(o[i]) > h[i]) return;
            continue;
        }
        double t1 = (-h[i] - o[i]) / d[i], t2 = (h[i] - o[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tmin) {
            tmin = t1;
            axis = i;
        }
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return;
    }
    if (axis < 0 || tmax < 0) return;
    D3 n;
    n[axis] = d[axis] < 0 ? 1 : -1;
    e.offer(std::max(0.0, tmin), n);
}

// Box of half sizes h grown by r: three slabs, twelve edge cylinders and eight corner balls.
void enter_rounded_box(const D3& o, const D3& d, const D3& h, double r, Entry& e) {
    if (r <= 0) return enter_box(o, d, h, e);
    // The box grown square holds the rounded one; where it is entered on a flat face, so is the other.
    Entry outer{e.t};
    enter_box(o, d, h + D3{{r, r, r}}, outer);
    if (!outer.hit) return;
    D3 p = o + d * outer.t;
    int beyond = 0;
    // Counts the axes on which the entry point lies past the ungrown box. With h = 1 and r = 0.5,
    // (1.5, 0.2, 0) is past on one axis and on a flat face; (1.5, 1.2, 0) is past on two, where
    // the real edge is round and the pieces have to be tried.
    for (int i = 0; i < 3; ++i) beyond += std::fabs(p[i]) > h[i] ? 1 : 0;
    if (beyond <= 1) return e.offer(outer.t, outer.n);
    for (int k = 0; k < 3; ++k) {
        D3 s = h;
        s[k] += r;
        enter_box(o, d, s, e);
    }
    for (int k = 0; k < 3; ++k) {
        int i = (k + 1) % 3, j = (k + 2) % 3;
        for (int si = -1; si <= 1; si += 2)
            for (int sj = -1; sj <= 1; sj += 2) {
                D3 c;
                c[i] = si * h[i];
                c[j] = sj * h[j];
                enter_cylinder(o, d, k, c, -h[k], h[k], r, e);
            }
    }
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the number choose the signs: corner 5 is +x, -y, +z.
        D3 c{{(corner & 1 ? 1 : -1) * h[0], (corner & 2 ? 1 : -1) * h[1], (corner & 4 ? 1 : -1) * h[2]}};
        enter_sphere(o, d, c, r, e);
    }
}

// A box, sphere or capsule as Bullet has it (scale included), about its own origin.
struct Prim {
    ShapeKind kind = ShapeKind::Box;
    D3 half;            // box
    double radius = 0;  // sphere, capsule
    int axis = 1;       // capsule
    double reach = 0;   // capsule: from its middle to a cap's centre
};

// Reads sizes from the built Bullet shape, so scale and minimum sizes are already in them. The
// caller must have checked that there is a shape; false sends the collider to mesh_cast.
bool prim_of(const ColliderRec& r, Prim& p) {
    p.kind = r.kind;
    switch (r.kind) {
        case ShapeKind::Box: {
            btVector3 h = static_cast<const btBoxShape*>(r.shape.get())->getHalfExtentsWithMargin();
            p.half = D3{{h.x(), h.y(), h.z()}};
            return true;
        }
        case ShapeKind::Sphere: p.radius = static_cast<const btSphereShape*>(r.shape.get())->getRadius(); return true;
        case ShapeKind::Capsule: {
            auto* s = static_cast<const btCapsuleShape*>(r.shape.get());
            p.radius = s->getRadius();
            p.reach = s->getHalfHeight();
            p.axis = s->getUpAxis();
            return true;
        }
        case ShapeKind::Mesh: return false;
    }
    return false;
}

enum class Met { No, Inside, Hit };

// The ray o + t d (d of unit length, t up to e.t) of a sphere of radius r against the shape.
Met cast_prim(const Prim& p, const D3& o, const D3& d, double r, Entry& e) {
    // Closest point of the shape's core (box, centre or segment) and how far the grown shape reaches from it.
    D3 q;
    double rim = r;
    if (p.kind == ShapeKind::Box) {
        for (int i = 0; i < 3; ++i) q[i] = std::clamp(o[i], -p.half[i], p.half[i]);
    } else {
        rim += p.radius;
        if (p.kind == ShapeKind::Capsule) q[p.axis] = std::clamp(o[p.axis], -p.reach, p.reach);
    }
    D3 off = o - q;
    double gap = std::sqrt(dot3(off, off));
    // A ray that starts on the surface counts as inside. A sphere has to overlap by more than the
    // tolerance: with r = 0.5 against a box, a gap of 0.4995 is inside, while 0.49995 is just
    // touching.
    if (r <= 0 ? gap <= rim : gap < rim - std::min(kStartInside, r / 2)) return Met::Inside;
    if (gap <= rim) {
        // A sphere just touching at the start meets the shape at once if it moves in.
        if (dot3(off, d) >= 0) return Met::No;
        // The gap cannot be zero here: a ray would have returned above, and for a sphere it is at
        // least r / 2.
        e.offer(0, off * (1 / gap));
        return Met::Hit;
    }
    switch (p.kind) {
        case ShapeKind::Box: enter_rounded_box(o, d, p.half, r, e); break;
        case ShapeKind::Sphere: enter_sphere(o, d, D3{}, rim, e); break;
        case ShapeKind::Capsule: {
            D3 a, b;
            a[p.axis] = -p.reach;
            b[p.axis] = p.reach;
            enter_sphere(o, d, a, rim, e);
            enter_sphere(o, d, b, rim, e);
            // With no length between the caps, the two spheres coincide and are the whole shape.
            if (p.reach > 0) enter_cylinder(o, d, p.axis, D3{}, -p.reach, p.reach, rim, e);
            break;
        }
        case ShapeKind::Mesh: break;
    }
    return e.hit ? Met::Hit : Met::No;
}

// Bullet's tests against one mesh collider (triangles, or a hull on a body), nearest hit only.
struct MeshRay : btCollisionWorld::RayResultCallback {
    const btTransform* pose = nullptr;
    btVector3 normal{0, 0, 0};
    int triangle = -1;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_world) override {
        // A hit at fraction 0 is a start on the surface and is passed over. The returned fraction
        // lets Bullet skip what lies farther away.
        if (r.m_hitFraction <= 0 || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        normal = normal_world ? r.m_hitNormalLocal : pose->getBasis() * r.m_hitNormalLocal;
        return m_closestHitFraction;
    }
};

struct MeshSweep : btCollisionWorld::ConvexResultCallback {
    const btTransform* pose = nullptr;
    const StartSet* start = nullptr;
    const btCollisionObject* object = nullptr;
    int piece = -1;          // compound child, for what the sphere starts inside
    bool triangles = false;  // or: by triangle
    bool hit = false;
    btVector3 point{0, 0, 0}, normal{0, 0, 0};
    int triangle = -1;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_world) override {
        int tri = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        // Returning the fraction unchanged ignores this piece without cutting the search short for
        // the others.
        if (start->count({object, triangles ? tri : piece})) return m_closestHitFraction;
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        hit = true;
        triangle = tri;
        point = r.m_hitPointLocal;
        normal = normal_world ? r.m_hitNormalLocal : pose->getBasis() * r.m_hitNormalLocal;
        return m_closestHitFraction;
    }
};

}  // namespace

bool World::ray(const Vec3& origin, const Vec3& dir, float dist, const CastOptions& o, std::vector<RaycastHit>& out,
                bool all) {
    return cast(origin, 0, dir, dist, o, out, all);
}

bool World::sweep(const Vec3& origin, float radius, const Vec3& dir, float dist, const CastOptions& o,
                  std::vector<RaycastHit>& out, bool all) {
    return cast(origin, std::isfinite(radius) && radius > 0 ? radius : 0, dir, dist, o, out, all);
}

bool World::cast(const Vec3& origin, float radius, const Vec3& dir, float dist, const CastOptions& o,
                 std::vector<RaycastHit>& out, bool all) {
    out.clear();
    Vec3 d = dir.normalized();
    // Written as negated comparisons so that NaN fails them too; a usable direction has length 1
    // here.
    if (!(d.sqr_length() > 0.5f) || !(dist > 0)) return false;  // no direction (or not a number)
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return false;
    dist = std::min(dist, kMaxCast);
    flush();
    if (!world_) return false;
    Accept acc{o};
    btVector3 from = bt(origin), to = bt(origin + d * dist);

    // Broad phase: what the cast's path passes by, from the boxes Bullet keeps.
    struct Candidates : btBroadphaseRayCallback {
        std::vector<const btCollisionObject*>& found;
        explicit Candidates(std::vector<const btCollisionObject*>& f) : found(f) {}
        bool process(const btBroadphaseProxy* p) override {
            found.push_back(static_cast<const btCollisionObject*>(p->m_clientObject));
            return true;
        }
    } passing(cast_candidates_);
    cast_candidates_.clear();
    const float dd[3] = {d.x, d.y, d.z};
    for (int i = 0; i < 3; ++i) {
        // A zero component has no inverse, so a very large number takes its place in Bullet's box
        // test.
        passing.m_rayDirectionInverse[i] = dd[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dd[i];
        passing.m_signs[i] = passing.m_rayDirectionInverse[i] < 0;
    }
    passing.m_lambda_max = dist;
    btVector3 grow(radius, radius, radius);
    // The boxes are widened by the radius, so the line of the sphere's centre finds what the
    // sphere itself can reach.
    broadphase_->rayTest(from, to, passing, -grow, grow);

    // Meshes go to Bullet: triangles are exact there, and a sphere against them is left to its sweep.
    std::unique_ptr<btSphereShape> ball;
    std::unique_ptr<btCollisionObject> probe;
    StartSet start;
    std::vector<const btCollisionObject*> probed;
    auto mesh_cast = [&](ColliderRec& rec, btCollisionObject* co, const btTransform& pose, int piece) {
        bool triangles = !rec.hull;
        if (radius <= 0) {
            MeshRay cb;
            cb.pose = &pose;
            btCollisionWorld::rayTestSingle(shift(from), shift(to), co, rec.shape.get(), pose, cb);
            if (!cb.hasHit()) return;
            out.push_back(make_hit(&rec, vec(from.lerp(to, cb.m_closestHitFraction)), vec(cb.normal),
                                   static_cast<float>(cb.m_closestHitFraction) * dist, triangles ? cb.triangle : -1));
            return;
        }
        if (!probe) {
            // What the sphere starts inside is not hit.
            ball = std::make_unique<btSphereShape>(radius);
            probe = std::make_unique<btCollisionObject>();
            probe->setCollisionShape(ball.get());
            probe->setWorldTransform(shift(from));
        }
        // The pieces of one body share a Bullet object, so the start overlaps are gathered once
        // per object.
        if (std::find(probed.begin(), probed.end(), co) == probed.end()) {
            probed.push_back(co);
            StartOverlaps scb;
            scb.accept = [](const btCollisionObject*) { return true; };
            scb.probe = probe.get();
            scb.start = &start;
            world_->contactPairTest(probe.get(), co, scb);
        }
        MeshSweep cb;
        cb.pose = &pose;
        cb.start = &start;
        cb.object = co;
        cb.piece = piece;
        cb.triangles = triangles;
        // No allowed penetration: the dispatcher's allowance (for its own sweeps) stops 4 cm short.
        btCollisionWorld::objectQuerySingle(ball.get(), shift(from), shift(to), co, rec.shape.get(), pose, cb, 0);
        if (!cb.hit) return;
        out.push_back(make_hit(&rec, vec(cb.point), vec(cb.normal), static_cast<float>(cb.m_closestHitFraction) * dist,
                               triangles ? cb.triangle : -1));
    };

    auto cast_one = [&](ColliderRec& rec, btCollisionObject* co, const btTransform& pose, int piece) {
        if (!rec.shape || !acc.collider(&rec)) return;
        Prim p;
        if (!prim_of(rec, p)) return mesh_cast(rec, co, pose, piece);
        Frame f(pose);
        Entry e{dist};
        if (cast_prim(p, f.local_point(origin), f.local_dir(d), radius, e) != Met::Hit) return;
        Vec3 n = f.world_dir(e.n);
        float t = static_cast<float>(e.t);
        // n * radius leads from the sphere's centre back to its surface. A sphere of radius 0.5
        // cast down from y = 5 on a floor at 0 has t = 4.5, its centre at 0.5 and the point at 0.
        out.push_back(make_hit(&rec, origin + d * t - n * radius, n, t, -1));
    };

    for (const btCollisionObject* cco : cast_candidates_) {
        auto* co = const_cast<btCollisionObject*>(cco);  // Bullet's single-object tests take it so
        if (!acc.object(co)) continue;
        if (co->getUserIndex() == kOwnCollider) {
            cast_one(*static_cast<ColliderRec*>(co->getUserPointer()), co, co->getWorldTransform(), -1);
            continue;
        }
        auto* b = static_cast<BodyRec*>(co->getUserPointer());
        for (size_t i = 0; i < b->children.size(); ++i) {
            if (!b->compound) {
                cast_one(*b->children[i], co, co->getWorldTransform(), -1);
                continue;
            }
            int ci = static_cast<int>(i);
            // Taken from the compound, whose child poses already include the shift by the centre
            // of mass.
            cast_one(*b->children[i], co,
                     co->getWorldTransform() * static_cast<btCompoundShape*>(b->shape)->getChildTransform(ci), ci);
        }
    }
    settle(out);
    // Cut down after sorting: the broad phase does not hand out candidates by distance, so the
    // first one found need not be the nearest.
    if (!all && out.size() > 1) out.resize(1);
    return !out.empty();
}

// Bullet is asked with the object test, and single colliders are filtered afterwards, since one
// body can hold both wanted and ignored ones. A radius of 0 or less becomes 1e-4.
std::vector<Collider*> World::overlap(const Vec3& center, float radius, const CastOptions& o) {
    std::vector<Collider*> out;
    flush();
    if (!world_) return out;
    Accept acc{o};
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(shift(bt(center)));
    std::vector<ColliderRec*> found;
    StartOverlaps cb;
    cb.accept = [&](const btCollisionObject* co) { return acc.object(co); };
    cb.probe = &probe;
    cb.found = &found;
    world_->contactTest(&probe, cb);
    // A collider turns up once per contact point. Sorting by id puts the repeats next to each
    // other for unique and gives the result a fixed order.
    std::sort(found.begin(), found.end(), [](const ColliderRec* a, const ColliderRec* b) { return a->id < b->id; });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (ColliderRec* r : found)
        if (acc.collider(r)) out.push_back(r->c);
    return out;
}

// Solid colliders on bodies are in neither collider count, as they have no object of their own;
// triggers on bodies are counted. Kinematic bodies are left out of awake because they do not go to
// sleep.
PhysicsStats World::stats() const {
    PhysicsStats s;
    for (auto& b : bodies_) s.bodies += b->body && b->body->getBroadphaseHandle() ? 1 : 0;
    for (auto& r : colliders_) {
        if (!r->own) continue;
        if (r->trigger) ++s.triggers;
        else ++s.static_colliders;
    }
    for (auto& b : bodies_) s.awake += b->body && b->body->isActive() && !b->kinematic ? 1 : 0;
    s.contacts = static_cast<int>(touching_.size());
    s.trigger_overlaps = static_cast<int>(inside_.size());
    s.steps = steps_;
    return s;
}

}  // namespace eng::detail
