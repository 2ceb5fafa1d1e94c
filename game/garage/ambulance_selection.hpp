#pragma once
// Ambulance carousel. For now only the chosen entry.
#include "engine/object.hpp"

namespace game {

class ambulance_selection : public eng::Behaviour {
public:
    static inline int counter = 0;
    // Published for other screens; nothing reads it yet.
    static inline eng::Instance<ambulance_selection> instance;

    void when_created() override;
};

void register_ambulance_selection();

}  // namespace game
