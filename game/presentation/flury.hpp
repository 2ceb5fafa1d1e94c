#pragma once
// Kept on objects of the scenes; it does nothing at any moment.
#include "engine/engine.hpp"

namespace game {

class flury : public eng::Behaviour {};

void register_flury();

}  // namespace game
