#pragma once
// Level selection of the mode-based track: unlocks the buttons reached in the current mode and
// records the chosen level, which every per-level list of the gameplay scene is indexed by.
#include "engine/interface.hpp"

namespace game {

class level_manager : public eng::Behaviour {
public:
    eng::Ref<eng::Object> loading;
    eng::List<eng::Ref<eng::Object>> levels;
    int level_number = 0;

    static inline int current_level = 0;
    // Published for other screens; nothing reads it yet.
    static inline eng::Instance<level_manager> instance;

    void when_created() override;
    void when_enabled() override;

    void level_load(int level);
};

void register_level_manager();

}  // namespace game
