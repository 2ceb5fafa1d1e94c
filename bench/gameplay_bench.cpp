// The gameplay scene: one headless frame with level 1 in play (goal: at most 1 ms median), and the
// whole level-1 scenario (goal: at least 200 times faster than real time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/bench_support.hpp"
#include "app/scenario.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "engine/scene_file.hpp"
#include "game/level/Game_Manager_.hpp"
#include "game/level/TimeController.hpp"

namespace {

using bench::kFrame;

// Level 1 after the OK button: the ambulance (and, with_robot, the robot) in the world, the markers waiting.
void BM_GameplayFrame(benchmark::State& state) {
    auto e = bench::game_engine();
    const eng::SceneEntry* entry = e->find_scene("gameplay");
    if (!entry || !e->open_scene_now(*entry)) {
        state.SkipWithError("the gameplay scene did not load");
        return;
    }
    for (int i = 0; i < 50; ++i) e->frame(kFrame);
    game::Game_Manager_::instance->ok_btn();
    if (state.range(0)) game::Game_Manager_::instance->Robot_parent->set_active(true);
    for (int i = 0; i < 50; ++i) e->frame(kFrame);
    // Millions of frames would run the level's clock out; the frame stays one of play.
    game::TimeController::isGamePaused = true;
    for (auto _ : state) e->frame(kFrame);
    if (!game::Game_Manager_::instance->Car_parent->active_in_hierarchy()) state.SkipWithError("the level ended");
    state.counters["bodies"] = eng::physics_stats().bodies;
    state.counters["static_colliders"] = eng::physics_stats().static_colliders;
    state.counters["triggers"] = eng::physics_stats().triggers;
}
BENCHMARK(BM_GameplayFrame)->Arg(0)->Arg(1)->ArgName("with_robot")->Unit(benchmark::kMicrosecond);

// The acceptance scenario of level 1 from the scene start to the complete panel.
void BM_Level1Scenario(benchmark::State& state) {
    app::Scenario s;
    std::string err;
    if (!app::parse_scenario_file(std::string(MEDIBOT_SOURCE_DIR) + "/tests/scenarios/level1.scenario", s, err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    double played = 0, wall = 0;
    for (auto _ : state) {
        auto e = bench::game_engine();
        auto start = std::chrono::steady_clock::now();
        app::ScenarioRunner r(*e, kFrame);
        bool ok = r.run(s);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        played += e->time.real_time;
        if (!ok) {
            state.SkipWithError(r.failure().c_str());
            return;
        }
    }
    state.counters["played_s"] = played / static_cast<double>(state.iterations());
    state.counters["x_real_time"] = wall > 0 ? played / wall : 0;
}
BENCHMARK(BM_Level1Scenario)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
