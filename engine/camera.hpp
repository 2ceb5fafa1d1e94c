#pragma once
// The camera component. Headless it is data; the renderer draws through it.
//
// Scene-file names (class: field names; operations in brackets); every component also has
// the engine's own `enabled` flag. Enumerations load by their lower-case names.
//
//   Camera        field_of_view (60), near_clip (0.3), far_clip (1000), depth (0)
#include "engine/engine.hpp"

namespace eng {

// ---- Camera ----
class Camera : public Component {
public:
    float field_of_view = 60;  // vertical, degrees
    float near_clip = 0.3f;
    float far_clip = 1000;
    float depth = 0;  // higher draws later

    // First enabled camera on an active object tagged "MainCamera".
    static Camera* main();
};

}  // namespace eng
