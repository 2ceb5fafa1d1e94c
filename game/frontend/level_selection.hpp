#pragma once
// Single-track level selection. For now only the chosen level.
#include "engine/object.hpp"

namespace game {

class level_selection : public eng::Behaviour {
public:
    static inline int level_number = 0;
};

void register_level_selection();

}  // namespace game
