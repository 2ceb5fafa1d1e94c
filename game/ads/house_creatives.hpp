#pragma once
// What the house ads advertise: the garage's vehicles and the player's next level.
#include "packages/ads/ads.hpp"

namespace game {

pkg::ads::Creative house_creative(pkg::ads::Format format, int serial);

}  // namespace game
