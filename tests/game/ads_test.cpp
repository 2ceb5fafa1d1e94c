// The ad service, its placements, the app-open ad and the consent gate over the house ads.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/ads_fixture.hpp"

namespace {

using namespace ads_test;
using game::AdsControl;
using game::AppOpenAdController;
using game::ShowAds;

// Lines of the log in order, from the first that equals `from`.
std::vector<std::string> lines_from(const eng::Log& log, const std::string& from, size_t n) {
    // on stays set from the first match, and the matching line itself is kept because it is tested
    // before the push. With no match the result is empty, and it holds fewer than n lines if the
    // log ends first.
    std::vector<std::string> out;
    bool on = false;
    for (auto& l : log.lines()) {
        if (l.text == from) on = true;
        if (on && out.size() < n) out.push_back(l.text);
    }
    return out;
}

TEST_F(AdsTest, StartUpRegistersInitialisesAndRequestsInOrderOnTheFirstFrame) {
    AdsControl& a = service();
    EXPECT_EQ(AdsControl::Instance(), &a);
    EXPECT_TRUE(a.object().keep_across_loads);
    EXPECT_TRUE(pkg::ads::requests().size() == 1u) << "only the app-open ad loads before the first frame";
    // Activating the service has already sent the app-open request; this frame sends the other
    // four. Both interstitials go out before the banners, and the big banner before the standard
    // one.
    e.frame(dt);
    EXPECT_TRUE(logged("Initialization complete."));
    std::vector<std::string> units;
    for (auto& r : pkg::ads::requests()) units.push_back(r.unit);
    EXPECT_EQ(units, (std::vector<std::string>{"unit/app-open", "unit/inter", "unit/inter-mecpm", "unit/banner-big",
                                               "unit/banner"}));
    EXPECT_EQ(lines_from(e.log, "Show Fun Called", 2),
              (std::vector<std::string>{"Show Fun Called", "App open ad is not ready yet."}))
        << "no fresh app-open ad yet: nothing is shown and nothing else changes";
    run(0.2);
    EXPECT_TRUE(logged_part("Interstitial ad loaded with response : house ad #"));
    EXPECT_EQ(e.log.count("Ads HandleAdLoaded Banner event received."), 2);
    EXPECT_TRUE(a.banner_view()->on_screen());
    EXPECT_FALSE(a.big_banner_view()->on_screen());
    EXPECT_EQ(pkg::ads::showing(), nullptr);

    // A later scene load keeps the service and what it loaded.
    e.load_scene(1);
    e.frame(dt);
    EXPECT_EQ(AdsControl::Instance(), &a);
    EXPECT_TRUE(a.default_interstitial()->can_show());
    EXPECT_TRUE(a.banner_view()->on_screen());
}

TEST_F(AdsTest, TestAdsUseTheTestBannerForBothBannersButTheConfiguredInterstitials) {
    eng::Object& o = e.create_object("Ads");
    o.set_active(false);
    auto& a = o.add_component<AdsControl>();
    a.isTestAds = true;
    a.TavriID_Interstital_Android = "unit/inter";
    a.TavriID_Interstital_Android_MECPM = "unit/inter-mecpm";
    a.TavriID_Banner_Android = "unit/banner";
    a.TavriID_Banner_Android_Big = "unit/banner-big";
    o.set_active(true);
    e.frame(dt);
    EXPECT_EQ(a.banner_view()->unit(), pkg::ads::kTestBannerUnit);
    EXPECT_EQ(a.big_banner_view()->unit(), pkg::ads::kTestBannerUnit);
    EXPECT_EQ(requests_for("unit/inter"), 1);
    EXPECT_EQ(requests_for("unit/inter-mecpm"), 1);
    EXPECT_EQ(requests_for(pkg::ads::kTestBannerUnit), 2);
}

TEST_F(AdsTest, AnInterstitialShowsOnceAndTheNextLoadsOnlyWhenItCloses) {
    // Without the app-open controller nothing but the calls below can put an ad up, so showing()
    // tells what panel() did.
    AdsControl& a = service(false);
    run(0.2);
    a.panel();
    ASSERT_NE(pkg::ads::showing(), nullptr);
    EXPECT_EQ(pkg::ads::showing()->unit(), "unit/inter");
    a.panel();  // the second ask, while the first is up or after, shows nothing
    run(1.0);
    ASSERT_TRUE(pkg::ads::close_showing());
    a.panel();
    EXPECT_EQ(pkg::ads::showing(), nullptr) << "the shown ad is not shown again";
    // The count is still one here because closing is only reported in the next frame; the reload
    // hangs on that event, not on panel() finding no ad.
    EXPECT_EQ(requests_for("unit/inter"), 1);
    e.frame(dt);  // the closed event reloads the default unit
    EXPECT_EQ(requests_for("unit/inter"), 2);
    run(0.2);
    a.panel();
    EXPECT_NE(pkg::ads::showing(), nullptr);

    // mainmenu shows the second unit; requestAllInter does nothing while the default is showable.
    run(1.0);
    pkg::ads::close_showing();
    // This delivers the second closing and so sends the third default request. The 0.2 s that
    // follow load it, which makes both requestAllInter calls do nothing: the count stays at 3.
    e.frame(dt);
    run(0.2);
    a.requestAllInter();
    EXPECT_EQ(requests_for("unit/inter"), 3) << "the one shown cannot be shown again";
    run(0.2);
    a.requestAllInter();
    EXPECT_EQ(requests_for("unit/inter"), 3);
    a.mainmenu();
    ASSERT_NE(pkg::ads::showing(), nullptr);
    EXPECT_EQ(pkg::ads::showing()->unit(), "unit/inter-mecpm");
}

TEST_F(AdsTest, RequestAllInterWhileTheFirstLoadIsPendingSendsASecondRequest) {
    AdsControl& a = service(false);
    // One frame sends the requests but is too short for the latency, so the default is not
    // showable and requestAllInter asks again. The three log lines are two from start-up and one
    // from this call.
    e.frame(dt);
    a.requestAllInter();
    EXPECT_EQ(requests_for("unit/inter"), 2);
    EXPECT_EQ(e.log.count("Loading the interstitial ad."), 3);
}

TEST_F(AdsTest, AFailedInterstitialLoadIsLoggedAndNotRetried) {
    pkg::ads::settings().fail = {"unit/inter"};
    AdsControl& a = service(false);
    // One second is ten times the latency, so a retry would have shown up in the request count.
    run(1.0);
    EXPECT_TRUE(logged("interstitial ad failed to load an ad with error : Code 0: Internal error: the request "
                       "failed (forced by the ads settings)"));
    EXPECT_EQ(requests_for("unit/inter"), 1);
    a.panel();
    EXPECT_EQ(pkg::ads::showing(), nullptr);
    EXPECT_EQ(a.default_interstitial(), nullptr);
}

TEST_F(AdsTest, TheTwoBannersHideEachOtherAndMissingViewsLogTheirError) {
    AdsControl& a = service(false);
    run(0.2);
    a.ShowBigBanner();
    EXPECT_FALSE(a.banner_view()->on_screen());
    EXPECT_TRUE(a.big_banner_view()->on_screen());
    a.ShowBanner();
    EXPECT_TRUE(a.banner_view()->on_screen());
    EXPECT_FALSE(a.big_banner_view()->on_screen());
    a.closeBanner();
    a.closeBannerBig();
    EXPECT_FALSE(a.banner_view()->on_screen());
    EXPECT_FALSE(a.big_banner_view()->on_screen());
    EXPECT_EQ(errors(), 0);
    // This leaves both views missing, so the two calls below each log the error once instead of
    // touching a view.
    a.destroyBanner();
    a.ShowBanner();
    a.ShowBigBanner();
    EXPECT_EQ(e.log.count("Interstitial is not ready yet."), 2);
}

TEST_F(AdsTest, ASecondServiceStepsAsideAndTheFirstStaysInCharge) {
    AdsControl& first = service();
    // Held as a plain pointer only to compare identities after the second service has come and
    // gone.
    auto* first_app_open = AppOpenAdController::_ins.get();
    e.frame(dt);
    // Taken after the first frame, when the start-up requests are out, so any request by the
    // second service would raise it.
    size_t sent = pkg::ads::requests().size();
    service();  // the first scene loaded again
    e.frame(dt);
    e.frame(dt);
    EXPECT_EQ(AdsControl::Instance(), &first);
    EXPECT_EQ(AppOpenAdController::_ins.get(), first_app_open) << "its app-open controller never started";
    EXPECT_EQ(pkg::ads::requests().size(), sent);
    EXPECT_EQ(e.log.count("Initialization complete."), 1);
}

TEST_F(AdsTest, PlacementsShowTheirBannerAfterRealTimeAndHideBothWhenTheyGo) {
    AdsControl& a = service(false);
    run(0.2);
    a.closeBanner();
    eng::Object& pause = e.create_object("Pause Panel");
    pause.set_active(false);
    auto& p = pause.add_component<ShowAds>();
    p.banner = true;
    p.big_banner = true;
    // Only scaled time stops here, so the placement's wait must count real time: nothing after
    // 0.10 s, the banner after 0.10 + 0.02 = 0.12 s.
    e.time.scale = 0;  // a pause panel under time scale 0
    pause.set_active(true);
    EXPECT_TRUE(logged("show banner"));
    run(0.10);
    EXPECT_FALSE(a.big_banner_view()->on_screen());
    run(0.02);
    EXPECT_TRUE(a.big_banner_view()->on_screen()) << "0.12 s of real time";
    EXPECT_FALSE(a.banner_view()->on_screen());

    // Deactivated within 0.12 s: nothing shown, both hidden.
    pause.set_active(false);
    EXPECT_FALSE(a.big_banner_view()->on_screen());
    pause.set_active(true);
    // Half of the 0.12 s wait. Deactivating now has to cancel the pending show, and the further
    // 0.2 s would bring the banner up if it did not.
    run(0.06);
    pause.set_active(false);
    run(0.2);
    EXPECT_FALSE(a.big_banner_view()->on_screen());
    EXPECT_FALSE(a.banner_view()->on_screen());

    // One placement enabled in the frame another is disabled: the new one's banner follows.
    eng::Object& menu = e.create_object("Menu");
    menu.set_active(false);
    menu.add_component<ShowAds>().banner = true;
    pause.set_active(true);
    run(0.2);
    // The order matters: the outgoing placement hides both banners first, then the menu starts its
    // own 0.12 s wait, so the hiding cannot undo its banner.
    pause.set_active(false);
    menu.set_active(true);
    EXPECT_FALSE(a.big_banner_view()->on_screen());
    run(0.12);
    EXPECT_TRUE(a.banner_view()->on_screen());
}

TEST_F(AdsTest, APlacementAsksForTheDefaultThenTheSecondInterstitialAndSwitchesAnObjectOff) {
    AdsControl& a = service(false);
    run(0.2);
    eng::Object& badge = e.create_object("Ad badge");
    eng::Object& done = e.create_object("Complete Panel");
    done.set_active(false);
    auto& p = done.add_component<ShowAds>();
    // Both interstitials are asked for as the object is activated, without a frame between. The
    // default takes the screen, so the second cannot show although it is loaded.
    p.panel = p.main = p.banner_off = true;
    p.banner_ads = eng::Ref<eng::Object>(&badge);
    done.set_active(true);
    ASSERT_NE(pkg::ads::showing(), nullptr);
    EXPECT_EQ(pkg::ads::showing()->unit(), "unit/inter") << "the default first; the second finds one up";
    EXPECT_FALSE(a.mecpm_interstitial()->can_show());
    EXPECT_FALSE(badge.active_self());
    EXPECT_EQ(ShowAds::instance.get(), &p);

    // Without a service every call is skipped.
    AdsControl::_instance.reset();
    eng::Object& other = e.create_object("Fail Panel");
    other.set_active(false);
    auto& q = other.add_component<ShowAds>();
    q.banner = q.panel = true;
    other.set_active(true);
    run(0.2);
    other.set_active(false);
    EXPECT_EQ(errors(), 0);
}

TEST_F(AdsTest, TheAppOpenAdShowsOnReturnWhileFreshAndReloadsWhenClosed) {
    eng::Object& status = e.create_object("Ad ready");
    status.set_active(false);
    eng::Object& o = e.create_object("AppOpen");
    // The unit and the status reference are set while inactive because activation loads at once,
    // before any frame, as the log lines below show.
    o.set_active(false);
    auto& c = o.add_component<AppOpenAdController>();
    c.adUnitId = "unit/app-open";
    c.AdLoadedStatus = eng::Ref<eng::Object>(&status);
    o.set_active(true);
    EXPECT_EQ(lines_from(e.log, "Loading app open 1", 4),
              (std::vector<std::string>{"Loading app open 1", "Loading app open ad.",
                                        "House ads: app-open request for \"unit/app-open\" (non-personalised)",
                                        "state"}));
    EXPECT_TRUE(logged("state 1"));
    run(0.2);
    EXPECT_TRUE(status.active_self());
    pkg::ads::set_app_state(pkg::ads::AppState::Background);
    e.frame(dt);
    EXPECT_TRUE(logged("App State changed to : Background"));
    pkg::ads::set_app_state(pkg::ads::AppState::Foreground);
    e.frame(dt);
    EXPECT_TRUE(logged("app is in fore"));
    EXPECT_TRUE(logged("Showing app open ad."));
    ASSERT_NE(pkg::ads::showing(), nullptr);
    EXPECT_TRUE(AppOpenAdController::isShown);
    // Opening, impression and payment are reported one frame after the ad is shown, and the status
    // object is off by then.
    e.frame(dt);
    EXPECT_TRUE(logged("App open ad full screen content opened."));
    EXPECT_TRUE(logged("App open ad recorded an impression."));
    EXPECT_TRUE(logged("App open ad paid 4000 USD."));
    EXPECT_FALSE(status.active_self());
    run(1.0);
    pkg::ads::close_showing();
    e.frame(dt);
    EXPECT_TRUE(logged("App open ad full screen content closed."));
    EXPECT_EQ(e.log.count("Loading app open ad."), 2) << "the next one loads at once";
    run(0.2);
    EXPECT_TRUE(c.holds_ad());

    // Four hours on, the loaded ad is stale.
    shift = std::chrono::hours(4);
    pkg::ads::set_app_state(pkg::ads::AppState::Background);
    pkg::ads::set_app_state(pkg::ads::AppState::Foreground);
    e.frame(dt);
    EXPECT_EQ(pkg::ads::showing(), nullptr);
    EXPECT_TRUE(logged("App open ad is not ready yet."));
}

TEST_F(AdsTest, AppOpenLoadAndShowFailuresAreLogged) {
    // Zero makes requests go unfilled, which is the load failure; the show failure below needs an
    // ad that loads first.
    pkg::ads::settings().fill_every = 0;
    eng::Object& o = e.create_object("AppOpen");
    o.set_active(false);
    o.add_component<AppOpenAdController>().adUnitId = "unit/app-open";
    o.set_active(true);
    run(0.2);
    EXPECT_TRUE(logged("App open ad failed to load an ad with error : Code 3: No fill: the house ad server had no "
                       "ad for this request"));
    // Resetting restores filling but also drops the fixture's latency, which is why it is set
    // again. Listing "show" makes the failure come when the ad is shown, not when it is loaded.
    pkg::ads::settings() = {};
    pkg::ads::settings().latency = 0.1f;
    pkg::ads::settings().fail = {"show"};
    o.get_component<AppOpenAdController>()->LoadAd();
    run(0.2);
    o.get_component<AppOpenAdController>()->ShowAd();
    e.frame(dt);
    EXPECT_TRUE(logged("App open ad failed to open full screen content with error : Code 4: The ad could not be "
                       "shown (forced by the ads settings)"));
}

// ---- the consent gate ----

class ConsentGate : public AdsTest {
protected:
    game::ConsentEnabler& gate() {
        // Created active, so the component is live as soon as it is added; settings and
        // reachability must be chosen before calling this.
        eng::Object& o = e.create_object("Consent");
        return o.add_component<game::ConsentEnabler>();
    }
    void answer(bool yes) { pkg::consent::answer_form(yes); }
};

TEST_F(ConsentGate, OfflineMovesOnAtOnceAndTouchesNothing) {
    app().reachable = false;
    gate();
    e.frame(dt);
    EXPECT_EQ(e.scene().index, 1);
    EXPECT_FALSE(e.prefs->has("OncePrivacy"));
    EXPECT_FALSE(pkg::ads::raise_events_on_main_thread());
}

TEST_F(ConsentGate, RequiredShowsTheFormWritesOncePrivacyWhenTheFormLoadStartsAndMovesOnWhenAnswered) {
    gate();
    e.frame(dt);
    EXPECT_TRUE(pkg::ads::raise_events_on_main_thread());
    // The update and the form load each take the 0.1 s latency, so each gets 0.12 s: the first
    // ends in OncePrivacy being written, the second in the form being shown.
    run(0.12);
    EXPECT_EQ(e.prefs->get("OncePrivacy"), 1) << "as soon as the separate form load starts";
    run(0.12);
    ASSERT_TRUE(pkg::consent::form_shown());
    EXPECT_EQ(e.scene().index, -1);
    answer(true);
    e.frame(dt);
    e.frame(dt);
    // Despite its text this line marks the flow that finished without a failure: it also appears
    // when no form is needed, and is absent in both failure cases.
    EXPECT_TRUE(logged("error3"));
    EXPECT_EQ(e.scene().index, 1);
    EXPECT_EQ(e.prefs->get("consent.answer"), 1);
}

TEST_F(ConsentGate, NotRequiredMovesOnWithoutAForm) {
    pkg::consent::settings().required = false;
    gate();
    run(0.5);
    EXPECT_FALSE(pkg::consent::form_shown());
    EXPECT_TRUE(logged("error3"));
    EXPECT_EQ(e.prefs->get("OncePrivacy"), 1);
    EXPECT_EQ(e.scene().index, 1);
}

TEST_F(ConsentGate, FailedUpdateAndFailedFlowLogTheirMessagesAndMoveOn) {
    struct Case {
        bool fail_update;
        const char* message;
        const char* error;
    };
    for (Case c : {Case{true, "error1", "Consent information update failed"},
                   Case{false, "error2", "Consent form could not be loaded"}}) {
        // Each case needs its own engine: after the first, the scene has index 1 and the log holds
        // its messages, which would hide the second's result. The frames are stepped on it
        // directly.
        eng::Engine fresh;
        fresh.log.echo = false;
        fresh.scene_list = e.scene_list;
        fresh.builder = e.builder;
        pkg::consent::settings().fail_update = c.fail_update;
        // The inverse flag makes exactly one stage fail per case: the update in the first, the
        // form in the second.
        pkg::consent::settings().fail_form = !c.fail_update;
        fresh.create_object("Consent").add_component<game::ConsentEnabler>();
        for (int i = 0; i < 30; ++i) fresh.frame(dt);
        EXPECT_TRUE(fresh.log.has(c.message)) << c.message;
        EXPECT_TRUE(fresh.log.has_part(c.error)) << c.message;
        EXPECT_FALSE(fresh.log.has("error3"));
        EXPECT_EQ(fresh.scene().index, 1);
    }
}

TEST_F(ConsentGate, WithoutAnAnswerTheGateStaysInPlace) {
    gate();
    // Enough for both latencies, so the form is up; the further 2 s give a timeout the chance to
    // show.
    run(0.3);
    ASSERT_TRUE(pkg::consent::form_shown());
    EXPECT_EQ(e.scene().index, -1);
    run(2.0);
    EXPECT_EQ(e.scene().index, -1) << "nothing moves on without an answer";
    EXPECT_FALSE(logged("error3"));
}

}  // namespace

namespace {

TEST_F(AdsTest, HandlersWriteTheirExactMessages) {
    AdsControl& a = service(false);
    struct Case {
        void (AdsControl::*handler)();
        const char* line;  // null: the handler writes nothing
    };
    const Case cases[] = {
        {&AdsControl::HandleAdLoaded, "Ads HandleAdLoaded Banner event received."},
        {&AdsControl::HandleAdFailedToLoad, nullptr},
        {&AdsControl::HandleAdOpened, "Ads HandleAdOpened  Banner event received"},
        {&AdsControl::HandleAdClosing, "Ads HandleAdClosing  Banner event received"},
        {&AdsControl::HandleAdLeftApplication, "Ads HandleAdLeftApplication  Banner event received"},
        {&AdsControl::HandleRewardBasedVideoLoaded, "Reward Based Video: Đã load xong"},
        {&AdsControl::HandleRewardBasedVideoFailedToLoad, "Reward Based Video: Load lỗi"},
        {&AdsControl::HandleRewardBasedVideoOpened, "Reward Based Video: Đã mở"},
        {&AdsControl::HandleRewardBasedVideoStarted, "Reward Based Video: Đã bắt đầu chạy"},
        {&AdsControl::HandleRewardBasedVideoClosed, "Reward Based Video: Đã đóng"},
        {&AdsControl::HandleRewardBasedVideoRewarded, nullptr},
        {&AdsControl::HandleRewardBasedVideoLeftApplication, "Reward Based Video: Rời khỏi ứng dụng"},
        {&AdsControl::requestZephAds, nullptr},
        {&AdsControl::ShowInterstitialVideoZephAds, nullptr},
        {&AdsControl::ShowTavriRewardVideo, nullptr},
    };
    // No frame has run yet, so the handlers are called before the service has sent its
    // interstitial and banner requests; they must not need a loaded ad.
    for (const Case& c : cases) {
        // Start-up and earlier cases have written lines too, so clearing is what lets the size
        // check mean exactly one line from this handler.
        e.log.clear();
        (a.*c.handler)();
        if (c.line) {
            ASSERT_EQ(e.log.lines().size(), 1u) << c.line;
            EXPECT_EQ(e.log.lines()[0].text, c.line);
            EXPECT_EQ(e.log.lines()[0].level, eng::LogLevel::Info);
        } else {
            EXPECT_TRUE(e.log.lines().empty());
        }
    }
    // The banner closed: its message, then a new standard banner, shown.
    run(0.2);
    // Kept for comparison only, never dereferenced: HandleAdClosed replaces the view it points to.
    const pkg::ads::BannerView* before = a.banner_view();
    e.log.clear();
    a.HandleAdClosed();
    EXPECT_EQ(e.log.lines().front().text, "Ads HandleAdClosed  Banner event received");
    EXPECT_NE(a.banner_view(), before);
    EXPECT_TRUE(a.banner_view()->shown());
    // One request from start-up and one for the replacement, sent without waiting for a frame.
    EXPECT_EQ(requests_for("unit/banner"), 2);
}

}  // namespace
