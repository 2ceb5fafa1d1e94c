/*
 * Steps asynchronous scene loads frame by frame and checks what the running scene sees while a
 * worker thread builds the next one. A test installs a builder that runs on the worker, has a load
 * asked for, advances frames, then reads progress, done, failed or cancelled from the shared
 * handle. The probe component records the threads it was built and started on, which separates
 * building from switching. Counters touched by the worker are atomic, and main_thread has to be
 * set before a probe is made.
 */
#include "engine/scene_loader.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/scene_file.hpp"
#include "support/engine_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// Notes the thread it was made on and the one its moments run on.
struct LoaderProbe : eng::Behaviour {
    static inline std::thread::id main_thread;
    // A default member initialiser runs during construction, so this captures the constructing
    // thread. If main_thread were still the empty id, the comparison would be true even on the
    // main thread.
    bool made_off_main = std::this_thread::get_id() != main_thread;
    bool created_on_main = false;
    int frames = 0;
    void when_created() override { created_on_main = std::this_thread::get_id() == main_thread; }
    void every_frame() override { ++frames; }
};

// The loading screen waits its 5 s before asking for the load; deactivated earlier, it never asks.
struct DelayedLoader : eng::Behaviour {
    std::shared_ptr<eng::AsyncLoad> op;
    void when_enabled() override { start_sequence(load(), "LoadScene"); }
    eng::Seq load() {
        co_await eng::wait(5);
        op = eng::engine().load_scene_async(1);
    }
};

void register_probe() {
    static bool done = [] {
        eng::register_class<LoaderProbe>("LoaderProbe");
        eng::register_class<DelayedLoader>("LoaderTestDelayedLoader");
        return true;
    }();
    (void)done;
}

class SceneLoading : public test::EngineTest {
protected:
    SceneLoading() {
        register_probe();
        LoaderProbe::main_thread = std::this_thread::get_id();
    }

    // A scene in code, built in stages that report how far they got.
    static std::unique_ptr<eng::Scene> staged(const eng::SceneEntry& en, std::atomic<int>& calls) {
        // Counted before any work, so zero proves the worker never entered the builder, while
        // completed rises only after the last of the checkpoints 0.25, 0.5, 0.75 and 1.
        ++calls;
        auto s = std::make_unique<eng::Scene>();
        for (int i = 0; i < 4; ++i) {
            auto& o = *s->roots.emplace_back(std::make_unique<eng::Object>(en.name + std::to_string(i)));
            o.add_component<LoaderProbe>();
            if (!eng::load_checkpoint(0.25f * static_cast<float>(i + 1))) return nullptr;
        }
        ++completed;
        return s;
    }

    LoaderProbe& running_probe() {
        auto& o = e.create_object("old");
        return o.add_component<LoaderProbe>();
    }

    // Static because staged is static, so it carries over between tests in one process; a test has
    // to zero it before reading it. calls starts at 0 with each fixture.
    static inline std::atomic<int> completed{0};
    std::atomic<int> calls{0};
};

TEST_F(SceneLoading, WorkerBuildsOffTheMainThreadAndTheMainThreadSwitches) {
    e.scene_list = {{1, "next", ""}};
    std::atomic<bool> off_main{false};
    e.builder = [&](const eng::SceneEntry& en, std::string&) {
        off_main = std::this_thread::get_id() != LoaderProbe::main_thread;
        eng::log("built on the loading thread");
        return staged(en, calls);
    };
    LoaderProbe& old = running_probe();
    auto op = e.load_scene_async(1);
    op->allow_activation = false;
    // A step of 1/15 per frame: the same bar on every run.
    std::vector<float> bar;
    for (int i = 0; i < 20; ++i) {
        frames(1);
        bar.push_back(op->progress);
    }
    // The bar fills to 0.9 in 15 steps of 0.06: frame 1 shows 0.06, frame 15 shows 0.9, and the
    // last five frames stay there until activation is allowed.
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(bar[static_cast<size_t>(i)], 0.9f * static_cast<float>(i + 1) / 15, 1e-5) << i;
    EXPECT_FLOAT_EQ(bar.back(), 0.9f) << "held behind the closed gate";
    EXPECT_TRUE(off_main);
    EXPECT_TRUE(logged("built on the loading thread")) << "the worker's log line is written by the main thread";
    EXPECT_EQ(old.frames, 20) << "the running scene goes on meanwhile";
    EXPECT_EQ(e.find("next0"), nullptr) << "nothing of the new scene is in the running one yet";

    op->allow_activation = true;
    frames(1);
    EXPECT_TRUE(op->done);
    EXPECT_FLOAT_EQ(op->progress, 1);
    EXPECT_EQ(e.scene().name, "next");
    eng::Object* first = e.find("next0");
    ASSERT_NE(first, nullptr);
    auto* p = first->get_component<LoaderProbe>();
    EXPECT_TRUE(p->made_off_main);
    EXPECT_TRUE(p->created_on_main);
    EXPECT_EQ(calls, 1);
}

TEST_F(SceneLoading, BrokenSceneFileRefusedMidLoadLeavesTheOldSceneRunning) {
    fs::path dir = fs::path(testing::TempDir()) / "medibot_loader_broken";
    fs::create_directories(dir / "scenes");
    {
        std::ofstream f(dir / "scenes" / "late.json");
        f << R"({"objects": [)";
        for (int i = 0; i < 30; ++i) f << R"({"name": "ok)" << i << R"(", "components": [{"type": "LoaderProbe"}]},)";
        f << R"({"name": "bad", "components": [{"type": "NoSuchThing"}]}]})";
    }
    e.scene_list = {{0, "here", ""}, {1, "late", "scenes/late.json"}};
    e.builder = eng::make_file_scene_builder(dir.string());
    LoaderProbe& old = running_probe();
    auto op = e.load_scene_async("late");
    float last = 0;
    int frame = 0;
    // last keeps the progress from before the failing frame, and frame ends as the number of
    // frames run, the failing one included: failing in the 12th leaves 12, so the probe must read
    // 17 after five more. The limit of 40 ends the loop if no failure comes.
    for (; frame < 40 && !op->failed; ++frame) {
        last = op->progress;
        frames(1);
    }
    EXPECT_TRUE(op->failed);
    EXPECT_FALSE(op->done);
    EXPECT_GT(last, 0.3f) << "it was refused mid-load, after the objects before it were built";
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(logged((dir / "scenes/late.json").string() +
                       ": /bad object, component NoSuchThing: unknown component type \"NoSuchThing\""));
    frames(5);
    EXPECT_EQ(old.frames, frame + 5) << "the old scene never stopped";
    EXPECT_NE(e.find("old"), nullptr);
    EXPECT_EQ(e.find("ok0"), nullptr);
    fs::remove_all(dir);
}

TEST_F(SceneLoading, ACancelledLoadStopsAndIsJoined) {
    e.scene_list = {{1, "next", ""}, {2, "other", ""}};
    e.builder = [&](const eng::SceneEntry& en, std::string&) { return staged(en, calls); };
    running_probe();

    // Cancelled in the frame it was asked for: the worker never begins.
    auto early = e.load_scene_async(1);
    early->cancel();
    frames(30);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(early->cancelled);
    EXPECT_EQ(early->worker, nullptr) << "its thread is joined";

    // Cancelled half way: stopped at its next checkpoint, nothing switches.
    auto mid = e.load_scene_async(1);
    // Seven steps of 0.06 put the bar at 0.42, with the load still short of its end; cancel() then
    // returns with the worker already joined, so no frame is needed before checking.
    frames(7);
    EXPECT_GT(mid->progress, 0.3f);
    mid->cancel();
    EXPECT_EQ(mid->worker, nullptr);
    frames(30);
    EXPECT_FALSE(mid->done);
    EXPECT_EQ(e.scene().name, "");

    // Abandoned behind its closed gate (its screen went away): stopped and joined.
    {
        auto gone = e.load_scene_async(1);
        gone->allow_activation = false;
        frames(3);
    }
    // Zeroed once the handle is dropped, so builds finished by earlier tests do not count; a rise
    // from here could only come from the abandoned worker.
    completed = 0;
    frames(30);
    EXPECT_EQ(completed, 0) << "its worker stopped where it was";
    EXPECT_EQ(e.scene().name, "");

    // A newer request replaces one in flight; only the newer switches.
    auto a = e.load_scene_async(1);
    frames(3);
    auto b = e.load_scene_async(2);
    EXPECT_TRUE(a->cancelled);
    frames(16);
    EXPECT_TRUE(b->done);
    EXPECT_EQ(e.scene().name, "other");
    EXPECT_EQ(errors(), 0);
}

TEST_F(SceneLoading, ALoadCancelledBeforeItStartsNeverStarts) {
    e.scene_list = {{1, "next", ""}};
    e.builder = [&](const eng::SceneEntry& en, std::string&) { return staged(en, calls); };
    auto& screen = e.create_object("screen");
    auto& d = screen.add_component<DelayedLoader>();
    // 4.9 s stops just short of the 5 s wait. Deactivating ends the sequence, and the 10 s that
    // follow would show a load that was merely postponed.
    run(4.9);
    screen.set_active(false);
    run(10);
    EXPECT_EQ(d.op, nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(e.scene().name, "");

    screen.set_active(true);
    run(5);
    ASSERT_NE(d.op, nullptr) << "shown again, it waits its 5 s afresh and loads";
    auto op = d.op;  // the screen goes with its scene
    run(0.4);
    EXPECT_TRUE(op->done);
    EXPECT_EQ(e.scene().name, "next");
}

TEST_F(SceneLoading, FreePacingShowsWhatTheWorkerHasDone) {
    e.scene_list = {{1, "next", ""}};
    e.async_pacing = eng::LoadPacing::Free;
    std::atomic<bool> go{false};
    e.builder = [&](const eng::SceneEntry& en, std::string&) {
        while (!go) std::this_thread::yield();
        return staged(en, calls);
    };
    auto op = e.load_scene_async(1);
    frames(20);
    EXPECT_FLOAT_EQ(op->progress, 0) << "a worker that has done nothing shows nothing";
    // The worker is released and then waited for until it stops running, so its checkpoints are
    // all in before frames are counted and the result does not depend on thread timing. Then 14
    // steps of 0.06 give 0.84, and the 15th reaches 0.9 and switches at once, as the gate is open.
    go = true;
    while (op->worker->state() == eng::SceneLoader::State::Running) std::this_thread::yield();
    frames(14);
    EXPECT_NEAR(op->progress, 0.84f, 1e-5) << "the bar still climbs one step a frame";
    EXPECT_FALSE(op->done);
    frames(1);
    EXPECT_TRUE(op->done);
    EXPECT_EQ(e.scene().name, "next");
}

}  // namespace
