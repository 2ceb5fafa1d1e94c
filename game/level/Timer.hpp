#pragma once
// A plain countdown that shows its own fail panel; ignores the level's pause flag.
#include "engine/interface.hpp"

namespace game {

class Timer : public eng::Behaviour {
public:
    eng::List<float> timeRemaining;
    bool timerIsRunning = false;
    eng::Ref<eng::Text> timeText;
    eng::Ref<eng::Object> fail_panel;

    void first_frame() override;
    void every_frame() override;

private:
    void DisplayTime(float t);
};

void register_Timer();

}  // namespace game
