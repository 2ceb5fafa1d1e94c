#pragma once
// Ambulance paint carousel: its `counter` picks the ambulance's paint in the level. Keys
// "ambulance" + i.
#include "game/garage/carousel.hpp"

namespace game {

class ambulance_selection : public carousel<ambulance_selection> {
public:
    static constexpr const char* key_prefix = "ambulance";
    static inline int counter = 0;
    // Published for other screens; nothing reads it yet.
    static inline eng::Instance<ambulance_selection> instance;

    void when_created() override;
};

void register_ambulance_selection();

}  // namespace game
