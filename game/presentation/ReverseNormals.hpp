#pragma once
// Turns its object's mesh inside out (a sphere seen from within), and its mesh collider with it.
#include "engine/engine.hpp"

namespace game {

class ReverseNormals : public eng::Behaviour {
public:
    void first_frame() override;
};

void register_ReverseNormals();

}  // namespace game
