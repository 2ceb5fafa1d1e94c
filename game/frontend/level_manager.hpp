#pragma once
// Level selection of the mode-based track. For now only the chosen level, which every
// per-level list of the gameplay scene is indexed by.
#include "engine/object.hpp"

namespace game {

class level_manager : public eng::Behaviour {
public:
    static inline int current_level = 0;
    // Published for other screens; nothing reads it yet.
    static inline eng::Instance<level_manager> instance;

    void when_created() override;
};

void register_level_manager();

}  // namespace game
