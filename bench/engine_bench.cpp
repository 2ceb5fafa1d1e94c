// Frame cost of the engine itself: behaviours, sequences.
#include <benchmark/benchmark.h>

#include "app/register_all.hpp"
#include "engine/engine.hpp"

namespace {

// Times a headless engine frame over 10,000 objects, once with a plain per-frame behaviour on each
// and once with a suspended sequence on each. Both runs register the classes, build the objects
// and run one untimed frame before the loop.
class Spinner : public eng::Behaviour {
public:
    float angle = 0;
    void every_frame() override { angle += eng::time().delta * 90.0f; }
};

class Waiter : public eng::Behaviour {
public:
    using eng::Behaviour::start_sequence;  // the test starts sequences from outside
    long ticks = 0;
    eng::Seq loop() {
        for (;;) {
            ++ticks;
            co_await eng::next_frame();
        }
    }
};

void register_once() {
    // The static's initialiser runs once per process, so the second benchmark, or a repeated call
    // of the first, does not register the classes again.
    static bool done = [] {
        app::register_all();
        eng::register_class<Spinner>("BenchSpinner");
        eng::register_class<Waiter>("BenchWaiter");
        return true;
    }();
    (void)done;
}

void BM_FrameWith10kBehaviours(benchmark::State& state) {
    register_once();
    eng::Engine e;
    e.log.echo = false;
    for (int i = 0; i < 10000; ++i) e.create_object("o").add_component<Spinner>();
    // Untimed, which keeps any first-frame work out of the measurement.
    e.frame(0.02f);
    for (auto _ : state) e.frame(0.02f);
}
BENCHMARK(BM_FrameWith10kBehaviours)->Unit(benchmark::kMicrosecond);

void BM_Advance10kSequences(benchmark::State& state) {
    register_once();
    eng::Engine e;
    e.log.echo = false;
    for (int i = 0; i < 10000; ++i) {
        auto& w = e.create_object("o").add_component<Waiter>();
        w.start_sequence(w.loop(), "loop");
    }
    e.frame(0.02f);
    for (auto _ : state) e.frame(0.02f);
}
BENCHMARK(BM_Advance10kSequences)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies the program's main, which the other benchmark files do not define.
BENCHMARK_MAIN();
