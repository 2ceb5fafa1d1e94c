/*
 * Ends the fast run through the input component on disabling; enabling only writes a log line.
 */
#include "game/presentation/for_sprinting.hpp"

namespace game {

void for_sprinting::when_enabled() { eng::log("enable"); }

void for_sprinting::when_disabled() {
    // The reference must be set, as it is used without a check.
    vThirdPersonInput->fast_run_off();
    eng::log("disbale");
}

void register_for_sprinting() {
    eng::register_class<for_sprinting>("for_sprinting")
        .field("player", &for_sprinting::player)
        .field("moto", &for_sprinting::moto)
        .field("vThirdPersonInput", &for_sprinting::vThirdPersonInput);
}

}  // namespace game
