/*
 * Gives the object a random turn about each chosen axis at every enabling. The turns are added to
 * the present local angles, so repeated enablings build on one another instead of starting from
 * the original pose.
 */
#include "game/presentation/randomParticleRotation.hpp"

namespace game {

void randomParticleRotation::when_enabled() {
    eng::Object& o = object();
    // Each axis reads the angles afresh, after the turn before it.
    if (x) {
        eng::Vec3 e = o.local_euler_angles();
        // A random value of 0.25 adds 90 degrees; each axis draws its own value.
        o.set_local_euler_angles({e.x + eng::random_value() * 360, e.y, e.z});
    }
    if (y) {
        eng::Vec3 e = o.local_euler_angles();
        o.set_local_euler_angles({e.x, e.y + eng::random_value() * 360, e.z});
    }
    if (z) {
        eng::Vec3 e = o.local_euler_angles();
        o.set_local_euler_angles({e.x, e.y, e.z + eng::random_value() * 360});
    }
}

void register_randomParticleRotation() {
    eng::register_class<randomParticleRotation>("randomParticleRotation")
        .field("x", &randomParticleRotation::x)
        .field("y", &randomParticleRotation::y)
        .field("z", &randomParticleRotation::z);
}

}  // namespace game
