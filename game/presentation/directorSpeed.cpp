/*
 * Takes the director from its own object on the first frame and sets its speed once; a later
 * change to `newSpeed` is not picked up.
 */
#include "game/presentation/directorSpeed.hpp"

namespace game {

void directorSpeed::first_frame() {
    pd = get_component<eng::Director>();
    pd->set_speed(newSpeed);
}

void register_directorSpeed() {
    eng::register_class<directorSpeed>("directorSpeed")
        .field("newSpeed", &directorSpeed::newSpeed)
        .field("pd", &directorSpeed::pd);
}

}  // namespace game
