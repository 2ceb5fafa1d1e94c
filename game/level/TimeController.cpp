#include "game/level/TimeController.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/registry.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/level/Game_Manager_.hpp"

namespace game {

void TimeController::when_enabled() { instance = this; }

void TimeController::first_frame() {
    timeToCompleteLevel = static_cast<float>(level_time[level_manager::current_level]);
    isTimeOver = false;
    isGamePaused = true;
}

void TimeController::every_frame() {
    float t = timeToCompleteLevel;
    if (t >= 0 && !isGamePaused) {
        t -= eng::time().delta;
        timeToCompleteLevel = t;
    }
    // The run-out state shows 00:00 even when the last frame overshot by more than a second.
    // Kept in floating point: a limit near the integer range (a level meant to be untimed)
    // must not overflow on its way to the display.
    double shown = std::max(static_cast<double>(t), 0.0);
    double s = std::fmod(std::trunc(shown), 60.0);
    double m = std::trunc(std::fabs(shown) / 60.0);

    if (t < 0 && !isTimeOver) {
        Game_Manager_::instance->level_fail();
        isTimeOver = true;
    }

    std::string text = fmt::format("0{:.0f}:", m);
    text += s <= 9 ? fmt::format("0{:.0f}", s) : fmt::format("{:.0f}", s);
    timeTM->text = text;
}

void register_TimeController() {
    using T = TimeController;
    eng::register_class<T>("TimeController")
        .field("timeTM", &T::timeTM)
        .field("level_time", &T::level_time)
        .field("timeToCompleteLevel", &T::timeToCompleteLevel)
        .static_field("instance", &T::instance)
        .static_field("isGamePaused", &T::isGamePaused)
        .static_field("isTimeOver", &T::isTimeOver);
}

}  // namespace game
