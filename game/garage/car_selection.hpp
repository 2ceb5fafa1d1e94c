#pragma once
// Robot car carousel. For now only the chosen entry and the turn-rate switch.
#include "engine/object.hpp"

namespace game {

class car_selection : public eng::Behaviour {
public:
    static inline int counter = 0;
    static inline bool pressed = false;
};

void register_car_selection();

}  // namespace game
