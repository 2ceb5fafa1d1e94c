// Every story level: one headless frame in play (goal: at most 0.1 ms median for the busiest), and
// the automatic player winning it (goal: at least 100 times faster than real time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/autoplay.hpp"
#include "bench/bench_support.hpp"
#include "engine/engine.hpp"
#include "engine/scene_file.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/level/Game_Manager_.hpp"
#include "game/level/TimeController.hpp"

namespace {

using bench::kFrame;

// The level after its OK button: the ambulance on the road, the level's markers and set pieces waiting.
void BM_LevelFrame(benchmark::State& state) {
    auto e = bench::game_engine();
    game::level_manager::current_level = static_cast<int>(state.range(0)) - 1;
    const eng::SceneEntry* entry = e->find_scene("gameplay");
    if (!entry || !e->open_scene_now(*entry)) {
        state.SkipWithError("the gameplay scene did not load");
        return;
    }
    for (int i = 0; i < 50; ++i) e->frame(kFrame);
    game::Game_Manager_::instance->ok_btn();
    for (int i = 0; i < 50; ++i) e->frame(kFrame);
    game::TimeController::isGamePaused = true;  // millions of frames would run the clock out
    for (auto _ : state) e->frame(kFrame);
    game::level_manager::current_level = 0;
}
BENCHMARK(BM_LevelFrame)->DenseRange(1, 10)->ArgName("level")->Unit(benchmark::kMicrosecond);

// The automatic player from the level's start to its complete panel.
void BM_AutoplayLevel(benchmark::State& state) {
    double played = 0, wall = 0;
    for (auto _ : state) {
        auto e = bench::game_engine();
        auto start = std::chrono::steady_clock::now();
        int r = app::autoplay_level(*e, kFrame, static_cast<int>(state.range(0)) - 1, nullptr);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        played += e->time.real_time;
        if (r != 0) {
            state.SkipWithError("the automatic player did not win");
            break;
        }
    }
    game::level_manager::current_level = 0;
    state.counters["played_s"] = played / static_cast<double>(state.iterations());
    state.counters["x_real_time"] = wall > 0 ? played / wall : 0;
}
BENCHMARK(BM_AutoplayLevel)->DenseRange(1, 10)->ArgName("level")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
