// Ray, sphere and overlap queries. Boxes, spheres and capsules are solved exactly by
// engine/physics_cast_geometry.cpp; meshes go to Bullet's own tests.
#include "engine/physics_world.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace eng::detail {

namespace {
// Stands in for an infinite max_distance, so that the cast's end point and every fraction of its
// length stay finite.
constexpr float kMaxCast = 1e5f;
}  // namespace

// Applies CastOptions at two levels: object() to a whole Bullet object, collider() to one
// collider. A body passes object() as soon as it has children, even if each of them would be
// refused, so callers must still ask collider() for every piece they report.
struct World::Accept {
    const CastOptions& o;
    bool object(const btCollisionObject* co) const {
        // The user index says what the user pointer points to, so it has to be read before the
        // cast. Objects with any other index are refused, which lets World::cast treat whatever
        // passes and is not a collider as a body.
        if (co->getUserIndex() == kOwnCollider) return collider(static_cast<const ColliderRec*>(co->getUserPointer()));
        if (co->getUserIndex() == kBodyObject) {
            auto* b = static_cast<const BodyRec*>(co->getUserPointer());
            if (o.ignore_body && b->rb == o.ignore_body) return false;
            if (o.ignore_object && &b->rb->object() == o.ignore_object) return false;
            return !b->children.empty();
        }
        return false;
    }
    bool collider(const ColliderRec* r) const {
        if (r->life->destroyed) return false;  // leaves the world at the next flush
        if (!o.hit_triggers && r->trigger) return false;
        if (o.ignore_collider && r->c == o.ignore_collider) return false;
        // object() sends a collider with its own Bullet object straight here, so the body options
        // are tested here as well.
        if (r->body) {
            if (o.ignore_body && r->body->rb == o.ignore_body) return false;
            if (o.ignore_object && &r->body->rb->object() == o.ignore_object) return false;
        }
        if (o.ignore_object && &r->c->object() == o.ignore_object) return false;
        return true;
    }
};

namespace {

// Index that tells apart the pieces of one Bullet object: compound child or mesh triangle.
int sub_index(const btCollisionObject* o, int index) {
    // These keys must agree with what MeshSweep looks up. An object of its own that is not a
    // triangle mesh is one piece and gets -1, the same value cast_one is given for it.
    if (o->getUserIndex() == kBodyObject) return index;
    if (o->getUserIndex() == kOwnCollider) {
        auto* r = static_cast<const ColliderRec*>(o->getUserPointer());
        if (r->kind == ShapeKind::Mesh && !r->hull) return index;
    }
    return -1;
}

using StartSet = std::set<std::pair<const btCollisionObject*, int>>;

RaycastHit make_hit(ColliderRec* rec, const Vec3& point, const Vec3& normal, float distance, int triangle) {
    RaycastHit h;
    h.point = point;
    // A zero normal has no direction to scale and is passed on as it is.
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
    // Equal distances are ordered by collider address, which keeps the comparison a strict order.
    // std::less is used because plain < on unrelated pointers has no guaranteed result.
    std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return std::less<const Collider*>()(a.collider, b.collider);
    });
    // Keeps the first, and so nearest, hit of each collider: A at 1, B at 2, A at 3 becomes A at
    // 1, B at 2. kept never passes i, so only entries already read are overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < hits.size(); ++i) {
        bool seen = false;
        for (size_t k = 0; k < kept && !seen; ++k) seen = hits[k].collider == hits[i].collider;
        if (!seen) hits[kept++] = hits[i];
    }
    hits.resize(kept);
}

// Serves two callers, told apart by the pointer they set: start gathers the pieces a sweep begins
// inside, found gathers colliders for an overlap query. accept must be set before use, as calling
// an empty std::function throws.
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
        // The probe can be reported as either side of the contact, so the other object and its
        // index are chosen by comparison.
        bool first = w0->getCollisionObject() == probe;
        const btCollisionObject* other = first ? w1->getCollisionObject() : w0->getCollisionObject();
        int idx = first ? i1 : i0;
        if (start) {
            // Distance is negative when overlapping. A sphere resting on a mesh at -0.00005 can
            // still hit it, while one sunk in at -0.01 starts inside.
            if (cp.getDistance() < -1e-4f) start->insert({other, sub_index(other, idx)});
        } else if (found && cp.getDistance() <= 0) {
            if (ColliderRec* r = World::collider_at(other, idx)) found->push_back(r);
        }
        return 0;
    }
};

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
    D3 local_dir(const Vec3& v) const {
        D3 w{{v.x, v.y, v.z}}, l;
        // Multiplies by the transpose, which undoes the pose because its basis is a pure rotation;
        // a scale in the basis would make this wrong.
        for (int j = 0; j < 3; ++j) l[j] = m[0][j] * w[0] + m[1][j] * w[1] + m[2][j] * w[2];
        return l;
    }
    D3 local_point(const Vec3& p) const {
        // Both values are widened before subtracting, so the difference is not rounded to float
        // when the shape is far from the world's origin.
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

// Reads sizes from the Bullet shape rather than the component's fields, so a cast meets exactly
// what the world holds. False sends the collider to the mesh path.
bool prim_of(const ColliderRec& r, Prim& p) {
    p.kind = r.kind;
    switch (r.kind) {
        case ShapeKind::Box: {
            // Bullet keeps a box's half sizes reduced by its collision margin; without adding it
            // back the box would be too small.
            btVector3 h = static_cast<const btBoxShape*>(r.shape.get())->getHalfExtentsWithMargin();
            p.half = D3{{h.x(), h.y(), h.z()}};
            return true;
        }
        case ShapeKind::Sphere: p.radius = static_cast<const btSphereShape*>(r.shape.get())->getRadius(); return true;
        case ShapeKind::Capsule: {
            auto* s = static_cast<const btCapsuleShape*>(r.shape.get());
            p.radius = s->getRadius();
            // Bullet's half height runs from the middle to a cap's centre, without the radius,
            // which is what reach means.
            p.reach = s->getHalfHeight();
            p.axis = s->getUpAxis();
            return true;
        }
        case ShapeKind::Mesh: return false;
    }
    return false;
}

// Bullet's tests against one mesh collider (triangles, or a hull on a body), nearest hit only.
struct MeshRay : btCollisionWorld::RayResultCallback {
    const btTransform* pose = nullptr;
    btVector3 normal{0, 0, 0};
    int triangle = -1;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_world) override {
        // A fraction of 0 is a start on the surface and does not count. Returning the unchanged
        // fraction lets the search go on for later triangles.
        if (r.m_hitFraction <= 0 || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        // Bullet says through normal_world whether the normal is already in world space; if not,
        // the pose turns it, so pose must be set before the test.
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
        // Pieces the sphere starts inside are passed over without shortening the sweep, so what
        // lies behind them can still be hit.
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
    // A negative, infinite or not-a-number radius becomes 0, which makes the sweep a plain ray.
    return cast(origin, std::isfinite(radius) && radius > 0 ? radius : 0, dir, dist, o, out, all);
}

// Lists candidates with the broad phase, tests each accepted collider on its own, then sorts the
// hits. out is cleared first, so every early return leaves it empty.
bool World::cast(const Vec3& origin, float radius, const Vec3& dir, float dist, const CastOptions& o,
                 std::vector<RaycastHit>& out, bool all) {
    out.clear();
    Vec3 d = dir.normalized();
    // Written as negated comparisons because any comparison with a NaN is false, so a NaN
    // direction or distance is turned away too.
    if (!(d.sqr_length() > 0.5f) || !(dist > 0)) return false;  // no direction (or not a number)
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return false;
    dist = std::min(dist, kMaxCast);
    // Pending component changes must be applied before any record or Bullet object is looked up,
    // so the pointers gathered below match the current world.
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
    // Bullet's tree walk reads these fields. For d = (0, -1, 0) the inverses are large, -1, large
    // and the signs 0, 1, 0; the large value avoids dividing by zero.
    for (int i = 0; i < 3; ++i) {
        passing.m_rayDirectionInverse[i] = dd[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dd[i];
        passing.m_signs[i] = passing.m_rayDirectionInverse[i] < 0;
    }
    passing.m_lambda_max = dist;
    // Every box is grown by the radius for the test. A sphere of radius 0.5 moving level 0.4 above
    // a box touches it, though the ray of its centre passes clear.
    btVector3 grow(radius, radius, radius);
    broadphase_->rayTest(from, to, passing, -grow, grow);

    // Meshes go to Bullet: triangles are exact there, and a sphere against them is left to its sweep.
    std::unique_ptr<btSphereShape> ball;
    // Made at the first mesh a sphere is cast against and shared by later ones. It holds a plain
    // pointer to ball, so ball is declared first and destroyed last.
    std::unique_ptr<btCollisionObject> probe;
    StartSet start;
    std::vector<const btCollisionObject*> probed;
    auto mesh_cast = [&](ColliderRec& rec, btCollisionObject* co, const btTransform& pose, int piece) {
        bool triangles = !rec.hull;
        if (radius <= 0) {
            MeshRay cb;
            cb.pose = &pose;
            // Tests this one shape at this pose, so a child of a compound is met by itself and the
            // hit belongs to rec.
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
        // The contact test covers the whole object, so a body with several mesh children needs it
        // once, not once per child.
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

    // Solves a primitive exactly and passes a mesh on to mesh_cast. The collider is checked again
    // here because object() accepts a body without looking at each child.
    auto cast_one = [&](ColliderRec& rec, btCollisionObject* co, const btTransform& pose, int piece) {
        if (!rec.shape || !acc.collider(&rec)) return;
        Prim p;
        if (!prim_of(rec, p)) return mesh_cast(rec, co, pose, piece);
        Frame f(pose);
        Entry e{dist};
        if (cast_prim(p, f.local_point(origin), f.local_dir(d), radius, e) != Met::Hit) return;
        Vec3 n = f.world_dir(e.n);
        float t = static_cast<float>(e.t);
        // origin + d * t is the sphere's centre at the touch, and the surface is one radius back
        // along the normal. Radius 0.5 falling from y = 2 onto a floor at y = 0 gives t = 1.5,
        // centre at 0.5 and point at 0.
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
            // Without a compound the shape sits at the body's own pose, so there is no child
            // transform to apply.
            if (!b->compound) {
                cast_one(*b->children[i], co, co->getWorldTransform(), -1);
                continue;
            }
            int ci = static_cast<int>(i);
            // The child's pose is relative to the body. children[i] and the compound's child i
            // must be the same collider, or shapes would be tested at another's place.
            cast_one(*b->children[i], co,
                     co->getWorldTransform() * static_cast<btCompoundShape*>(b->shape)->getChildTransform(ci), ci);
        }
    }
    settle(out);
    // Broad phase candidates come in no order of distance, so even a nearest-only cast tests all
    // of them before cutting the list.
    if (!all && out.size() > 1) out.resize(1);
    return !out.empty();
}

// Uses Bullet's contact test for every kind of shape, primitives included, unlike the casts.
std::vector<Collider*> World::overlap(const Vec3& center, float radius, const CastOptions& o) {
    std::vector<Collider*> out;
    flush();
    if (!world_) return out;
    Accept acc{o};
    // A zero or negative radius becomes a tiny ball, so the query acts as a point test.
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
    // One collider can be found through several contacts. Sorting by id puts its entries side by
    // side for unique to drop, and gives an order that does not depend on addresses.
    std::sort(found.begin(), found.end(), [](const ColliderRec* a, const ColliderRec* b) { return a->id < b->id; });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // The contact test filtered whole objects only, so a body's children are checked one by one
    // here.
    for (ColliderRec* r : found)
        if (acc.collider(r)) out.push_back(r->c);
    return out;
}

}  // namespace eng::detail
