// The world's life: Bullet made on first use, records joining and leaving, scene unloads.
#include "engine/physics_world.hpp"

#include <algorithm>

namespace eng::detail {

// Bullet's default filter lets two objects meet only if each one's group is in the other's mask,
// so this table has to stay symmetric: adding kGKinematic to the static row alone would change
// nothing. An unknown group gets 0 and meets nothing.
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

// The origin limit is a squared length, so 1e-10 means 1e-5 units. The rotation test takes the
// absolute dot product because q and -q are the same rotation; 1 - 1e-7 allows a turn of about
// 0.0009 radians.
bool close(const btTransform& a, const btTransform& b) {
    if ((a.getOrigin() - b.getOrigin()).length2() > 1e-10) return false;
    return std::fabs(a.getRotation().dot(b.getRotation())) > 1 - 1e-7;
}

namespace {

uint32_t next_id() {
    // The first id is 1, which leaves 0 to mean "no id yet" in both add methods. Colliders and
    // bodies draw from the same count.
    static uint32_t n = 0;
    return ++n;
}

ShapeKind kind_of(const Collider& c) {
    if (dynamic_cast<const SphereCollider*>(&c)) return ShapeKind::Sphere;
    if (dynamic_cast<const CapsuleCollider*>(&c)) return ShapeKind::Capsule;
    if (dynamic_cast<const MeshCollider*>(&c)) return ShapeKind::Mesh;
    // Also the answer for a collider that matches none of the casts above.
    return ShapeKind::Box;
}

bool kept(Object& o) { return o.root().keep_across_loads; }

// Takes `p` off a list of records without moving the others: the list may be walked right now.
template <class T>
void unlist(std::vector<T*>& list, T* p) {
    // A removed entry becomes null, so code walking these lists has to skip nulls.
    for (T*& x : list)
        if (x == p) x = nullptr;
}

}  // namespace

// The body's origin sits at `com` in the object's frame, and this undoes that offset. With no
// rotation, a body at (5,1,0) with com (0,1,0) stands for an object at (5,0,0).
btTransform BodyRec::object_pose() const { return body->getWorldTransform() * shift(-com); }

World* current_world() {
    Engine* e = Engine::maybe();
    if (!e) return nullptr;
    if (!e->physics) e->physics = make_physics_system();
    // Null as well when the engine holds some other kind of PhysicsSystem.
    return dynamic_cast<World*>(e->physics.get());
}

World::World() = default;

// Components outlive their records here, so each is cut loose before the records are freed, and
// Bullet objects leave the world before they are destroyed.
World::~World() {
    for (auto& r : colliders_) {
        r->c->object().listen_pose(false);
        r->c->world_ = nullptr;
        r->c->rec_ = nullptr;
        if (r->own && world_) world_->removeCollisionObject(r->own.get());
    }
    for (auto& b : bodies_) {
        b->rb->object().listen_pose(false);
        b->rb->world_ = nullptr;
        b->rb->rec_ = nullptr;
        // A broadphase handle exists only while the body is in the world.
        if (b->body && world_ && b->body->getBroadphaseHandle()) world_->removeRigidBody(b->body.get());
    }
    bodies_.clear();
    colliders_.clear();
    dead_shapes_.clear();
    // The world goes before the solver, broadphase, dispatcher and configuration, since it holds
    // plain pointers to them.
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
    // Gravity lives in `gravity_` from the start, so a value set before Bullet existed takes
    // effect here.
    world_->setGravity(bt(gravity_));
    world_->setForceUpdateAllAabbs(false);  // what we move gets its box updated when moved
    // This callback is a Bullet global, shared by every world in the process.
    gContactAddedCallback = &contact_added;
}

void World::add(Collider& c) {
    if (c.rec_) return;
    // The id stays with the component, so one that leaves and returns keeps its old id.
    if (!c.id_) c.id_ = next_id();
    auto r = std::make_unique<ColliderRec>();
    r->c = &c;
    r->life = c.life();
    r->id = c.id_;
    r->kind = kind_of(c);
    c.rec_ = r.get();
    c.world_ = this;
    c.object().listen_pose(true);
    collider_changed(*r);
    // A returning collider may carry an older id than the last record, so appending would break
    // the id order: with 1, 3, 4 listed, id 2 goes in before 3.
    auto at = std::lower_bound(colliders_.begin(), colliders_.end(), r->id,
                               [](const std::unique_ptr<ColliderRec>& x, uint32_t id) { return x->id < id; });
    colliders_.insert(at, std::move(r));
}

void World::remove(Collider& c, bool keep_ends) {
    if (!c.rec_) return;
    // Pairs are forgotten first, because drop destroys the record.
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
    rb.object().listen_pose(true);
    body_changed(*b);
    auto at = std::lower_bound(bodies_.begin(), bodies_.end(), b->id,
                               [](const std::unique_ptr<BodyRec>& x, uint32_t id) { return x->id < id; });
    bodies_.insert(at, std::move(b));
    order_dirty_ = true;
    resolve_below(rb.object());  // colliders below may be its now
}

// Touching and trigger pairs are kept per collider, and the colliders stay, so none are forgotten
// here.
void World::remove(Rigidbody& rb) {
    if (rb.rec_) drop(*rb.rec_);
}

void World::drop(ColliderRec& r) {
    set_body(r, nullptr);
    unplace(r);
    if (r.shape) dead_shapes_.push_back(std::move(r.shape));  // a compound may still point at it
    if (r.queued) unlist(dirty_colliders_, &r);
    if (r.resting) unlist(resting_, &r);
    r.c->object().listen_pose(false);
    r.c->rec_ = nullptr;
    r.c->world_ = nullptr;
    // Erasing frees the record, so `r` must not be used after this.
    auto it = std::find_if(colliders_.begin(), colliders_.end(), [&](auto& x) { return x.get() == &r; });
    if (it != colliders_.end()) colliders_.erase(it);
}

void World::drop(BodyRec& b) {
    // Its colliders look for another body (an ancestor's) or stand alone.
    for (ColliderRec* r : b.members) {
        unplace(*r);
        r->body = nullptr;
        // Makes the next flush search for a body again instead of taking the null one as settled.
        r->resolve = true;
        collider_changed(*r);
    }
    b.members.clear();
    if (b.body && world_ && b.body->getBroadphaseHandle()) world_->removeRigidBody(b.body.get());
    if (b.queued) unlist(dirty_bodies_, &b);  // last: unplacing the members listed it again
    b.rb->object().listen_pose(false);
    b.rb->rec_ = nullptr;
    b.rb->world_ = nullptr;
    auto it = std::find_if(bodies_.begin(), bodies_.end(), [&](auto& x) { return x.get() == &b; });
    if (it != bodies_.end()) {
        if ((*it)->owned) dead_shapes_.push_back(std::move((*it)->owned));
        bodies_.erase(it);
    }
    // The write order holds plain pointers to body records, so it has to be rebuilt before its
    // next use.
    order_dirty_ = true;
}

void World::forget_pairs(ColliderRec& r, bool keep_ends) {
    Collider* c = r.c;
    for (auto it = inside_.begin(); it != inside_.end();) {
        if (it->second.trigger.c == c || it->second.other.c == c) it = inside_.erase(it);
        else ++it;
    }
    // An end still waiting for this collider has nobody left to hear it; ends in which it is the
    // one gone stay.
    std::erase_if(pending_ends_, [&](const PendingEnd& p) { return p.survivor.c == c; });
    for (auto it = touching_.begin(); it != touching_.end();) {
        ContactPair& p = it->second;
        if (p.a.c == c || p.b.c == c) {
            if (keep_ends) {
                // If the leaving collider is side a, then b is the survivor that hears the end,
                // and the other way round. The entry is copied before the erase below destroys it.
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
        if (!r.life->freed && kept(r.c->object())) {
            ++i;
            continue;
        }
        forget_pairs(r, false);
        drop(r);
    }
    // Bodies follow the colliders, so dropping one doesn't queue members that are about to leave
    // too.
    for (size_t i = 0; i < bodies_.size();) {
        BodyRec& b = *bodies_[i];
        if (!b.life->freed && kept(b.rb->object())) {
            ++i;
            continue;
        }
        drop(b);
    }
    std::erase_if(pending_ends_, [](const PendingEnd& p) { return !live(p.survivor); });
    // Settles what the drops queued and frees the shapes they set aside.
    flush();
}

PhysicsStats World::stats() const {
    PhysicsStats s;
    for (auto& b : bodies_) s.bodies += b->body && b->body->getBroadphaseHandle() ? 1 : 0;
    for (auto& r : colliders_) {
        // Colliders inside a body's compound have no object of their own and are not counted.
        if (!r->own) continue;
        if (r->trigger) ++s.triggers;
        else ++s.static_colliders;
    }
    // Kinematic bodies count as bodies but not as awake.
    for (auto& b : bodies_) s.awake += b->body && b->body->isActive() && !b->kinematic ? 1 : 0;
    s.contacts = static_cast<int>(touching_.size());
    s.trigger_overlaps = static_cast<int>(inside_.size());
    s.steps = steps_;
    return s;
}

}  // namespace eng::detail
