// One physics step of a busy level: 200 rigid bodies and 50 trigger volumes.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/engine.hpp"
#include "engine/physics.hpp"

namespace {

struct Level {
    std::unique_ptr<eng::Engine> e;

    explicit Level(int bodies = 200, int volumes = 50) {
        eng::register_engine_classes();
        e = std::make_unique<eng::Engine>();
        e->log.echo = false;
        if (bodies == 0 && volumes == 0) return;  // the empty world
        eng::Object& g = e->create_object("ground");
        g.set_position({0, -0.5f, 0});
        g.add_component<eng::BoxCollider>().size = {200, 1, 200};
        // Bodies in a loose grid, mixed shapes, dropping onto the ground and onto each other.
        for (int i = 0; i < bodies; ++i) {
            eng::Object& o = e->create_object("body");
            float x = static_cast<float>(i % 10) * 1.6f - 8, z = static_cast<float>((i / 10) % 10) * 1.6f - 8;
            float y = 0.6f + static_cast<float>(i / 100) * 1.3f + 0.05f * static_cast<float>(i % 7);
            o.set_position({x, y, z});
            o.set_rotation(eng::Quat::euler(0, 13.0f * static_cast<float>(i), 0));
            switch (i % 3) {
                case 0: o.add_component<eng::BoxCollider>(); break;
                case 1: o.add_component<eng::SphereCollider>(); break;
                default: {
                    auto& c = o.add_component<eng::CapsuleCollider>();
                    c.center = {0, 0.5f, 0};
                    c.height = 1.5f;
                    c.radius = 0.4f;
                }
            }
            auto& rb = o.add_component<eng::Rigidbody>();
            rb.freeze_rotation = i % 3 == 2;  // the capsules stand like the robot
        }
        // Volumes over the grid, so that bodies sit inside some of them.
        for (int i = 0; i < volumes; ++i) {
            eng::Object& v = e->create_object("volume");
            v.set_position({static_cast<float>(i % 10) * 3.2f - 16, 1, static_cast<float>(i / 10) * 3.2f - 8});
            auto& b = v.add_component<eng::BoxCollider>();
            b.size = {2, 2, 2};
            b.is_trigger = true;
        }
    }
    void step() { e->physics->step(eng::Time::fixed_delta); }
};

// Falling, landing and settling: each scene runs 3 s of steps, then a fresh one is built.
void BM_PhysicsStepBusy(benchmark::State& state) {
    std::unique_ptr<Level> level;
    int n = 0;
    for (auto _ : state) {
        if (n % 150 == 0) {
            state.PauseTiming();
            level = std::make_unique<Level>();
            state.ResumeTiming();
        }
        level->step();
        ++n;
    }
    state.counters["contacts"] = eng::physics_stats().contacts;
}
BENCHMARK(BM_PhysicsStepBusy)->Unit(benchmark::kMicrosecond);

// The same level once it has come to rest.
void BM_PhysicsStepSettled(benchmark::State& state) {
    Level level;
    for (int i = 0; i < 400; ++i) level.step();
    for (auto _ : state) level.step();
    state.counters["awake"] = eng::physics_stats().awake;
}
BENCHMARK(BM_PhysicsStepSettled)->Unit(benchmark::kMicrosecond);

void BM_PhysicsStepEmpty(benchmark::State& state) {
    Level level(0, 0);
    for (auto _ : state) level.step();
}
BENCHMARK(BM_PhysicsStepEmpty)->Unit(benchmark::kNanosecond);

// The robot's ground test in that level.
void BM_PhysicsGroundTest(benchmark::State& state) {
    Level level;
    for (int i = 0; i < 100; ++i) level.step();
    eng::RaycastHit hit;
    for (auto _ : state) benchmark::DoNotOptimize(eng::sphere_cast({0.3f, 1.0f, 0.2f}, 0.4f, {0, -1, 0}, 0.6f, hit));
}
BENCHMARK(BM_PhysicsGroundTest)->Unit(benchmark::kMicrosecond);

}  // namespace
