/*
 * Turns the flags of a placement into calls on the shared ad service. Enabling it asks for
 * interstitials at once and for a banner through a delayed sequence; disabling or destroying it
 * hides both banners. It keeps no record of what it showed, and without a service the requests are
 * dropped.
 */
#include "game/ads/ShowAds.hpp"

#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "game/ads/AdsControl.hpp"

namespace game {

namespace {
// Every call goes to the registered service; without one it is skipped.
template <class F>
void with_service(F f) {
    if (AdsControl* s = AdsControl::Instance()) f(*s);
}
}  // namespace

// The placement created last takes over the static pointer.
void ShowAds::when_created() { instance = this; }

void ShowAds::when_enabled() {
    if (banner) {
        eng::log("show banner");
        start_sequence(ads_after_delay(), "ads_after_delay");
    }
    // panel and main are independent; with both set, both interstitials are asked for.
    if (panel) with_service([](AdsControl& s) { s.panel(); });
    if (main) with_service([](AdsControl& s) { s.mainmenu(); });
    if (banner_off && banner_ads) banner_ads->set_active(false);
}

eng::Seq ShowAds::ads_after_delay() {
    // Real time is used, so a paused game clock does not hold the banner back. big_banner is read
    // after the wait, so a change made during it still counts.
    co_await eng::wait_real(0.12f);
    if (big_banner) with_service([](AdsControl& s) { s.ShowBigBanner(); });
    else with_service([](AdsControl& s) { s.ShowBanner(); });
}

void ShowAds::when_disabled() { hide_banner(); }
void ShowAds::when_destroyed() { hide_banner(); }

// Both are hidden because the views belong to the service and either may be up, including one that
// another placement asked for.
void ShowAds::hide_banner() {
    with_service([](AdsControl& s) {
        s.closeBanner();
        s.closeBannerBig();
    });
}
void ShowAds::hide_small_banner() { with_service([](AdsControl& s) { s.closeBanner(); }); }
void ShowAds::hide_big_banner() { with_service([](AdsControl& s) { s.closeBannerBig(); }); }
// Shows the small banner, which also hides the big one.
void ShowAds::show_Shota() { with_service([](AdsControl& s) { s.ShowBanner(); }); }
// Hides the big banner only, just like hide_big_banner.
void ShowAds::hide_Bra() { with_service([](AdsControl& s) { s.closeBannerBig(); }); }

void register_ShowAds() {
    using S = ShowAds;
    eng::register_class<S>("ShowAds")
        .field("banner", &S::banner)
        .field("interstitial", &S::interstitial)
        .field("main", &S::main)
        .field("panel", &S::panel)
        .field("big_banner", &S::big_banner)
        .field("banner_off", &S::banner_off)
        .field("banner_ads", &S::banner_ads)
        .static_field("instance", &S::instance)
        .op("hide_banner", &S::hide_banner)
        .op("hide_small_banner", &S::hide_small_banner)
        .op("hide_big_banner", &S::hide_big_banner)
        .op("show_Shota", &S::show_Shota)
        .op("hide_Bra", &S::hide_Bra)
        .op("show_rewarded_video", &S::show_rewarded_video)
        .op("give_reward", &S::give_reward);
}

}  // namespace game
