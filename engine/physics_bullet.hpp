#pragma once
// The Bullet world behind the physics components, for packages that add their own Bullet
// machinery to it (the raycast vehicle). Game behaviours never include this.
// Bullet's own headers trip our warning set; they are not ours to fix.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>
#pragma GCC diagnostic pop

#include "engine/physics.hpp"

namespace eng::bullet {

// The running engine's dynamics world; null before any collider or body has joined it.
btDiscreteDynamicsWorld* dynamics_world();

// The Bullet body standing for `rb`, or null while `rb` is out of the world. With
// `bring_up_to_date`, pending component changes are applied first, so a body enabled since the
// last step is made now. The body is Bullet's centre-of-mass frame of the Rigidbody's object.
// The pointer lasts until `rb` is disabled, rebuilt (shape, kind) or destroyed: look it up
// again every step rather than keeping it.
btRigidBody* body_of(const Rigidbody& rb, bool bring_up_to_date = false);

// Trigger volumes, which solid things pass through.
bool is_trigger(const btCollisionObject* o);

}  // namespace eng::bullet
