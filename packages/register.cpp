/*
 * Registers the packages' component classes once per process; the flag set before the calls makes
 * later calls return at once.
 */
#include "packages/register.hpp"

#include "packages/ads/ads.hpp"
#include "packages/character.hpp"
#include "packages/vehicle.hpp"

namespace pkg {

void register_packages() {
    static bool done = false;
    if (done) return;
    done = true;
    register_character_tween_touch();
    register_vehicle_and_drone();
    ads::register_ads();
}

}  // namespace pkg
