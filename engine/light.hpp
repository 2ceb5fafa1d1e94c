#pragma once
// The light component.
//
// Scene-file names (class: field names; operations in brackets); every component also has
// the engine's own `enabled` flag. Enumerations load by their lower-case names.
//
//   Light         type (directional | point | spot), color, intensity (1), range (10), spot_angle (30)
#include <array>

#include "engine/engine.hpp"

namespace eng {

// ---- light ----
enum class LightType { Directional, Point, Spot };
template <>
struct EnumNames<LightType> {
    static constexpr std::array names{"directional", "point", "spot"};
};

class Light : public Component {
public:
    LightType type = LightType::Directional;
    Color color;
    float intensity = 1;
    float range = 10;
    float spot_angle = 30;
};

}  // namespace eng
