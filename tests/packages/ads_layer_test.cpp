// The ads and consent layers: events reach the game only on the main thread at the start of a
// frame, the settings drive every answer, full-screen ads give back what they took, and the
// consent answer is kept in the layer's own keys across restarts.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/interface.hpp"
#include "packages/ads/ads.hpp"
#include "packages/ads/house.hpp"
#include "packages/consent/consent.hpp"
#include "support/engine_fixture.hpp"

namespace {

using namespace pkg;

// The settings of both layers are global and outlive a test, so each test starts by resetting
// them. The short latency lets a run of 0.2 s cover one answer.
class AdsLayer : public test::EngineTest {
protected:
    AdsLayer() {
        ads::settings() = {};
        ads::settings().latency = 0.1f;
        consent::settings() = {};
        consent::settings().latency = 0.1f;
    }
    // The cast holds as long as the fixture's engine runs on the headless app; it gives access to
    // the reachable switch.
    eng::HeadlessApp& app() { return static_cast<eng::HeadlessApp&>(*e.app); }
};

TEST_F(AdsLayer, AnEventRaisedOffTheMainThreadReachesTheGameOnlyOnTheMainThreadAtTheStartOfAFrame) {
    ads::initialize(nullptr);  // hooks the layer into this engine
    const std::thread::id main = std::this_thread::get_id();
    // Atomic because a wrong delivery would happen on the raising thread. The thread id starts as
    // "no thread", so it cannot match the main thread by accident.
    std::atomic<int> ran{0};
    std::thread::id ran_on;
    double ran_at = -1;
    std::thread raiser([&] {
        house::post([&] {
            ran_on = std::this_thread::get_id();
            ran_at = e.time.real_time;
            ++ran;
        });
    });
    // After the join the event has certainly been posted, so a count of zero means it is waiting
    // in the queue, not that the thread was slow.
    raiser.join();
    EXPECT_EQ(ran, 0) << "nothing runs on the raising thread, nor before the next frame";
    // Seen before any every-frame work of the game: a behaviour's every_frame would read 1.
    e.frame(dt);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(ran_on, main);
    // The clock has already moved on by one frame when the queue is delivered.
    EXPECT_NEAR(ran_at, dt, 1e-9);
    e.frame(dt);
    EXPECT_EQ(ran, 1) << "delivered once";

    // So do load results, with the main-thread option off.
    EXPECT_FALSE(ads::raise_events_on_main_thread());
    std::thread::id loaded_on;
    ads::load_interstitial("unit/a", {}, [&](std::shared_ptr<ads::InterstitialAd> ad, const ads::AdError*) {
        ASSERT_TRUE(ad);
        loaded_on = std::this_thread::get_id();
    });
    // Twice the latency of 0.1 s, so the load has been answered by then.
    run(0.2);
    EXPECT_EQ(loaded_on, main);
}

TEST_F(AdsLayer, FillLatencyAndFailuresAnswerEachRequestAsSet) {
    struct Case {
        const char* fill;
        const char* fail;
        bool offline;
        const char* unit;
        std::vector<int> codes;  // per request: -1 filled, else the error code
    };
    // Fill "2" fills each second request, hence 3, -1, 3, -1. The fail list takes ad kinds and
    // unit ids separated by commas, and a unit named there leaves other units filled. The codes
    // are 0 for a forced failure, 1 for an empty unit, 2 for offline and 3 for no fill.
    const Case cases[] = {
        {"always", "", false, "unit/a", {-1, -1, -1}},
        {"never", "", false, "unit/a", {3, 3}},
        {"2", "", false, "unit/a", {3, -1, 3, -1}},
        {"always", "interstitial", false, "unit/a", {0, 0}},
        {"always", "unit/b,banner", false, "unit/b", {0}},
        {"always", "unit/b", false, "unit/a", {-1}},
        {"always", "", true, "unit/a", {2}},
        {"always", "", false, "", {1}},
    };
    for (const Case& c : cases) {
        ads::settings() = {};
        std::string err;
        ASSERT_TRUE(ads::set_option("fill", c.fill, err)) << err;
        ASSERT_TRUE(ads::set_option("fail", c.fail, err)) << err;
        ASSERT_TRUE(ads::set_option("latency", "0.5", err)) << err;
        app().reachable = !c.offline;
        eng::Engine fresh;  // each case counts its requests from the first
        // Keeps the extra engine's log off the test output.
        fresh.log.echo = false;
        static_cast<eng::HeadlessApp&>(*fresh.app).reachable = !c.offline;
        std::vector<int> got;
        // All requests go out before the first frame, so they share one deadline and their answers
        // must come back in the order asked.
        for (size_t i = 0; i < c.codes.size(); ++i)
            ads::load_interstitial(c.unit, {}, [&](std::shared_ptr<ads::InterstitialAd> ad, const ads::AdError* error) {
                got.push_back(ad ? -1 : error->code);
            });
        // 24 frames of 0.02 s make 0.48 s, just under the 0.5 s latency; two more reach 0.52 s.
        for (int i = 0; i < 24; ++i) fresh.frame(dt);
        EXPECT_TRUE(got.empty()) << "answered before the latency: " << c.fill;
        for (int i = 0; i < 2; ++i) fresh.frame(dt);
        EXPECT_EQ(got, c.codes) << "fill " << c.fill << ", fail " << c.fail;
    }
}

TEST_F(AdsLayer, SettingsAndTheOptionsFileRejectBadValuesByName) {
    std::string err;
    EXPECT_FALSE(ads::set_option("fill", "sometimes", err));
    // The message must contain the rejected value, and further down the unknown option name, so
    // that a typing slip in a file can be found.
    EXPECT_NE(err.find("sometimes"), std::string::npos);
    EXPECT_FALSE(ads::set_option("latency", "-1", err));
    EXPECT_FALSE(ads::set_option("colour", "red", err));
    EXPECT_NE(err.find("colour"), std::string::npos);
    auto path = std::filesystem::temp_directory_path() / "medibot_ads_options_test.txt";
    {
        // The stream lives in its own block, so the text is flushed and the file closed before it
        // is read.
        std::ofstream f(path);
        // One file serves both layers: consent-region ends up in the consent settings and the
        // other names in the ads settings. The comment line is skipped.
        f << "# house ads for the demo\nfill = 3\nlatency = 0.25\nconsent-region = not-required\nfail = app-open\n";
    }
    ASSERT_TRUE(ads::load_options_file(path.string(), err)) << err;
    EXPECT_EQ(ads::settings().fill_every, 3);
    EXPECT_FLOAT_EQ(ads::settings().latency, 0.25f);
    EXPECT_FALSE(consent::settings().required);
    EXPECT_EQ(ads::settings().fail, std::vector<std::string>{"app-open"});
    {
        std::ofstream f(path);
        f << "fill = 3\nlatency 2\n";
    }
    EXPECT_FALSE(ads::load_options_file(path.string(), err));
    // The error names the file and the line, counted from 1; here the second line lacks its equals
    // sign.
    EXPECT_EQ(err, path.string() + ":2: expected name = value");
    std::filesystem::remove(path);
}

TEST_F(AdsLayer, AFullScreenAdTakesInputTimeAndSoundAndGivesThemBack) {
    ads::settings().close_after = 2;
    std::shared_ptr<ads::InterstitialAd> ad;
    // The ad is kept beyond the callback, so the handlers can be attached before it is shown.
    ads::load_interstitial("unit/a", {}, [&](std::shared_ptr<ads::InterstitialAd> a, const ads::AdError*) { ad = a; });
    run(0.2);
    ASSERT_TRUE(ad && ad->can_show());
    std::vector<std::string> events;
    ad->on_opened = [&] { events.push_back("opened"); };
    ad->on_impression = [&] { events.push_back("impression"); };
    ad->on_paid = [&](const ads::AdValue&) { events.push_back("paid"); };
    ad->on_closed = [&] { events.push_back("closed"); };
    // Unusual values, so that giving back a plain 1 would be noticed.
    e.time.scale = 0.01f;
    e.listener_volume = 0.6f;
    // Time and sound are taken within the call itself, while the handlers are checked after the
    // next frame.
    ad->show();
    EXPECT_FALSE(ad->can_show());
    EXPECT_EQ(e.time.scale, 0);
    EXPECT_EQ(e.listener_volume, 0);
    e.input.press_key("Escape");
    e.frame(dt);
    EXPECT_FALSE(e.input.key("Escape")) << "the game hears no key while the ad is up";
    // The ad sets the scale back to 0 on the next frame but remembers this newer value. Closing
    // therefore restores 0.02, not the 0.01 from before the ad.
    e.time.scale = 0.02f;  // a panel that came up with the ad sets its own scale
    e.frame(dt);
    EXPECT_EQ(e.time.scale, 0) << "the ad holds the game until it closes";
    EXPECT_EQ((std::vector<std::string>{"opened", "impression", "paid"}), events);
    EXPECT_TRUE(e.find_path("/House Ad/Card/Countdown")->active_self());
    EXPECT_FALSE(e.find_path("/House Ad/Card/Close")->active_self());
    EXPECT_FALSE(ads::close_showing()) << "not before the countdown";
    // The time scale is 0 here, so the countdown of 2 s has to run on unscaled time.
    run(2.0);
    EXPECT_TRUE(e.find_path("/House Ad/Card/Close")->active_self());
    e.find_path("/House Ad/Card/Close")->get_component<eng::Button>()->click();
    // The click ends the ad at once and restores time and sound; the closed handler and the
    // removal of the card follow by the next frame.
    EXPECT_EQ(ads::showing(), nullptr);
    EXPECT_FLOAT_EQ(e.time.scale, 0.02f) << "the panel's scale, set while the ad was up";
    EXPECT_FLOAT_EQ(e.listener_volume, 0.6f);
    e.frame(dt);
    EXPECT_EQ(events.back(), "closed");
    EXPECT_EQ(e.find_path("/House Ad"), nullptr);
    ad->show();  // shown once only
    e.frame(dt);
    EXPECT_EQ(ads::showing(), nullptr);
}

TEST_F(AdsLayer, BannersDrawOnlyShownAndLoadedAtTheirSizeAndPlace) {
    ads::BannerView top("unit/banner", ads::kBanner, ads::AdPosition::Top);
    // This view is loaded but not shown at first, the other shown before its load is answered, so
    // each condition is tested without the other.
    ads::BannerView big(ads::kTestBannerUnit, ads::kMediumRectangle, ads::AdPosition::TopLeft);
    int loaded = 0;
    top.on_loaded = [&] { ++loaded; };
    big.on_loaded = [&] { ++loaded; };
    top.load({});
    big.load({});
    top.show();
    EXPECT_FALSE(top.surface()->active_self()) << "shown but not loaded yet";
    run(0.2);
    EXPECT_EQ(loaded, 2);
    EXPECT_TRUE(top.on_screen());
    EXPECT_FALSE(big.surface()->active_self()) << "views stay hidden until shown";
    big.show();
    eng::Rect t = top.surface()->get_component<eng::RectTransform>()->canvas_rect();
    eng::Rect b = big.surface()->get_component<eng::RectTransform>()->canvas_rect();
    // Heights are measured from the bottom: 620 + 100 and 220 + 500 both reach 720, the top edge.
    // The first banner is centred, with 320 on either side of its 640 in a width of 1280.
    EXPECT_EQ(t, (eng::Rect{320, 620, 640, 100}));
    EXPECT_EQ(b, (eng::Rect{0, 220, 600, 500}));
    // Consent is not settled yet: what goes out is non-personalised, and the ad says so.
    EXPECT_EQ(big.surface()->find_child("Note")->get_component<eng::Text>()->text, "Test ad \xc2\xb7 non-personalised");
    top.hide();
    EXPECT_FALSE(top.surface()->active_self());
    big.destroy();
    // The surface goes away with this frame, though the destroyed view is still counted in
    // banners().
    e.frame(dt);
    EXPECT_EQ(big.surface(), nullptr);
    EXPECT_EQ(ads::banners().size(), 2u);
}

TEST_F(AdsLayer, ConsentRequiredShowsTheFormAndKeepsTheAnswerAcrossRestarts) {
    auto dir = std::filesystem::temp_directory_path() / "medibot_consent_test";
    // A leftover answer from an earlier run would count as consent already given or refused, and
    // the form would not appear.
    std::filesystem::remove_all(dir);
    std::string path = (dir / "prefs.db").string();
    e.prefs = eng::open_prefs_file(path, e.log);
    // Stands for the game's own data, which must come through unchanged beside the consent key.
    e.prefs->set("total_coins", 100);
    const consent::FormError* none = nullptr;
    int updated = 0, flows = 0;
    consent::request_consent_info_update({}, [&](const consent::FormError* err) {
        EXPECT_EQ(err, none);
        ++updated;
    });
    run(0.2);
    ASSERT_EQ(updated, 1);
    EXPECT_EQ(consent::status(), consent::Status::Required);
    EXPECT_FALSE(consent::can_request_ads());
    consent::load_and_show_consent_form_if_required([&](const consent::FormError* err) {
        EXPECT_EQ(err, none);
        ++flows;
    });
    // Set to a known value, so the 0 found below must come from the form.
    e.time.scale = 1;
    run(0.2);
    ASSERT_TRUE(consent::form_shown());
    EXPECT_EQ(e.time.scale, 0) << "the game waits behind the form";
    EXPECT_NE(e.find_path("/Consent Form/Card/Text")->get_component<eng::Text>()->text.find("personalised ads"),
              std::string::npos);
    // Keys: right moves to "Do not consent", Enter answers.
    e.input.press_key("right");
    // The key has to be down during a frame to move the focus, and it is released before Enter is
    // pressed.
    e.frame(dt);
    e.input.release_key("right");
    e.input.press_key("return");
    e.frame(dt);
    EXPECT_FALSE(consent::form_shown());
    // Time runs again in the frame of the answer, while the callback is counted after one more
    // frame.
    EXPECT_EQ(e.time.scale, 1);
    e.frame(dt);
    EXPECT_EQ(flows, 1);
    // A refusal is still an answer: ads may be requested, but as non-personalised ones.
    EXPECT_TRUE(consent::can_request_ads());
    EXPECT_FALSE(consent::personalised_ads_allowed());
    ads::load_interstitial("unit/a", {}, nullptr);
    EXPECT_TRUE(ads::requests().back().non_personalised);
    EXPECT_TRUE(logged("House ads: interstitial request for \"unit/a\" (non-personalised)"));

    // A restart reads the answer back; the game's own keys are untouched.
    e.prefs.reset();
    eng::Engine later;
    later.log.echo = false;
    later.prefs = eng::open_prefs_file(path, later.log);
    // The refusal is kept as 2.
    EXPECT_EQ(later.prefs->get("consent.answer"), 2);
    EXPECT_EQ(later.prefs->get("total_coins"), 100);
    EXPECT_EQ(later.log.lines().size(), 0u) << "the store opened cleanly";
    consent::request_consent_info_update({}, nullptr);
    for (int i = 0; i < 10; ++i) later.frame(dt);
    // The saved answer settles the status without a form; a null callback is accepted here.
    EXPECT_EQ(consent::status(), consent::Status::Obtained);
    // The store is closed before its directory is deleted, since some systems refuse to delete
    // open files.
    later.prefs.reset();
    std::filesystem::remove_all(dir);
}

TEST_F(AdsLayer, ConsentFailsWhenUnreachableOrForcedAndNeedsNoFormWhereNotRequired) {
    std::vector<std::string> got;
    // Collects the answers of all five calls in order. Each call gets 0.2 s to answer before the
    // next setting changes, so got[0] to got[4] follow the calls below.
    auto note = [&](const consent::FormError* err) { got.push_back(err ? err->message : "ok"); };
    app().reachable = false;
    consent::request_consent_info_update({}, note);
    run(0.2);
    app().reachable = true;
    consent::settings().fail_update = true;
    consent::request_consent_info_update({}, note);
    run(0.2);
    consent::settings().fail_update = false;
    consent::settings().required = false;
    consent::request_consent_info_update({}, note);
    run(0.2);
    // Where consent is not required, this reports success without showing anything.
    consent::load_and_show_consent_form_if_required(note);
    run(0.2);
    EXPECT_FALSE(consent::form_shown());
    EXPECT_FALSE(consent::is_consent_form_available());
    // A forced form failure is reported even where no form is needed.
    consent::settings().fail_form = true;
    consent::load_and_show_consent_form_if_required(note);
    run(0.2);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_NE(got[0].find("offline"), std::string::npos);
    EXPECT_NE(got[1].find("forced"), std::string::npos);
    EXPECT_EQ(got[2], "ok");
    EXPECT_EQ(got[3], "ok");
    EXPECT_NE(got[4].find("forced"), std::string::npos);
    // The failed form does not take the permission away, because this region needs no consent.
    EXPECT_TRUE(consent::can_request_ads());
    EXPECT_TRUE(consent::personalised_ads_allowed());
}

TEST_F(AdsLayer, AppStateListenersHearChangesOnTheMainThread) {
    std::vector<ads::AppState> heard;
    int id = ads::add_app_state_listener([&](ads::AppState s) { heard.push_back(s); });
    ads::set_app_state(ads::AppState::Background);
    // Repeating the current state raises no second event, so Background is heard once. Nothing is
    // heard before the frame, since changes wait in the queue.
    ads::set_app_state(ads::AppState::Background);
    EXPECT_TRUE(heard.empty());
    e.frame(dt);
    ads::set_app_state(ads::AppState::Foreground);
    e.frame(dt);
    EXPECT_EQ(heard, (std::vector<ads::AppState>{ads::AppState::Background, ads::AppState::Foreground}));
    ads::remove_app_state_listener(id);
    // A real change after the removal; the count stays at 2 because the listener is gone.
    ads::set_app_state(ads::AppState::Background);
    e.frame(dt);
    EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
