#pragma once
// Loads a scene by name for the crowd level's events and buttons.
#include <string>

#include "engine/engine.hpp"

namespace game {

class level_4_m : public eng::Behaviour {
public:
    void load_level(std::string level_name);
};

void register_level_4_m();

}  // namespace game
