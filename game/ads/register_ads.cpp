/*
 * Registers the four ad and consent components in one call, each through its own register
 * function.
 */
#include "game/ads/AdsControl.hpp"
#include "game/ads/AppOpenAdController.hpp"
#include "game/ads/ConsentEnabler.hpp"
#include "game/ads/ShowAds.hpp"
#include "game/register.hpp"

namespace game {

void register_ads() {
    register_ConsentEnabler();
    register_AdsControl();
    register_ShowAds();
    register_AppOpenAdController();
}

}  // namespace game
