/*
 * Runs the ad service: it starts the ads package, loads two interstitials and two banner views,
 * and shows or hides them on request. Creation claims the single instance and initializes; the
 * first frame then sends the load requests. An interstitial reaches its slot only through a load
 * callback, and closing it starts the next load, so a show request that finds an empty slot is
 * simply ignored. Banner views are stored as soon as they are requested, and showing one hides the
 * other.
 */
#include "game/ads/AdsControl.hpp"

#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "game/ads/AppOpenAdController.hpp"
#include "game/ads/ad_events.hpp"
#include "game/ads/house_creatives.hpp"

namespace game {

using namespace pkg::ads;

void AdsControl::when_created() {
    if (_instance) {
        // One live service across scene loads: this copy (a scene holding it loaded again)
        // steps aside before anything else on its object starts.
        object().set_active(false);
        // Returning here leaves _instance on the first copy and skips a second initialization.
        eng::engine().destroy(object());
        return;
    }
    // The claim is what makes a later copy take the branch above.
    _instance = this;
    // The root is handed over rather than this object, so a service nested under a parent is kept
    // together with that parent.
    eng::engine().keep_across_loads(object().root());
    // The creative source is installed before initialization and before the loads that first_frame
    // sends, so it is in place for the first ad.
    set_creatives(&house_creative);
    InitTavriApp();
}

// The big banner has to be requested before the small one. RequestAdsBanner ends in ShowBanner,
// which hides the big view; in the other order that view would not exist yet and nothing here
// would hide it.
void AdsControl::first_frame() {
    RequestTavriRewardBasedVideoAd();
    RequestTavriInterstitial();
    RequestTavriInterstitial_MECPM();
    RequestAdsBigBanner();
    RequestAdsBanner();
    // The app-open controller is optional in a scene. ShowAd does its own check that an ad is
    // loaded and unexpired.
    if (AppOpenAdController::_ins) AppOpenAdController::_ins->ShowAd();
}

// The completion callback only logs. The loads in first_frame are sent whether or not it has run.
void AdsControl::InitTavriApp() {
    tavriAppid = Tavri_AppID_Android;
    initialize(ad_event(*this, [](AdsControl& a, const InitStatus&) { a.HandleInitCompleteAction(); }));
}

void AdsControl::HandleInitCompleteAction() { eng::log("Initialization complete."); }

// One body serves both interstitials: slot names the member to fill and closed the handler that
// refills it. The slot is emptied first, so a show request during the load finds null instead of
// the old ad. It is filled again only on success; after a failure it stays empty until another
// request is made.
void AdsControl::request_interstitial(Slot slot, const std::string& unit, void (AdsControl::*closed)()) {
    if (this->*slot) {
        (this->*slot)->destroy();
        (this->*slot).reset();
    }
    eng::log("Loading the interstitial ad.");
    AdRequest request;
    // The callback keeps the two member pointers and reaches the service through ad_event, so a
    // result that arrives after the service is gone is dropped.
    load_interstitial(unit, request,
                      ad_event(*this, [slot, closed](AdsControl& a, std::shared_ptr<InterstitialAd> ad,
                                                     const AdError* error) {
                          // A missing ad counts as a failure even without an error, and the logged
                          // reason is then empty.
                          if (!ad || error) {
                              eng::log_error("interstitial ad failed to load an ad with error : " +
                                             (error ? error->text() : std::string()));
                              return;
                          }
                          eng::log("Interstitial ad loaded with response : " + ad->response_info());
                          // The handler must be attached before the move below, which leaves ad
                          // null. It also means that an ad found in a slot already knows how to
                          // refill it.
                          ad->on_closed = ad_event(a, [closed](AdsControl& self) { (self.*closed)(); });
                          a.*slot = std::move(ad);
                      }));
}

void AdsControl::RequestTavriInterstitial() {
    request_interstitial(&AdsControl::interstitial, TavriID_Interstital_Android, &AdsControl::HandleInterstialAdClosed);
}

void AdsControl::RequestTavriInterstitial_MECPM() {
    request_interstitial(&AdsControl::interstitial_MECPM, TavriID_Interstital_Android_MECPM,
                         &AdsControl::HandleInterstialAdClosed_MECPM);
}

// The returned view exists at once, while its load may still be running or may fail later. With
// isTestAds set, the unit passed in is replaced by the test unit; the interstitial requests do not
// look at that flag.
std::shared_ptr<BannerView> AdsControl::make_banner(const std::string& unit, AdSize size, AdPosition position) {
    auto view = std::make_shared<BannerView>(isTestAds ? std::string(kTestBannerUnit) : unit, size, position);
    // Both handlers are attached before load() so that an early result is not missed.
    view->on_loaded = ad_event(*this, [](AdsControl& a) { a.HandleAdLoaded(); });
    view->on_failed = ad_event(*this, [](AdsControl& a, const AdError&) { a.HandleAdFailedToLoad(); });
    view->load(AdRequest{});
    return view;
}

void AdsControl::RequestAdsBigBanner() {
    tavriBannerId = TavriID_Banner_Android;
    adsBigBanner = make_banner(TavriID_Banner_Android_Big, kMediumRectangle, AdPosition::TopLeft);
}

// Requesting the small banner also puts it on screen and hides the big one, because of the
// ShowBanner call at the end.
void AdsControl::RequestAdsBanner() {
    tavriBannerId = TavriID_Banner_Android;
    adsBanner = make_banner(TavriID_Banner_Android, kBanner, AdPosition::Top);
    ShowBanner();
}

void AdsControl::RequestTavriRewardBasedVideoAd() {
    tavriRewardVideoId = TavriID_RewardVideo_Android;
    AdRequest dropped;
    (void)dropped;
}

void AdsControl::ShowTavriRewardVideo() { RequestTavriRewardBasedVideoAd(); }

// Looks at the default interstitial only. One that can still be shown is kept, since a new request
// would destroy it before loading its replacement.
void AdsControl::requestAllInter() {
    if (!interstitial || !interstitial->can_show()) RequestTavriInterstitial();
}

// An empty slot or an ad that cannot be shown is passed over silently. The refill comes from the
// ad's on_closed handler, not from here.
void AdsControl::show_if_showable(const std::shared_ptr<InterstitialAd>& ad) {
    if (ad && ad->can_show()) ad->show();
}

// panel and ShowTavriInterstial draw on the same slot, while mainmenu has its own, so showing an
// ad for one leaves the other's ad ready.
void AdsControl::panel() { show_if_showable(interstitial); }
void AdsControl::ShowTavriInterstial() { show_if_showable(interstitial); }
void AdsControl::mainmenu() { show_if_showable(interstitial_MECPM); }

// The big view is hidden first so that the two never overlap through this call. That happens even
// when there is no small view to show.
void AdsControl::ShowBanner() {
    if (adsBigBanner) adsBigBanner->hide();
    if (adsBanner) adsBanner->show();
    else eng::log_error("Interstitial is not ready yet.");
}

// Mirror of ShowBanner: the small view is hidden even if the big one is missing.
void AdsControl::ShowBigBanner() {
    if (adsBanner) adsBanner->hide();
    if (adsBigBanner) adsBigBanner->show();
    else eng::log_error("Interstitial is not ready yet.");
}

// Hiding keeps the view, so ShowBanner can bring it back without a new load.
void AdsControl::closeBanner() {
    if (adsBanner) adsBanner->hide();
}

void AdsControl::closeBannerBig() {
    if (adsBigBanner) adsBigBanner->hide();
}

// Unlike the close methods this gives the views up: both pointers end up null, and showing a
// banner again needs a new request first.
void AdsControl::destroyBanner() {
    // destroy() comes before reset(), which only lets go of this reference.
    if (adsBanner) adsBanner->destroy();
    adsBanner.reset();
    if (adsBigBanner) adsBigBanner->destroy();
    adsBigBanner.reset();
}

// Attached as on_closed for the default slot. The ad just shown is spent, so the next one is
// loaded right away for a later show request.
void AdsControl::HandleInterstialAdClosed() {
    if (interstitial) interstitial->destroy();
    RequestTavriInterstitial();
}

// The same refill for the slot that mainmenu uses.
void AdsControl::HandleInterstialAdClosed_MECPM() {
    if (interstitial_MECPM) interstitial_MECPM->destroy();
    RequestTavriInterstitial_MECPM();
}

void AdsControl::HandleAdLoaded() { eng::log("Ads HandleAdLoaded Banner event received."); }
void AdsControl::HandleAdOpened() { eng::log("Ads HandleAdOpened  Banner event received"); }
void AdsControl::HandleAdClosing() { eng::log("Ads HandleAdClosing  Banner event received"); }
// Builds a fresh small banner and shows it, which also hides the big one.
void AdsControl::HandleAdClosed() {
    eng::log("Ads HandleAdClosed  Banner event received");
    RequestAdsBanner();
}
void AdsControl::HandleAdLeftApplication() { eng::log("Ads HandleAdLeftApplication  Banner event received"); }
// The reward video messages are in Vietnamese: finished loading, load error, opened, started
// playing, closed, and left the application.
void AdsControl::HandleRewardBasedVideoLoaded() { eng::log("Reward Based Video: Đã load xong"); }
void AdsControl::HandleRewardBasedVideoFailedToLoad() { eng::log("Reward Based Video: Load lỗi"); }
void AdsControl::HandleRewardBasedVideoOpened() { eng::log("Reward Based Video: Đã mở"); }
void AdsControl::HandleRewardBasedVideoStarted() { eng::log("Reward Based Video: Đã bắt đầu chạy"); }
void AdsControl::HandleRewardBasedVideoClosed() { eng::log("Reward Based Video: Đã đóng"); }
void AdsControl::HandleRewardBasedVideoLeftApplication() {
    eng::log("Reward Based Video: Rời khỏi ứng dụng");
}

void register_AdsControl() {
    using A = AdsControl;
    // Members are registered under string names, so renaming one in C++ does not rename it for
    // whatever looks it up by its string.
    eng::register_class<A>("AdsControl")
        .field("isTestAds", &A::isTestAds)
        .field("Tavri_AppID_Android", &A::Tavri_AppID_Android)
        .field("TavriID_Interstital_Android", &A::TavriID_Interstital_Android)
        .field("TavriID_Interstital_Android_MECPM", &A::TavriID_Interstital_Android_MECPM)
        .field("TavriID_Banner_Android", &A::TavriID_Banner_Android)
        .field("TavriID_Banner_Android_Big", &A::TavriID_Banner_Android_Big)
        .field("TavriID_RewardVideo_Android", &A::TavriID_RewardVideo_Android)
        .field("period", &A::period)
        .field("Tavri_AppID_IOS", &A::Tavri_AppID_IOS)
        .field("TavriID_Interstital_IOS", &A::TavriID_Interstital_IOS)
        .field("TavriID_Banner_IOS", &A::TavriID_Banner_IOS)
        .field("TavriID_RewardVideo_IOS", &A::TavriID_RewardVideo_IOS)
        .field("ZephID_Android", &A::ZephID_Android)
        .field("ZephID_IOS", &A::ZephID_IOS)
        .static_field("_instance", &A::_instance)
        .op("InitTavriApp", &A::InitTavriApp)
        .op("RequestTavriInterstitial", &A::RequestTavriInterstitial)
        .op("RequestTavriInterstitial_MECPM", &A::RequestTavriInterstitial_MECPM)
        .op("RequestAdsBigBanner", &A::RequestAdsBigBanner)
        .op("RequestAdsBanner", &A::RequestAdsBanner)
        .op("RequestTavriRewardBasedVideoAd", &A::RequestTavriRewardBasedVideoAd)
        .op("requestAllInter", &A::requestAllInter)
        .op("panel", &A::panel)
        .op("mainmenu", &A::mainmenu)
        .op("ShowTavriInterstial", &A::ShowTavriInterstial)
        .op("ShowTavriRewardVideo", &A::ShowTavriRewardVideo)
        .op("ShowBanner", &A::ShowBanner)
        .op("ShowBigBanner", &A::ShowBigBanner)
        .op("closeBanner", &A::closeBanner)
        .op("closeBannerBig", &A::closeBannerBig)
        .op("destroyBanner", &A::destroyBanner)
        .op("requestZephAds", &A::requestZephAds)
        .op("ShowInterstitialVideoZephAds", &A::ShowInterstitialVideoZephAds)
        .op("HandleInitCompleteAction", &A::HandleInitCompleteAction)
        .op("HandleInterstialAdClosed", &A::HandleInterstialAdClosed)
        .op("HandleInterstialAdClosed_MECPM", &A::HandleInterstialAdClosed_MECPM)
        .op("HandleAdLoaded", &A::HandleAdLoaded)
        .op("HandleAdFailedToLoad", &A::HandleAdFailedToLoad)
        .op("HandleAdOpened", &A::HandleAdOpened)
        .op("HandleAdClosing", &A::HandleAdClosing)
        .op("HandleAdClosed", &A::HandleAdClosed)
        .op("HandleAdLeftApplication", &A::HandleAdLeftApplication)
        .op("HandleRewardBasedVideoLoaded", &A::HandleRewardBasedVideoLoaded)
        .op("HandleRewardBasedVideoFailedToLoad", &A::HandleRewardBasedVideoFailedToLoad)
        .op("HandleRewardBasedVideoOpened", &A::HandleRewardBasedVideoOpened)
        .op("HandleRewardBasedVideoStarted", &A::HandleRewardBasedVideoStarted)
        .op("HandleRewardBasedVideoClosed", &A::HandleRewardBasedVideoClosed)
        .op("HandleRewardBasedVideoRewarded", &A::HandleRewardBasedVideoRewarded)
        .op("HandleRewardBasedVideoLeftApplication", &A::HandleRewardBasedVideoLeftApplication);
}

}  // namespace game
