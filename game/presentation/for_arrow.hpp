#pragma once
// Marker arrow that starts at a pose and travels toward a point.
#include "engine/engine.hpp"

namespace game {

class for_arrow : public eng::Behaviour {
public:
    eng::Ref<eng::Object> a_pos;
    eng::Ref<eng::Object> b_pos;
    eng::Ref<eng::Object> arrow;

    void first_frame() override;
    void every_frame() override;
};

void register_for_arrow();

}  // namespace game
