#include "game/level/Timer.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/registry.hpp"

namespace game {

void Timer::first_frame() { timerIsRunning = true; }

void Timer::every_frame() {
    if (!timerIsRunning) return;
    float& left = timeRemaining[0];
    if (left > 0) {
        left -= eng::time().delta;
        DisplayTime(left);
    } else {
        eng::log("Time has run out!");
        left = 0;
        timerIsRunning = false;
        eng::time().scale = 1;
        fail_panel->set_active(true);
    }
}

void Timer::DisplayTime(float t) {
    // A long last frame may overshoot by more than a second; it still reads 00:00.
    t = std::max(t + 1, 0.0f);
    float minutes = std::floor(t / 60);
    float seconds = std::floor(std::fmod(t, 60.0f));
    // Formatted as whole floating-point numbers: a very long countdown has more minutes than an int holds.
    timeText->text = fmt::format("{:02.0f}:{:02.0f}", minutes, seconds);
}

void register_Timer() {
    eng::register_class<Timer>("Timer")
        .field("timeRemaining", &Timer::timeRemaining)
        .field("timerIsRunning", &Timer::timerIsRunning)
        .field("timeText", &Timer::timeText)
        .field("fail_panel", &Timer::fail_panel);
}

}  // namespace game
