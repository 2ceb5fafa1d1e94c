/*
 * Registers the garage classes by calling each one's own registration function in turn.
 */
#include "game/garage/ambulance_selection.hpp"
#include "game/garage/car_selection.hpp"
#include "game/garage/vehicles_selection.hpp"
#include "game/register.hpp"

namespace game {

void register_garage() {
    register_vehicles_selection();
    register_ambulance_selection();
    register_car_selection();
}

}  // namespace game
