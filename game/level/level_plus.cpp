/*
 * Each enabling of the panel first moves the stored level progress on if it is due, then pays 200
 * coins per unlocked level and shows the amounts.
 */
#include "game/level/level_plus.hpp"

#include <string>

#include "engine/interface.hpp"
#include "engine/registry.hpp"
#include "game/core/Data_Handler.hpp"
#include "game/core/need.hpp"

namespace game {

void level_plus::when_enabled() {
    eng::Prefs& prefs = eng::prefs();
    // Keeps the level count from before the step below may raise it.
    prefs.set("for_level_checking", prefs.get("level_unlocked"));
    // With both keys at 3, both become 4 and the reward is 800; with 3 against 5 neither changes
    // and it is 600.
    if (prefs.get("level_unlocked") >= prefs.get("for_level_unlock")) {
        prefs.set("level_unlocked", saturating_add(prefs.get("level_unlocked"), 1));
        prefs.set("for_level_unlock", prefs.get("level_unlocked"));
    }
    // Multiplied in 64 bits, so a large level count cannot overflow int before the sum is limited.
    int reward = saturating_add(0, static_cast<std::int64_t>(prefs.get("level_unlocked")) * 200);

    need<eng::Text>(*get_coins).text = std::to_string(reward);
    need<eng::Text>(*reward_total).text = std::to_string(reward);

    int balance = saturating_add(prefs.get("total_coins"), reward);
    prefs.set("total_coins", balance);
    need<eng::Text>(*total_coins).text = std::to_string(balance);
}

void register_level_plus() {
    using L = level_plus;
    eng::register_class<L>("level_plus")
        .field("total_coins", &L::total_coins)
        .field("get_coins", &L::get_coins)
        .field("reward_total", &L::reward_total);
}

}  // namespace game
