/*
 * Declares a behaviour that owns its ads through shared pointers, one per interstitial slot or
 * banner view. Unit ids are public fields filled from outside through registration, while the ads
 * themselves stay private. Other code reaches the service through Instance() and asks it to show
 * or hide; the Handle methods react to what the ads package reports.
 */
#pragma once
// The game's one ad service: loads the interstitials and banner views at start, keeps them
// across scene loads, and shows them when the placements ask.
#include <memory>
#include <string>

#include "engine/object.hpp"
#include "packages/ads/ads.hpp"

namespace game {

class AdsControl : public eng::Behaviour {
public:
    // Affects the banner units only, and is read when a banner is requested, so changing it later
    // does not touch a view that already exists.
    bool isTestAds = false;
    std::string Tavri_AppID_Android;
    std::string TavriID_Interstital_Android;
    std::string TavriID_Interstital_Android_MECPM;
    std::string TavriID_Banner_Android;
    std::string TavriID_Banner_Android_Big;
    std::string TavriID_RewardVideo_Android;
    float period = 0.1f;
    std::string Tavri_AppID_IOS;
    std::string TavriID_Interstital_IOS;
    std::string TavriID_Banner_IOS;
    std::string TavriID_RewardVideo_IOS;
    std::string ZephID_Android;
    std::string ZephID_IOS;

    // Set by the first copy in when_created. Before that Instance() gives null, so callers have to
    // check it.
    static inline eng::Instance<AdsControl> _instance;
    static AdsControl* Instance() { return _instance.get(); }

    void when_created() override;
    void first_frame() override;

    void InitTavriApp();
    void RequestTavriInterstitial();
    void RequestTavriInterstitial_MECPM();
    void RequestAdsBigBanner();
    void RequestAdsBanner();
    void RequestTavriRewardBasedVideoAd();
    void requestAllInter();
    void panel();
    void mainmenu();
    void ShowTavriInterstial();
    void ShowTavriRewardVideo();
    void ShowBanner();
    void ShowBigBanner();
    void closeBanner();
    void closeBannerBig();
    void destroyBanner();
    void requestZephAds() {}
    void ShowInterstitialVideoZephAds() {}

    void HandleInitCompleteAction();
    void HandleInterstialAdClosed();
    void HandleInterstialAdClosed_MECPM();
    void HandleAdLoaded();
    // Bound to each banner's on_failed: a failed banner load changes no state here.
    void HandleAdFailedToLoad() {}
    void HandleAdOpened();
    void HandleAdClosing();
    void HandleAdClosed();
    void HandleAdLeftApplication();
    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad();
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoClosed();
    void HandleRewardBasedVideoRewarded() {}
    void HandleRewardBasedVideoLeftApplication();

    // Read-outs for checks.
    const pkg::ads::InterstitialAd* default_interstitial() const { return interstitial.get(); }
    // These read-outs do not own what they return. They give null while the slot is empty, and the
    // pointer must not be kept past the next request or close.
    const pkg::ads::InterstitialAd* mecpm_interstitial() const { return interstitial_MECPM.get(); }
    const pkg::ads::BannerView* banner_view() const { return adsBanner.get(); }
    const pkg::ads::BannerView* big_banner_view() const { return adsBigBanner.get(); }

private:
    using Slot = std::shared_ptr<pkg::ads::InterstitialAd> AdsControl::*;
    // Slot is a pointer to member, so the load callback can name the slot to fill without holding
    // a reference into the service.
    void request_interstitial(Slot slot, const std::string& unit, void (AdsControl::*closed)());
    void show_if_showable(const std::shared_ptr<pkg::ads::InterstitialAd>& ad);
    std::shared_ptr<pkg::ads::BannerView> make_banner(const std::string& unit, pkg::ads::AdSize size,
                                                      pkg::ads::AdPosition position);

    // Null before the first successful load, during a reload and after a failed one, so each use
    // tests it first.
    std::shared_ptr<pkg::ads::InterstitialAd> interstitial;
    std::shared_ptr<pkg::ads::InterstitialAd> interstitial_MECPM;
    std::shared_ptr<pkg::ads::InterstitialAd> interstitial_HECPM;
    // Null until requested and again after destroyBanner. Being set says nothing about whether the
    // banner has loaded.
    std::shared_ptr<pkg::ads::BannerView> adsBanner;
    std::shared_ptr<pkg::ads::BannerView> adsBigBanner;
    float nextActionTime = 20;
    float deltaTime = 0;
    std::string tavriAppid;
    std::string tavriInterId;
    std::string tavriBannerId;
    std::string tavriRewardVideoId;
    std::string zephAdsId;
};

void register_AdsControl();

}  // namespace game
