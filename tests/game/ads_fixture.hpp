/*
 * Resets the process-wide ad and consent settings before each test and makes the app-open clock
 * follow the engine's real time, so a test moves that clock by running frames or by setting shift.
 * Tests usually place a configured service with service(), run frames and count requests by unit.
 * The clock hook captures the fixture, so the destructor clears it.
 */
#pragma once
// The ad objects of the first scene built in code: the service and the app-open controller on
// one object, with house-ad settings that answer quickly, and a scene list to move on through.
#include <memory>

#include "game/ads/AdsControl.hpp"
#include "game/ads/AppOpenAdController.hpp"
#include "game/ads/ConsentEnabler.hpp"
#include "game/ads/ShowAds.hpp"
#include "packages/ads/ads.hpp"
#include "packages/consent/consent.hpp"
#include "support/engine_fixture.hpp"

namespace ads_test {

class AdsTest : public test::EngineTest {
protected:
    AdsTest() {
        pkg::ads::settings() = {};
        pkg::ads::settings().latency = 0.1f;
        pkg::ads::settings().close_after = 1;
        pkg::consent::settings() = {};
        pkg::consent::settings().latency = 0.1f;
        // With real_time at 0.5 and shift at 4 h, the clock reads start + 4 h + 0.5 s; both are
        // read at each call.
        game::AppOpenAdController::clock = [this] { return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(e.time.real_time)) + shift; };
        e.scene_list = {{0, "first", ""}, {1, "main  menu", ""}, {2, "gameplay", ""}};
        e.builder = [](const eng::SceneEntry& en, std::string&) {
            auto s = std::make_unique<eng::Scene>();
            s->name = en.name;
            s->index = en.index;
            return s;
        };
    }
    ~AdsTest() override { game::AppOpenAdController::clock = nullptr; }

    using Clock = game::AppOpenAdController::Clock;

    game::AdsControl& service(bool with_app_open = true) {
        eng::Object& o = e.create_object("Ads");
        // Fields are filled while the object is inactive, because activating it starts the
        // components and the app-open controller requests its unit at once; the ids must be in
        // place by then.
        o.set_active(false);
        auto& a = o.add_component<game::AdsControl>();
        a.Tavri_AppID_Android = "house-app~medibot";
        a.TavriID_Interstital_Android = "unit/inter";
        a.TavriID_Interstital_Android_MECPM = "unit/inter-mecpm";
        a.TavriID_Banner_Android = "unit/banner";
        a.TavriID_Banner_Android_Big = "unit/banner-big";
        a.TavriID_RewardVideo_Android = "unit/reward";
        if (with_app_open) o.add_component<game::AppOpenAdController>().adUnitId = "unit/app-open";
        o.set_active(true);
        return a;
    }
    int requests_for(const std::string& unit) const {
        int n = 0;
        for (auto& r : pkg::ads::requests()) n += r.unit == unit;
        return n;
    }
    eng::HeadlessApp& app() { return static_cast<eng::HeadlessApp&>(*e.app); }

    Clock::time_point start = Clock::time_point{} + std::chrono::hours(24 * 365 * 50);
    Clock::duration shift{};
};

}  // namespace ads_test
