#pragma once
// Placeholder the scenes still carry; it does nothing.
#include "engine/engine.hpp"

namespace game {

class after_collison : public eng::Behaviour {};

void register_after_collison();

}  // namespace game
