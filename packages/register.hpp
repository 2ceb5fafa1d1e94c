#pragma once
namespace pkg {
// Registers the vehicle, character, drone, tweening and touch-control components. Idempotent.
void register_packages();
}  // namespace pkg
