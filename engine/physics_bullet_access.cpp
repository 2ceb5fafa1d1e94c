/*
 * Finds the live Bullet world and the bodies in it through detail::current_world(), giving null
 * when there is no engine; the body lookup can first flush pending component changes.
 */
#include "engine/physics_bullet.hpp"

#include "engine/physics_world.hpp"

namespace eng::bullet {

btDiscreteDynamicsWorld* dynamics_world() {
    detail::World* w = detail::current_world();
    return w ? w->bullet() : nullptr;
}

btRigidBody* body_of(const Rigidbody& rb, bool bring_up_to_date) {
    detail::World* w = detail::current_world();
    if (!w || rb.destroyed()) return nullptr;
    if (bring_up_to_date) w->flush();
    btDiscreteDynamicsWorld* bw = w->bullet();
    if (!bw) return nullptr;
    auto& bodies = bw->getNonStaticRigidBodies();
    for (int i = 0; i < bodies.size(); ++i) {
        btRigidBody* b = bodies[i];
        // Tested before the user pointer is read: it points at a BodyRec just when the index is
        // kBodyObject.
        if (b->getUserIndex() != detail::kBodyObject) continue;
        if (static_cast<const detail::BodyRec*>(b->getUserPointer())->rb == &rb) return b;
    }
    return nullptr;
}

bool is_trigger(const btCollisionObject* o) {
    return o && (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

}  // namespace eng::bullet
