#pragma once
// The component a piece of scene wiring must carry; its absence is a setup error of the scene.
#include "engine/registry.hpp"

namespace game {

using eng::need;

}  // namespace game
