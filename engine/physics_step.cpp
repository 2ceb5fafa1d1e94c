// The step: Bullet advances, dynamic bodies write their poses back, and what touched or
// entered what is told to the components.
#include "engine/physics_world.hpp"

#include <algorithm>
#include <cmath>

namespace eng::detail {

namespace {

constexpr float kContactSlop = 0.01f;  // touching within a centimetre counts as contact
constexpr float kSlidingSpeed2 = 0.01f;  // (0.1 m/s)^2

// getVelocityInLocalPoint takes an offset from the centre of mass in world axes, hence the
// subtraction. An object that is not a rigid body, such as the plain collision objects place()
// makes, counts as standing still.
btVector3 velocity_at(const btCollisionObject* o, const btVector3& p) {
    if (const btRigidBody* b = btRigidBody::upcast(o)) return b->getVelocityInLocalPoint(p - b->getCenterOfMassPosition());
    return {0, 0, 0};
}

}  // namespace

// Has the signature of Bullet's contact-added callback, which Bullet runs for objects carrying
// CF_CUSTOM_MATERIAL_CALLBACK; place() and apply_body_settings() set that flag. The indices pick
// the child when a body's shape is a compound.
bool contact_added(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                   const btCollisionObjectWrapper* w1, int, int i1) {
    ColliderRec* a = World::collider_at(w0->getCollisionObject(), i0);
    ColliderRec* b = World::collider_at(w1->getCollisionObject(), i1);
    if (!a || !b) return false;
    btVector3 rel = velocity_at(w0->getCollisionObject(), cp.getPositionWorldOnA()) -
                    velocity_at(w1->getCollisionObject(), cp.getPositionWorldOnB());
    const btVector3& n = cp.m_normalWorldOnB;
    // Taking out the part along the normal leaves the sideways speed. With rel (0.3, -2, 0) and
    // normal (0, 1, 0), (0.3, 0, 0) remains; its squared length 0.09 is above 0.01, so dynamic
    // friction applies although most of the motion is impact.
    rel -= n * rel.dot(n);
    bool sliding = rel.length2() > kSlidingSpeed2;
    const PhysicsMaterial& ma = a->c->material;
    const PhysicsMaterial& mb = b->c->material;
    float fa = sliding ? ma.dynamic_friction : ma.static_friction;
    float fb = sliding ? mb.dynamic_friction : mb.static_friction;
    float f = std::min(fa, fb);
    // The more slippery side decides the friction, the bouncier one the restitution below. A
    // negative or non-finite result becomes 0 before the solver reads it.
    cp.m_combinedFriction = std::isfinite(f) ? std::max(0.0f, f) : 0.0f;
    float r = std::max(ma.bounciness, mb.bounciness);
    cp.m_combinedRestitution = std::isfinite(r) ? std::clamp(r, 0.0f, 1.0f) : 0.0f;
    return true;
}

// The order matters: flush() hands component changes to Bullet before it advances, and
// write_back() updates the objects before any callback can read their poses.
void World::step(float dt) {
    ++steps_;
    // Emptied collider and body lists are not enough to stop here: pairs still in touching_ or
    // pending_ends_ are owed their end report.
    if (colliders_.empty() && bodies_.empty() && touching_.empty() && inside_.empty() && pending_ends_.empty()) return;
    if (dt != dt_) {
        dt_ = dt;  // damping depends on it
        for (auto& b : bodies_) body_settings_changed(*b);
    }
    flush(true);
    if (world_) {
        // Zero substeps makes Bullet advance once by exactly dt, with no leftover time carried
        // over and no interpolated pose.
        world_->stepSimulation(dt, 0, dt);
        settle_resting();
    }
    write_back();
    gather_and_dispatch();
}

void World::write_back() {
    // write_order_ holds shallow bodies first, so moving a parent cannot displace a child body
    // whose pose was already written.
    for (BodyRec* b : write_order_) {
        if (!b->body) continue;
        const btTransform& now = b->body->getWorldTransform();
        // A dynamic body that Bullet left where it was, asleep for example, is not written, so its
        // object's pose version stays put. A kinematic body is written only after api_moved was
        // set, since otherwise its pose comes from the object.
        bool write = b->api_moved || (!b->kinematic && !(now == b->last_written));
        b->api_moved = false;
        if (!write) continue;
        b->last_written = now;
        btTransform t = b->object_pose();
        Object& o = b->rb->object();
        o.set_position(vec(t.getOrigin()));
        o.set_rotation(quat(t.getRotation()));
        // Storing the versions after the write keeps the next flush from taking it for an outside
        // move and sending the same pose back to Bullet. The colliders moved along with the body,
        // so theirs are stored too.
        b->pose_version = o.pose_version();
        for (ColliderRec* c : b->children) c->pose_version = c->c->object().pose_version();
    }
}

// rebuild_body_shape() adds compound children in the order of b->children, so Bullet's child index
// is also the index there. With three children, 2 finds the last, while 3 or -1 gives null. A lone
// uncompounded shape ignores the index.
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
// Linear velocity of the centre of mass, without the share that spin adds at the contact point. A
// collider without a body counts as still.
Vec3 velocity_of(const ColliderRec* r) {
    if (r->body && r->body->body) return vec(r->body->body->getLinearVelocity());
    return {};
}
Rigidbody* body_of(const ColliderRec* r) { return r->body ? r->body->rb : nullptr; }
}  // namespace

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
    // send() delivers to the collider's object and to its body's object, so both are searched; the
    // comparison avoids scanning one object twice.
    return r->body && &r->body->rb->object() != &o && any(r->body->rb->object());
}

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
            if (!c0 || !c1 || c0 == c1 || c0->life->destroyed || c1->life->destroyed) continue;
            // Colliders of one body do not report each other, such as a trigger around the body's
            // own solid shape.
            if (c0->body && c0->body == c1->body) continue;
            float d = static_cast<float>(pt.getDistance());
            if (c0->trigger || c1->trigger) {
                // Two triggers do not notice each other, and a positive distance means the shapes
                // are still apart.
                if (c0->trigger == c1->trigger || d > 0) continue;
                ColliderRec* t = c0->trigger ? c0 : c1;
                ColliderRec* other = c0->trigger ? c1 : c0;
                uint64_t key = pair_key(t->id, other->id);
                // A pair can have several contact points; the key set lets the first one through
                // and drops the rest.
                if (overlap_keys_.insert(key).second) overlaps_.push_back({key, t, other});
                continue;
            }
            if (d > kContactSlop) continue;
            // Ordering by id gives a pair the same key and sides whichever way round Bullet lists
            // it. If c0 has id 7 and c1 id 3, then a is 3, b is 7 and the normal is flipped.
            bool swap = c0->id > c1->id;
            ColliderRec* a = swap ? c1 : c0;
            ColliderRec* b = swap ? c0 : c1;
            btVector3 normal = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;  // from b towards a
            btVector3 point = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
            uint64_t key = pair_key(a->id, b->id);
            // Several manifolds can belong to one pair, so an existing key leads back to its group
            // and the points gather there.
            auto [it, fresh] = group_at_.try_emplace(key, group_count_);
            if (fresh) {
                // groups_ is not shrunk between steps; only group_count_ restarts, so old entries
                // and the capacity of their point lists are reused.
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
    // Pairs that no longer overlap drop out here without a report, and count as new entries if
    // they overlap again.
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
        // Recorded even when nobody listens, so a component added during the contact can still get
        // its end. An existing entry is kept.
        touching_.try_emplace(g.key, ContactPair{{g.a->c, g.a->life}, {g.b->c, g.b->life}});
        bool to_a = listens(g.a), to_b = listens(g.b);
        if (!to_a && !to_b) continue;
        if (stay_count == stays_.size()) stays_.emplace_back();
        Stay& s = stays_[stay_count++];
        s.a = {g.a->c, g.a->life};
        s.b = {g.b->c, g.b->life};
        // A reused slot may still hold an old Collision on a side that does not listen now, so
        // delivery goes by these flags.
        s.to_a_on = to_a;
        s.to_b_on = to_b;
        Vec3 va = velocity_of(g.a), vb = velocity_of(g.b);
        if (to_a) {
            Collision& c = s.to_a;
            c.collider = g.b->c;
            c.object = &g.b->c->object();
            c.rigidbody = body_of(g.b);
            c.this_collider = g.a->c;
            // Seen from the receiver: other minus self. If a moves at (1, 0, 0) and b stands
            // still, a gets (-1, 0, 0) and b gets (1, 0, 0).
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
            for (const ContactPoint& p : g.points)
                c.contacts.push_back(ContactPoint{p.point, -p.normal, p.separation, p.other_collider, p.this_collider});
        }
    }

    Engine* e = Engine::maybe();
    if (!e) return;
    for (const TriggerPair& p : entries) {
        Collider* t = live(p.trigger);
        Collider* o = live(p.other);
        // An earlier callback may have destroyed either side, so liveness is tested right before
        // each delivery.
        if (t && o) e->deliver_trigger(*t, *o);
    }
    auto end_to = [&](const PairSide& self, const PairSide& other) {
        // The receiver must be live, but the other side need only be unfreed: an end may name a
        // collider that is already destroyed while its memory still stands.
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
        // A callback may free the object itself. The life record is held here so that the check
        // inside the loop does not touch freed memory.
        LifePtr ol = o->life();
        // Callbacks may add or remove components, so the list is indexed and its size read anew
        // each time instead of holding iterators.
        for (size_t i = 0; i < o->components().size(); ++i) {
            if (ol->freed) return;
            Component& comp = *o->components()[i];
            if (comp.destroyed() || !comp.active_and_enabled()) continue;
            if (stay) e->guarded(comp, "collision stay", [&] { comp.collision_stay(col); });
            else e->guarded(comp, "collision end", [&] { comp.collision_end(col); });
        }
    }
}

}  // namespace eng::detail
