#pragma once
// Single-track level selection: unlocks the buttons up to "for_level_unlock", records the chosen
// level, shows "total_coins" and goes back with Escape.
#include "engine/interface.hpp"

namespace game {

class level_selection : public eng::Behaviour {
public:
    eng::Ref<eng::Object> coins;
    eng::Ref<eng::Object> level_locks;
    eng::Ref<eng::Object> levels;
    eng::Ref<eng::Object> back_loading;

    static inline int level_number = 0;

    void when_enabled() override;
    void every_frame() override;

    void load_level(int index_);
};

void register_level_selection();

}  // namespace game
