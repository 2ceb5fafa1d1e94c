#pragma once
// Keeps its object facing a target, world up as up.
#include "engine/engine.hpp"

namespace game {

class look_at_target : public eng::Behaviour {
public:
    eng::Ref<eng::Object> target;

    void every_frame() override;
};

void register_look_at_target();

}  // namespace game
