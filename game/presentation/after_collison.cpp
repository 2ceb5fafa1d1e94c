/*
 * Registers the empty behaviour under its name, without fields or operations.
 */
#include "game/presentation/after_collison.hpp"

namespace game {

void register_after_collison() { eng::register_class<after_collison>("after_collison"); }

}  // namespace game
