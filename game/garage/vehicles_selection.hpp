#pragma once
// Robot body carousel: its `counter` picks the robot's body in the level. Keys "vehicle" + i.
#include "game/garage/carousel.hpp"

namespace game {

class vehicles_selection : public carousel<vehicles_selection> {
public:
    static constexpr const char* key_prefix = "vehicle";
    static inline int counter = 0;
    // Published for other screens; nothing reads it yet.
    static inline eng::Instance<vehicles_selection> instance;

    void when_created() override;
};

void register_vehicles_selection();

}  // namespace game
