// Scene file loading: a 5,000-object scene should build in at most 100 ms.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/scene_file.hpp"
#include "engine/scene_loader.hpp"

namespace {

namespace fs = std::filesystem;
using eng::json;

// Measures scene loading on generated data. The JSON scenes and a prefab are written to a
// temporary directory, and a file scene builder turns them into objects carrying the three
// component types declared here. Two benchmarks time the whole build through a shared routine, and
// a third times engine frames while a build is under way. The classes must be registered before a
// scene is built, since the files refer to them by name.
struct SceneBenchMover : eng::Behaviour {
    float speed = 0;
    eng::Vec3 offset;
    std::string label;
    // Written in the scene files as an object path, absolute or relative.
    eng::Ref<eng::Object> target;
};
struct SceneBenchHealth : eng::Component {
    int hp = 0;
    bool alive = false;
    eng::Color tint;
    // Set from a material name; the files use "stone", which each scene defines in its materials.
    eng::Material* look = nullptr;
};
struct SceneBenchLinks : eng::Component {
    eng::List<eng::Ref<eng::Object>> links;
};

// Class and field names here must match the "type" and "fields" keys that the generators below
// write. The benchmark library may call a benchmark function several times, so the static limits
// registration to once per process.
void register_once() {
    static bool done = [] {
        eng::register_class<SceneBenchMover>("SceneBenchMover")
            .field("speed", &SceneBenchMover::speed)
            .field("offset", &SceneBenchMover::offset)
            .field("label", &SceneBenchMover::label)
            .field("target", &SceneBenchMover::target);
        eng::register_class<SceneBenchHealth>("SceneBenchHealth")
            .field("hp", &SceneBenchHealth::hp)
            .field("alive", &SceneBenchHealth::alive)
            .field("tint", &SceneBenchHealth::tint)
            .field("look", &SceneBenchHealth::look);
        eng::register_class<SceneBenchLinks>("SceneBenchLinks").field("links", &SceneBenchLinks::links);
        return true;
    }();
    (void)done;
}

// Three components per object, with absolute and relative references.
json components(int g, int i, int per_group) {
    // The item's own absolute path, used as the last link. For g = 2 and i = 5 it is "/Group
    // 2/Item 5".
    std::string self = "/Group " + std::to_string(g) + "/Item " + std::to_string(i);
    // The target is the item of the same number in the next group, and the last group wraps round
    // to the first: item 5 of group 49 points at "/Group 0/Item 5". References therefore run both
    // forwards and backwards through the file. Every third health component, starting with item 0,
    // is disabled.
    return json::array(
        {{{"type", "SceneBenchMover"},
          {"fields",
           {{"speed", 1.5 + i},
            {"offset", {i, g, 0.5}},
            {"label", "item " + std::to_string(i)},
            {"target", "/Group " + std::to_string((g + 1) % 50) + "/Item " + std::to_string(i % per_group)}}}},
         {{"type", "SceneBenchHealth"},
          {"enabled", i % 3 != 0},
          {"fields", {{"hp", 100}, {"alive", true}, {"tint", {1, 0.5, 0.25, 1}}, {"look", "stone"}}}},
         {{"type", "SceneBenchLinks"}, {"fields", {{"links", {"..", "../Item 0", ".", self}}}}}});
}

// 50 groups of 99 items, plus the group objects and a camera: 5,001 objects.
std::string plain_scene() {
    json objects = json::array();
    objects.push_back({{"name", "Camera"}, {"tag", "MainCamera"}, {"position", {0, 10, -10}}});
    for (int g = 0; g < 50; ++g) {
        json children = json::array();
        for (int i = 0; i < 99; ++i)
            children.push_back({{"name", "Item " + std::to_string(i)},
                                {"position", {i, 0, g}},
                                {"rotation", {0, i * 3.6, 0}},
                                {"active", i % 7 != 0},
                                {"components", components(g, i, 99)}});
        objects.push_back({{"name", "Group " + std::to_string(g)}, {"children", children}});
    }
    // Both the sky and the health components' look name the material or texture "stone".
    json doc = {{"materials", {{"stone", {{"color", {0.5, 0.5, 0.5, 1}}, {"texture", "stone"}}}}},
                {"sky", "stone"},
                {"objects", objects}};
    return doc.dump(1);
}

// 1,000 instances of a five-object prefab with an override each: 5,000 objects.
std::string prefab_scene() {
    // Each instance overrides the health of its middle wheel only: Car 7 gets hp 7 on "Body/Wheel
    // 1", while its other wheels keep the prefab's 10.
    json objects = json::array();
    for (int i = 0; i < 1000; ++i)
        objects.push_back({{"prefab", "prefabs/car.json"},
                           {"name", "Car " + std::to_string(i)},
                           {"position", {i, 0, 0}},
                           {"overrides", {{"Body/Wheel 1", {{"components", {{"SceneBenchHealth", {{"hp", i}}}}}}}}}});
    json doc = {{"materials", {{"stone", {{"color", {0.5, 0.5, 0.5, 1}}}}}}, {"objects", objects}};
    return doc.dump(1);
}

// Five objects: the car, its body and three wheels. A wheel's target "../.." climbs past the body
// to the car, so the reference stays inside its own instance however many are made.
std::string car_prefab() {
    json wheels = json::array();
    for (int w = 0; w < 3; ++w)
        wheels.push_back({{"name", "Wheel " + std::to_string(w)},
                          {"components",
                           {{{"type", "SceneBenchHealth"}, {"fields", {{"hp", 10}, {"look", "stone"}}}},
                            {{"type", "SceneBenchMover"}, {"fields", {{"target", "../.."}, {"speed", 2}}}}}}});
    json prefab = {
        {"name", "Car"},
        {"components", {{{"type", "SceneBenchLinks"}, {"fields", {{"links", {"./Body/Wheel 0", "./Body"}}}}}}},
        {"children", {{{"name", "Body"}, {"children", wheels}}}}};
    return prefab.dump(1);
}

// Owns the generated asset directory: the constructor writes all the files and the destructor
// removes them, so an instance must outlive any builder that reads from it.
class TempAssets {
public:
    // The process id in the name keeps benchmark processes running at the same time out of each
    // other's directories.
    TempAssets() : dir_(fs::temp_directory_path() / ("medibot_scene_bench_" + std::to_string(::getpid()))) {
        fs::create_directories(dir_ / "scenes");
        fs::create_directories(dir_ / "prefabs");
        write("scenes/plain.json", plain_scene());
        write("scenes/prefabs.json", prefab_scene());
        write("prefabs/car.json", car_prefab());
    }
    ~TempAssets() {
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir() const { return dir_.string(); }
    size_t size(const std::string& f) const { return fs::file_size(dir_ / f); }

private:
    // The temporary stream closes at the end of the statement, so the text is flushed before
    // anything reads the file.
    void write(const std::string& f, const std::string& text) { std::ofstream(dir_ / f) << text; }
    fs::path dir_;
};

// Writing the files and creating the builder happen before the loop, so only the builder call is
// timed. A null scene stops the run with the builder's own error text.
void load(benchmark::State& state, const char* file) {
    register_once();
    TempAssets assets;
    auto builder = eng::make_file_scene_builder(assets.dir());
    eng::SceneEntry entry{0, "bench", file};
    size_t objects = 0;
    for (auto _ : state) {
        std::string error;
        auto scene = builder(entry, error);
        if (!scene) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Counting and destroying the scene happen with the timer stopped, so the result covers
        // building alone.
        state.PauseTiming();
        objects = 0;
        // A lambda cannot name itself, so it receives itself as a parameter in order to recurse
        // into the children.
        auto count = [&](auto& self, const eng::Object& o) -> void {
            ++objects;
            for (auto& c : o.children()) self(self, *c);
        };
        for (auto& r : scene->roots) count(count, *r);
        // Destroyed here on purpose; left to the end of the loop body, the teardown would be
        // timed.
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
    // Size of the scene file alone; for the prefab scene it leaves out the prefab's own file.
    state.counters["file_kB"] = static_cast<double>(assets.size(file)) / 1024.0;
}

void BM_LoadScene5kObjects(benchmark::State& state) { load(state, "scenes/plain.json"); }
void BM_LoadScene5kObjectsFromPrefabs(benchmark::State& state) { load(state, "scenes/prefabs.json"); }

// One frame of the running scene while the 5,000-object scene builds on the loading thread
// (the window's free pacing): what a player's frame pays for a background load. The switches
// and unloads between loads are not timed.
void BM_FrameWhileALoadBuilds(benchmark::State& state) {
    register_once();
    // Declared before the engine, so it is destroyed after it and the directory is still there for
    // as long as the engine exists.
    TempAssets assets;
    eng::Engine e;
    e.log.echo = false;
    e.scene_list = {{0, "bench", "scenes/plain.json"}};
    e.builder = eng::make_file_scene_builder(assets.dir());
    e.async_pacing = eng::LoadPacing::Free;
    std::shared_ptr<eng::AsyncLoad> op;
    long frames = 0, loads = 0;
    for (auto _ : state) {
        // True on the first pass, when there is no load yet, and again whenever the current build
        // has got as far as it can while its activation is held back.
        if (!op || op->progress >= 0.9f) {
            state.PauseTiming();
            if (op) {
                op->allow_activation = true;
                e.frame(0.02f);  // switches, unloading the last one
                if (!op->done) {
                    state.SkipWithError("the load did not switch");
                    return;
                }
            }
            op = e.load_scene_async(0);
            // Holds the finished scene back, so the switch happens only in the untimed frame above
            // and not in a timed one.
            op->allow_activation = false;
            ++loads;
            state.ResumeTiming();
        }
        e.frame(0.02f);
        ++frames;
        if (op->failed) {
            state.SkipWithError("the load failed");
            return;
        }
    }
    // The first pass starts a load, so the divisor is at least 1 here. 300 frames over 4 loads
    // would give 75; the last load may be cut short by the end of the run.
    state.counters["frames_per_load"] = static_cast<double>(frames) / static_cast<double>(loads);
}

BENCHMARK(BM_LoadScene5kObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScene5kObjectsFromPrefabs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWhileALoadBuilds)->Unit(benchmark::kMicrosecond);

}  // namespace
