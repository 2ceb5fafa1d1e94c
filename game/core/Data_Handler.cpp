/*
 * Reads and writes the coin balance and level progress straight through the preferences store,
 * with no cached copy here. The static MainMenu_Manager::mode_number chooses the progress key, so
 * it must be set before set_level or get_level is called.
 */
#include "game/core/Data_Handler.hpp"

#include <limits>
#include <string>

#include "engine/engine.hpp"
#include "game/frontend/MainMenu_Manager.hpp"

namespace game {

int saturating_add(int a, std::int64_t b) {
    // The sum is made in 64 bits so that it can be compared with the int limits before narrowing.
    // For example, 2147483647 plus 1 stays 2147483647.
    std::int64_t s = static_cast<std::int64_t>(a) + b;
    if (s > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (s < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(s);
}

int Data_Handler::get_coins() { return eng::prefs().get("coins"); }

void Data_Handler::set_coins(int coins) { eng::prefs().set("coins", coins); }

void Data_Handler::set_level(int level) {
    // Modes count from 0 but keys from 1: mode 0 uses "levels_unlocked1", mode 2 uses
    // "levels_unlocked3".
    switch (MainMenu_Manager::mode_number) {
        case 0:
            eng::prefs().set("levels_unlocked1", level);
            break;
        case 1:
            eng::prefs().set("levels_unlocked2", level);
            break;
        case 2:
            eng::prefs().set("levels_unlocked3", level);
            break;
        default:
            break;
    }
}

int Data_Handler::get_level() {
    switch (MainMenu_Manager::mode_number) {
        case 2:
            eng::log("2");
            return eng::prefs().get("levels_unlocked3");
        case 1:
            eng::log("1");
            return eng::prefs().get("levels_unlocked2");
        case 0:
            eng::log("0");
            return eng::prefs().get("levels_unlocked1");
        default:
            return eng::prefs().get("levels_unlocked");
    }
}

void register_Data_Handler() { eng::register_class<Data_Handler>("Data_Handler"); }

}  // namespace game
