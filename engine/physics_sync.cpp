// Keeping Bullet in step with the components. Nothing is re-checked on every step: written
// fields (Collider/Rigidbody::fields_changed) and moved objects (detail::pose_changed, through
// the objects' pose hook) list their records, and a flush looks at the listed ones only.
#include "engine/physics_world.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace eng::detail {

namespace {

// The sign is dropped, the result is at least lo, and NaN or infinity gives lo. With lo 0.0001, -2
// becomes 2 and 0 becomes 0.0001, which keeps shapes and masses from collapsing to zero.
float sane(float v, float lo) { return std::isfinite(v) ? std::max(std::fabs(v), lo) : lo; }
Vec3 abs3(const Vec3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// The negated tests also catch NaN, which fails every comparison and so gives no damping.
float drag_to_damping(float drag, float dt) {
    // Velocity shrinks by 1 / (1 + dt * drag) each step; Bullet applies (1 - d)^dt.
    if (!(drag > 0) || !(dt > 0)) return 0;
    // Solves (1 - d)^dt = 1 / (1 + dt * drag) for d. With drag 1 and dt 0.02 the step factor is 1
    // / 1.02, about 0.980; raised to the 50th power it is about 0.372, so d is about 0.628. The
    // high power magnifies rounding, hence double.
    double per_step = 1.0 / (1.0 + static_cast<double>(dt) * drag);
    double d = 1.0 - std::pow(per_step, 1.0 / static_cast<double>(dt));
    return static_cast<float>(std::clamp(d, 0.0, 1.0));
}

// Takes a snapshot of the raw fields for same_shape() to compare later. The scale is not among
// them; the caller sets it.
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
            // A mesh is remembered by its sizes and write counter, so a later comparison does not
            // walk through the vertices.
            p.nv = m.vertices->size();
            p.ni = m.indices->size();
            p.primitive = m.primitive;
            p.mesh_writes = m.writes();
            break;
        }
    }
}

bool same_shape(const Collider& c, ShapeKind k, const ShapeParams& p) {
    if (k != p.kind || !(c.center.get() == p.center)) return false;
    switch (k) {
        case ShapeKind::Box: return static_cast<const BoxCollider&>(c).size == p.a;
        case ShapeKind::Sphere: return static_cast<const SphereCollider&>(c).radius == p.r;
        case ShapeKind::Capsule: {
            auto& cc = static_cast<const CapsuleCollider&>(c);
            return cc.radius == p.r && cc.height == p.h && cc.direction == p.dir;
        }
        case ShapeKind::Mesh: {
            auto& m = static_cast<const MeshCollider&>(c);
            return m.writes() == p.mesh_writes && m.vertices->size() == p.nv && m.indices->size() == p.ni &&
                   m.primitive.get() == p.primitive;
        }
    }
    return false;
}

// The pose of o in the body's frame. Without rotation, a body at x = 5 and an object at x = 7 give
// an offset of 2.
btTransform rel_of(const Object& body_obj, const Object& o) { return pose_of(body_obj).inverse() * pose_of(o); }

}  // namespace

// ---- what changed ----

void pose_changed(Object& o, bool reparented) {
    // An object can move with no engine running or under another kind of physics; w is then null
    // and the move is ignored.
    Engine* e = Engine::maybe();
    if (auto* w = e ? dynamic_cast<World*>(e->physics.get()) : nullptr) w->object_moved(o, reparented);
}

// The queued flag keeps a record in the list once, so many writes between two flushes cost one
// sync.
void World::collider_changed(ColliderRec& r) {
    if (r.queued) return;
    r.queued = true;
    dirty_colliders_.push_back(&r);
}

void World::body_changed(BodyRec& b) {
    if (b.queued) return;
    b.queued = true;
    dirty_bodies_.push_back(&b);
}

// Only marks records; Bullet is not touched until a flush. Objects whose components belong to no
// world, or to another one, are passed over.
void World::object_moved(Object& o, bool reparented) {
    for (auto& comp : o.components()) {
        if (auto* c = dynamic_cast<Collider*>(comp.get())) {
            if (c->world_ != this) continue;
            // The flag accumulates: a plain move after a reparenting must not erase the pending
            // search for a body.
            c->rec_->resolve = c->rec_->resolve || reparented;  // it may belong to another body now
            collider_changed(*c->rec_);
        } else if (auto* rb = dynamic_cast<Rigidbody*>(comp.get())) {
            if (rb->world_ != this) continue;
            order_dirty_ = order_dirty_ || reparented;
            body_changed(*rb->rec_);
        }
    }
}

// ---- bringing Bullet up to date ----

BodyRec* World::find_body(Object& o) const {
    // The search starts at the object itself and climbs, so the nearest usable Rigidbody wins.
    // Null means that the collider stands on its own.
    for (Object* p = &o; p; p = p->parent())
        for (auto& comp : p->components())
            if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->rec_ && rb->world_ == this && !rb->destroyed())
                return rb->rec_;
    return nullptr;
}

void World::set_body(ColliderRec& r, BodyRec* b) {
    if (b == r.body) return;
    // Must run while r.body still names the old body, because unplace() takes the collider out of
    // that body's children.
    unplace(r);
    if (r.body) std::erase(r.body->members, &r);
    r.body = b;
    // members lists the colliders assigned to the body, triggers included; children, filled by
    // place(), holds just those that form its solid shape.
    if (b) b->members.push_back(&r);
}

// A new body may gather colliders below it: they look for their body again.
void World::resolve_below(Object& o) {
    for (auto& comp : o.components())
        if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->world_ == this) {
            c->rec_->resolve = true;
            collider_changed(*c->rec_);
        }
    // The walk goes on below nested bodies too. Their colliders find the same nearest body again,
    // and set_body() then returns without doing anything.
    for (auto& child : o.children()) resolve_below(*child);
}

// Depth is the number of ancestors: 0 for a root object, 2 for a grandchild. The stable sort keeps
// bodies of equal depth in the order of bodies_, so writes happen in a repeatable order.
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

// With full false, shapes and poses are brought up to date but changed settings stay pending;
// step() passes true to apply them as well.
void World::flush(bool full) {
    // A nested call returns at once, so the lists are not walked and cleared under the outer loop.
    if (flushing_) return;
    flushing_ = true;
    // Components destroyed without a disable (engine teardown paths) leave here.
    for (BodyRec* b : dirty_bodies_)
        if (b && b->life->destroyed) drop(*b);
    // Colliders first: they make the bodies' shapes. By index: a body leaving lists its colliders.
    for (size_t i = 0; i < dirty_colliders_.size(); ++i)
        if (ColliderRec* r = dirty_colliders_[i]) {
            // Cleared before the sync, so a change made during it can list the record again; the
            // loop rereads the size and reaches the new entry in this same flush.
            r->queued = false;
            sync_collider(*r);
        }
    dirty_colliders_.clear();
    if (order_dirty_) order_bodies();
    // Settings wait for the step: those bodies stay listed.
    size_t kept = 0;
    for (size_t i = 0; i < dirty_bodies_.size(); ++i) {
        BodyRec* b = dirty_bodies_[i];
        if (!b) continue;
        sync_body(*b, full);
        // Comes after sync_body(), which creates the Bullet body if needed and settles the centre
        // of mass that the pose depends on.
        sync_body_pose(*b);
        // Compacts in place. If only B of A, B, C still has pending settings, B moves to slot 0
        // and the list shrinks to one. Its queued flag stays set, so it is not listed twice.
        if (b->settings_dirty) dirty_bodies_[kept++] = b;
        else b->queued = false;
    }
    dirty_bodies_.resize(kept);
    // Replaced shapes are held until now because a body or compound may point at them until the
    // loop above has rebuilt it.
    dead_shapes_.clear();
    flushing_ = false;
}

void World::sync_collider(ColliderRec& r) {
    if (r.life->destroyed) {
        forget_pairs(r, true);
        drop(r);
        return;
    }
    Collider& c = *r.c;
    Object& o = c.object();
    // The pose version stands in for comparing transforms. Scale and offset from the body are
    // worked out again only if it changed or the collider is not placed.
    bool moved = o.pose_version() != r.pose_version;
    r.pose_version = o.pose_version();
    // Settled before shape and placement, since having a body decides whether a mesh becomes a
    // hull and whether the collider joins a compound.
    if (r.resolve) {
        r.resolve = false;
        set_body(r, find_body(o));
    }
    if (c.is_trigger != r.trigger) {
        // unplace() reads the old trigger flag to decide whether neighbours must wake, so the flag
        // changes afterwards. The collider is then placed again in its new role.
        unplace(r);
        r.trigger = c.is_trigger;
    }
    // Signs are dropped, so a mirrored object collides with the unmirrored shape.
    Vec3 sc = (moved || !r.placed) ? abs3(o.lossy_scale()) : r.params.scale;
    if (!(sc == r.params.scale) || !same_shape(c, r.kind, r.params)) {
        ShapeParams p;
        p.scale = sc;
        fill_params(c, r.kind, p);
        unplace(r);
        r.params = p;
        // Leaving r.shape empty is what makes place() build a new one.
        if (r.shape) dead_shapes_.push_back(std::move(r.shape));
    }
    if (!r.placed) {
        place(r);
    } else if (moved) {
        if (r.own) {
            sync_own_pose(r);
        } else if (r.body && &o != &r.body->rb->object()) {
            btTransform rel = rel_of(r.body->rb->object(), o);
            // A collider carried along by its body gets a new pose version but keeps its offset.
            // The tolerance keeps rounding from rebuilding the body's shape on every such move.
            if (!close(rel, r.rel)) {
                r.rel = rel;
                reshape(*r.body);
            }
        }
    }
    // contact_added() reads the materials when a contact point is made, and sleeping bodies make
    // no new ones, so whatever rests on the surface is woken to pick up the change.
    if (!(c.material == r.material)) {
        r.material = c.material;
        if (r.body && r.body->body) r.body->body->activate(true);
        else if (r.own && !r.trigger) wake_around(r.own.get());
    }
}

// Builds the Bullet shape from the component's fields and the scale already stored in r.params, so
// params must be set first. hull matters for meshes: true gives a convex hull, false the exact
// triangles.
void World::build_shape(ColliderRec& r, bool hull) {
    if (r.shape) dead_shapes_.push_back(std::move(r.shape));
    r.mesh_iface.reset();
    r.mesh_verts.clear();
    r.mesh_index.clear();
    r.hull = hull;
    Collider& c = *r.c;
    const Vec3 s = r.params.scale;
    c.local_box(s, r.box_center, r.box_half);
    // The collider's centre is kept as an offset outside the shape, scaled like the shape itself.
    r.shape_local = shift(bt(scale(c.center, s)));
    switch (r.kind) {
        case ShapeKind::Box: {
            Vec3 size = static_cast<BoxCollider&>(c).size;
            // Half extents: size 2 at scale 3 gives 3. A size of 0 ends up as 0.00005, so a flat
            // box still has some thickness.
            btVector3 half(sane(size.x * s.x, 1e-4f) / 2, sane(size.y * s.y, 1e-4f) / 2, sane(size.z * s.z, 1e-4f) / 2);
            auto* box = new btBoxShape(half);
            // Bullet's usual margin of 0.04 would swallow a thin box, so it is capped at a fifth
            // of the smallest half extent: 0.05 gives 0.01, while 0.5 stays at 0.04.
            box->setMargin(std::min(btScalar(0.04), half[half.minAxis()] * btScalar(0.2)));
            r.shape.reset(box);
            break;
        }
        case ShapeKind::Sphere: {
            // A sphere cannot be stretched, so the largest axis scale counts: radius 0.5 at scale
            // (1, 3, 2) gives 1.5.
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
            // The height follows the scale along the capsule's axis, the radius the larger scale
            // of the other two.
            float so = dir == 0 ? std::max(s.y, s.z) : dir == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
            float rad = sane(cc.radius, 1e-4f) * so;
            // Bullet wants the height without the round caps. Height 2 with radius 0.5 leaves 1;
            // height 0.8 would leave -0.2, which becomes 0 and makes the capsule a sphere.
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
                // The shape stays null. place() still marks the collider as placed, so the error
                // is not logged again on each sync.
                return;
            }
            if (v.empty() || idx.empty()) return;
            if (hull) {
                auto* h = new btConvexHullShape();
                // Passing false puts off the bounding box, which would otherwise be recomputed for
                // each point; it is computed once after the loop.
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
                // Bullet keeps pointers into these arrays instead of copying them, so the record
                // owns the vertices, the indices and the interface for as long as the shape uses
                // them.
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

// A solid collider with a body becomes part of that body's shape. A trigger, or a collider without
// a body, gets a collision object of its own.
void World::place(ColliderRec& r) {
    ensure_bullet();
    Collider& c = *r.c;
    Object& o = c.object();
    r.pose_version = o.pose_version();
    bool in_compound = !r.trigger && r.body;
    // A mesh is kept as triangles only when it is solid and has no body; Bullet's triangle mesh
    // shape is meant for unmoving geometry. A mesh that gains a body or turns into a trigger is
    // therefore rebuilt as a hull.
    if (!r.shape || r.hull != (r.kind == ShapeKind::Mesh && (in_compound || r.trigger)))
        build_shape(r, r.kind == ShapeKind::Mesh && (in_compound || r.trigger));
    r.placed = true;
    if (!r.shape) return;  // nothing to collide with (an empty or broken mesh)
    if (in_compound) {
        Object& bo = r.body->rb->object();
        r.rel = &o == &bo ? btTransform::getIdentity() : rel_of(bo, o);
        auto& ch = r.body->children;
        // Children stay sorted by id, so the compound's order does not depend on the order of
        // placing. Into ids 2, 5, 9, a 7 goes before the 9.
        ch.insert(std::lower_bound(ch.begin(), ch.end(), r.id, [](const ColliderRec* x, uint32_t id) { return x->id < id; }),
                  &r);
        reshape(*r.body);
        return;
    }
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(r.shape.get());
    int flags = btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    // Bullet still finds contacts for a trigger, which gather_and_dispatch() needs, but does not
    // push anything apart.
    if (r.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    obj->setCollisionFlags(flags);
    obj->setUserPointer(&r);
    obj->setUserIndex(kOwnCollider);
    obj->setWorldTransform(pose_of(o) * r.shape_local);
    int g = r.trigger ? (r.body ? kGTriggerBody : kGTriggerStatic) : kGStatic;
    world_->addCollisionObject(obj.get(), g, mask_for(g));
    r.own = std::move(obj);
    wake_for_a_step(r);  // looked at in the next step, then left to rest
    if (!r.trigger) wake_around(r.own.get());
}

void World::unplace(ColliderRec& r) {
    if (!r.placed) return;
    if (r.own) {
        // Comes before the removal, while the shape and transform still tell where the collider
        // was; a body asleep on it would otherwise hang in the air.
        if (!r.trigger) wake_around(r.own.get());
        // The world holds a plain pointer, so the object has to leave it before reset() destroys
        // it.
        if (world_) world_->removeCollisionObject(r.own.get());
        r.own.reset();
    } else if (r.body) {
        auto& ch = r.body->children;
        if (auto it = std::find(ch.begin(), ch.end(), &r); it != ch.end()) {
            ch.erase(it);
            reshape(*r.body);
        }
    }
    r.placed = false;
}

void World::sync_own_pose(ColliderRec& r) {
    // Wakes bodies at the old place, which may have lost their support; the call at the end wakes
    // those at the new place, which may now be overlapped.
    if (!r.trigger) wake_around(r.own.get());
    r.own->setWorldTransform(pose_of(r.c->object()) * r.shape_local);
    wake_for_a_step(r);
    world_->updateSingleAabb(r.own.get());
    if (!r.trigger) wake_around(r.own.get());
}

void World::wake_for_a_step(ColliderRec& r) {
    r.own->setActivationState(ACTIVE_TAG);
    // resting means that the record is already in resting_, so several moves before one step add
    // it once.
    if (r.resting) return;
    r.resting = true;
    resting_.push_back(&r);
}

// Colliders of our own rest between moves, as Bullet's static bodies do: a resting body
// against a resting collider is not tested again, its contacts stay as they were.
void World::settle_resting() {
    for (ColliderRec* r : resting_) {
        if (!r) continue;
        r->resting = false;
        // The object may have been removed since it was listed, and a state other than ACTIVE_TAG
        // is left alone.
        if (r->own && r->own->getActivationState() == ACTIVE_TAG) r->own->setActivationState(ISLAND_SLEEPING);
    }
    resting_.clear();
}

void World::wake_around(btCollisionObject* o) {
    if (!world_) return;
    struct Wake : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* p) override {
            auto* co = static_cast<btCollisionObject*>(p->m_clientObject);
            // Plain collision objects fail the upcast, and static or kinematic bodies do not react
            // to a lost or new support, so just dynamic ones are woken.
            if (auto* rb = btRigidBody::upcast(co); rb && !rb->isStaticOrKinematicObject()) rb->activate(true);
            return true;
        }
    } wake;
    btVector3 mn, mx;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
    // A body at rest may hover slightly over the surface; the padding of 0.05 on each side still
    // reaches it.
    btVector3 pad(0.05f, 0.05f, 0.05f);
    broadphase_->aabbTest(mn - pad, mx + pad, wake);
}

// Puts the centre of mass at the mean of the children's middles, weighted by the volume of their
// boxes, and shifts the shapes so that Bullet's origin lies there.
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
            // The floor gives a flat collider some weight and keeps the total above zero for the
            // division. Weights 1 and 3 at x = 0 and x = 4 put the centre at 3.
            btScalar w = std::max(btScalar(1e-6), btScalar(c->box_half.x * c->box_half.y * c->box_half.z));
            btVector3 mid = (c->rel * c->shape_local).getOrigin();
            // A mesh's vertices may lie far from its own origin, so the middle of its box is used.
            if (c->kind == ShapeKind::Mesh) mid = c->rel * bt(c->box_center);
            com += mid * w;
            total += w;
        }
        com /= total;
        ColliderRec* only = b.children.size() == 1 ? b.children[0] : nullptr;
        // A single unrotated box centred at (0, 1, 0) on the body's object moves the centre of
        // mass there, which cancels the offset. A collider turned relative to the body does not
        // cancel and needs the compound.
        if (only && close(shift(-com) * only->rel * only->shape_local, btTransform::getIdentity())) {
            use = only->shape.get();  // one collider centred on the body: no compound needed
        } else {
            auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.children.size()));
            for (ColliderRec* c : b.children) compound->addChildShape(shift(-com) * c->rel * c->shape_local, c->shape.get());
            use = compound.get();
            owned = std::move(compound);
            b.compound = true;
        }
    }
    b.com = com;
    if (b.body) {
        bool in = b.body->getBroadphaseHandle() != nullptr;
        // Bullet holds broadphase bounds and cached contacts for the old shape, so the body leaves
        // the world while shapes are swapped and then re-enters.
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

void World::sync_body(BodyRec& b, bool full) {
    if (!b.body) {
        ensure_bullet();
        rebuild_body_shape(b);
        // Mass and inertia are placeholders; the forced apply_body_settings() below sets the real
        // ones and adds the body to the world.
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, b.shape, btVector3(1, 1, 1));
        b.body = std::make_unique<btRigidBody>(info);
        b.body->setUserPointer(&b);
        b.body->setUserIndex(kBodyObject);
        // Without this flag, adding the body to the world would overwrite its own gravity with the
        // world's, and use_gravity would have no effect.
        b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.body->setSleepingThresholds(0.1f, 0.1f);
        Object& o = b.rb->object();
        btTransform t = pose_of(o) * shift(b.com);
        b.body->setWorldTransform(t);
        b.body->setInterpolationWorldTransform(t);
        b.motion.target = t;
        b.pose_version = o.pose_version();
        // Counts as already written, so write_back() leaves the object alone until Bullet really
        // moves the body.
        b.last_written = t;
        b.kinematic = b.rb->is_kinematic;
        apply_body_settings(b, true);
        return;
    }
    // Inertia and the sweep sizes depend on the shape, so the settings are applied in full here,
    // even in a flush that would otherwise leave them pending.
    if (b.shape_dirty) {
        rebuild_body_shape(b);
        apply_body_settings(b, true);
        return;
    }
    // Fields written with the values they already had compare equal to b.applied, so nothing is
    // sent to Bullet.
    if (full && b.settings_dirty && !(settings_of(b) == b.applied)) apply_body_settings(b, false);
    if (full) b.settings_dirty = false;
}

// The time step and the world's gravity belong to the snapshot because damping and the body's
// gravity are derived from them.
BodyRec::Settings World::settings_of(const BodyRec& b) const {
    const Rigidbody& rb = *b.rb;
    return BodyRec::Settings{rb.mass, rb.drag, rb.angular_drag, dt_, rb.use_gravity, rb.is_kinematic, rb.freeze_rotation,
                             gravity_};
}

// Compares each setting with the last applied value and sends what differs; force sends them all.
// The steps run in order, since new flags force the mass and a new mass forces gravity and the
// rest.
void World::apply_body_settings(BodyRec& b, bool force) {
    if (!b.body || !world_) return;
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    bool kin = rb.is_kinematic;
    bool in_world = body.getBroadphaseHandle() != nullptr;
    // Bullet takes collision group and static or kinematic role into account when a body is added,
    // so changing the role means removing it and adding it again.
    bool regroup = !in_world || kin != b.kinematic || force;
    if (regroup) {
        if (in_world) world_->removeRigidBody(&body);
        int flags = body.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        if (kin) {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            b.motion.target = body.getWorldTransform();
            // Bullet reads a kinematic body's next pose from its motion state. A dynamic body has
            // none, as write_back() takes the transform from the body itself.
            body.setMotionState(&b.motion);
            body.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            flags &= ~btCollisionObject::CF_KINEMATIC_OBJECT;
            body.setMotionState(nullptr);
            // The plain setter refuses to leave DISABLE_DEACTIVATION, so the state is forced;
            // otherwise a formerly kinematic body could not fall asleep again.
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
            if (b.children.empty()) {
                // An empty shape has no inertia to compute, so a tenth of the mass stands in: mass
                // 5 gives 0.5 on each axis.
                inertia.setValue(0.1f * m, 0.1f * m, 0.1f * m);
            } else if (b.children.size() == 1) {
                b.children[0]->shape->calculateLocalInertia(m, inertia);
            } else {
                b.shape->calculateLocalInertia(m, inertia);
            }
            // Bullet reads a zero inertia component as an axis that cannot turn, so each is kept
            // slightly above zero.
            for (int i = 0; i < 3; ++i) inertia[i] = std::max(inertia[i], btScalar(1e-4) * m);
        }
        body.setMassProps(m, inertia);
        body.updateInertiaTensor();
        b.mass = m;
        force = true;
    }
    // Comes after the mass, because Bullet stores gravity as a force made from the acceleration
    // and the current mass.
    Vec3 g = rb.use_gravity && !kin ? gravity_ : Vec3{};
    if (force || !(g == b.gravity_vec)) {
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
        // The zero factor stops new spin from being added, but existing spin would go on, so it is
        // cleared.
        if (rb.freeze_rotation) body.setAngularVelocity(btVector3(0, 0, 0));
        b.freeze = rb.freeze_rotation;
    }
    if (force && !b.children.empty() && !kin) {
        // Fast small bodies sweep against what they would pass through.
        btVector3 mn, mx;
        b.shape->getAabb(btTransform::getIdentity(), mn, mx);
        btVector3 half = (mx - mn) * 0.5f;
        // The thinnest half extent sets the limits: at 0.2, moving more than 0.1 in a step
        // triggers a sweep with a sphere of radius 0.08, which fits inside the shape.
        btScalar h = half[half.minAxis()];
        body.setCcdMotionThreshold(h * 0.5f);
        body.setCcdSweptSphereRadius(h * 0.4f);
    }
    if (regroup) {
        int grp = kin ? kGKinematic : kGDynamic;
        // Added last, so the body enters the world with its new flags, mass and gravity in place.
        world_->addRigidBody(&body, grp, mask_for(grp));
    }
    b.applied = settings_of(b);
    b.settings_dirty = false;
}

void World::sync_body_pose(BodyRec& b) {
    Object& o = b.rb->object();
    // write_back() stores the version after its own writes, so only moves made elsewhere get past
    // this line.
    if (o.pose_version() == b.pose_version) return;
    b.pose_version = o.pose_version();
    btTransform t = pose_of(o) * shift(b.com);
    b.body->setWorldTransform(t);
    if (b.kinematic) {
        b.motion.target = t;  // velocity comes from the step, so it pushes what it meets
    } else {
        // Moving the interpolation pose as well makes this a jump instead of motion from the old
        // place. Velocity is kept, and a sleeping body is woken to react to its new surroundings.
        b.body->setInterpolationWorldTransform(t);
        b.body->activate(true);
    }
    b.last_written = t;
    world_->updateSingleAabb(b.body.get());
}

// Takes effect at once instead of waiting for a full flush. Bodies without a Bullet body yet are
// skipped by apply_body_settings() and pick up gravity_ when sync_body() creates them.
void World::set_gravity(const Vec3& g) {
    gravity_ = g;
    if (world_) world_->setGravity(bt(g));
    for (auto& b : bodies_) apply_body_settings(*b, false);
}

}  // namespace eng::detail
