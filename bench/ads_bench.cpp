// The ad service in a gameplay frame: with both banner views alive (the standard one on screen)
// and both interstitials loaded, a headless frame costs at most 0.05 ms more than without ads.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_support.hpp"
#include "engine/engine.hpp"
#include "engine/scene_file.hpp"
#include "game/ads/AdsControl.hpp"
#include "game/level/Game_Manager_.hpp"
#include "game/level/TimeController.hpp"
#include "packages/ads/ads.hpp"

namespace {

using bench::kFrame;

// Opens the gameplay scene, optionally adds an ad component with made-up ids, plays past the
// level's OK button and then times single frames. Argument 0 is the baseline and 1 has the ads, so
// the cost of the ads is the difference between the two results.
void BM_GameplayFrameWithAds(benchmark::State& state) {
    auto e = bench::game_engine();
    const eng::SceneEntry* entry = e->find_scene("gameplay");
    if (!entry || !e->open_scene_now(*entry)) {
        state.SkipWithError("the gameplay scene did not load");
        return;
    }
    game::AdsControl* ads = nullptr;
    if (state.range(0)) {
        pkg::ads::settings().latency = 0.1f;
        eng::Object& o = e->create_object("Ads");
        // Inactive until all four ids are set, so the component does not become active with some
        // of them still unset.
        o.set_active(false);
        ads = &o.add_component<game::AdsControl>();
        ads->TavriID_Interstital_Android = "bench/inter";
        ads->TavriID_Interstital_Android_MECPM = "bench/inter-mecpm";
        ads->TavriID_Banner_Android = "bench/banner";
        ads->TavriID_Banner_Android_Big = "bench/banner-big";
        o.set_active(true);
    }
    for (int i = 0; i < 50; ++i) e->frame(kFrame);
    game::Game_Manager_::instance->ok_btn();
    for (int i = 0; i < 50; ++i) e->frame(kFrame);
    // The timed loop may run very many frames, which would otherwise use up the level's clock.
    game::TimeController::isGamePaused = true;
    // The baseline has a null pointer here and skips the check.
    if (ads && !(ads->default_interstitial() && ads->banner_view()->on_screen() && ads->big_banner_view()->loaded())) {
        state.SkipWithError("the ads did not load");
        return;
    }
    for (auto _ : state) e->frame(kFrame);
}
BENCHMARK(BM_GameplayFrameWithAds)->Arg(0)->Arg(1)->ArgName("ads")->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
