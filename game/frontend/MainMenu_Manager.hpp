#pragma once
// Main menu. For now only the chosen game mode, which picks the progress key.
#include "engine/object.hpp"

namespace game {

class MainMenu_Manager : public eng::Behaviour {
public:
    static inline int mode_number = 0;
};

void register_MainMenu_Manager();

}  // namespace game
