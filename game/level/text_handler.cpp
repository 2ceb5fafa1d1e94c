/*
 * Pauses the game when its panel is enabled and, if `win` is set, credits 200 coins, then writes
 * the new balance, the reward and the time taken into the panel's texts.
 */
#include "game/level/text_handler.hpp"

#include <cmath>
#include <string>

#include "engine/registry.hpp"
#include "game/core/Data_Handler.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/level/TimeController.hpp"

namespace game {

namespace {

// Halves go to the even neighbour: 12.5 gives 12, 13.5 gives 14.
int round_half_even(double v) {
    double lower = std::floor(v);
    double diff = v - lower;
    if (diff > 0.5) return static_cast<int>(lower + 1);
    if (diff < 0.5) return static_cast<int>(lower);
    // Exactly half: an even `lower` stays, an odd one goes up. It holds below zero too, as -2.5
    // floors to -3, which is odd, and gives -2.
    return static_cast<int>(std::fmod(lower, 2.0) == 0 ? lower : lower + 1);
}

}  // namespace

void text_handler::when_enabled() {
    TimeController::isGamePaused = true;
    // Without a win the pause still applies, but the coins and the texts stay as they are.
    if (!win) return;

    int balance = saturating_add(Data_Handler::get_coins(), 200);
    Data_Handler::set_coins(balance);
    eng::log("coins" + std::to_string(balance));

    double limit = TimeController::instance->level_time[level_manager::current_level];
    // The controller's value counts as time left: a limit of 120 with 47.5 left is 72.5 taken,
    // shown as 72.
    int taken = round_half_even(limit - static_cast<double>(TimeController::instance->timeToCompleteLevel));

    total_coins->text = std::to_string(balance);
    total_earn->text = "200";
    total_time->text = std::to_string(taken) + " /sec";
    total_reward->text = "200";
}

void register_text_handler() {
    using T = text_handler;
    eng::register_class<T>("text_handler")
        .field("total_earn", &T::total_earn)
        .field("total_coins", &T::total_coins)
        .field("total_time", &T::total_time)
        .field("total_reward", &T::total_reward)
        .field("win", &T::win);
}

}  // namespace game
