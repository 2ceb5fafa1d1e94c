// The front end: from an accepted privacy gate to the main menu's first frame (goal: at most
// 150 ms from process start), and one headless frame of the main menu (goal: at most 0.5 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_support.hpp"
#include "engine/engine.hpp"
#include "engine/scene_file.hpp"

namespace {

using bench::kFrame;

std::unique_ptr<eng::Engine> menu_engine() {
    auto e = bench::game_engine();
    e->prefs->set("PrivacyAccepted", 1);
    return e;
}

// Scene 0 with the privacy answer stored: its loading screen waits 5 s of game time (250 headless
// frames), then loads the menu in the background; stops at the menu's first frame.
void BM_FirstSceneToMenu(benchmark::State& state) {
    long frames = 0;
    for (auto _ : state) {
        auto e = menu_engine();
        const eng::SceneEntry* first = e->find_scene(0);
        if (!first || !e->open_scene_now(*first)) {
            state.SkipWithError("scene 0 did not load");
            return;
        }
        long n = 0;
        while (e->scene().name != "main  menu" && n < 2000) e->frame(kFrame), ++n;
        e->frame(kFrame);
        frames = n + 1;
        if (e->scene().name != "main  menu") state.SkipWithError("the menu did not come");
    }
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_FirstSceneToMenu)->Unit(benchmark::kMillisecond)->Iterations(10);

// The main menu standing (arg 0), and with the robot carousel shown over the turning showroom (1).
void BM_MenuFrame(benchmark::State& state) {
    auto e = menu_engine();
    const eng::SceneEntry* menu = e->find_scene("main  menu");
    if (!menu || !e->open_scene_now(*menu)) {
        state.SkipWithError("the main menu did not load");
        return;
    }
    if (state.range(0)) {
        e->find_path("/Canvas/menu_panel")->set_active(false);
        e->find_path("/Canvas/vehicle_panel")->set_active(true);
    }
    for (int i = 0; i < 50; ++i) e->frame(kFrame);
    for (auto _ : state) e->frame(kFrame);
}
BENCHMARK(BM_MenuFrame)->Arg(0)->Arg(1)->ArgName("carousel")->Unit(benchmark::kMicrosecond);

}  // namespace
