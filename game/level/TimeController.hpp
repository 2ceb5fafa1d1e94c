#pragma once
// The level clock: counts the level's time down while play runs and fails the level at 0.
#include "engine/interface.hpp"

namespace game {

class TimeController : public eng::Behaviour {
public:
    eng::Ref<eng::Text> timeTM;
    eng::List<int> level_time;
    float timeToCompleteLevel = 0;

    static inline eng::Instance<TimeController> instance;
    static inline bool isGamePaused = false;
    static inline bool isTimeOver = false;

    void when_enabled() override;
    void first_frame() override;
    void every_frame() override;
};

void register_TimeController();

}  // namespace game
