/*
 * Registers flury by name alone, as it has no fields.
 */
#include "game/presentation/flury.hpp"

namespace game {

void register_flury() { eng::register_class<flury>("flury"); }

}  // namespace game
