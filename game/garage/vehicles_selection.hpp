#pragma once
// Vehicle carousel. For now only the chosen entry, which also picks the robot's body.
#include "engine/object.hpp"

namespace game {

class vehicles_selection : public eng::Behaviour {
public:
    static inline int counter = 0;
    // Published for other screens; nothing reads it yet.
    static inline eng::Instance<vehicles_selection> instance;

    void when_created() override;
};

void register_vehicles_selection();

}  // namespace game
