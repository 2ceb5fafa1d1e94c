#include "app/game_app.hpp"

#include <cstdio>
#include <filesystem>
#include <fmt/format.h>

#include "app/register_all.hpp"
#include "app/scenario.hpp"
#include "engine/engine.hpp"
#include "engine/scene_file.hpp"

namespace app {

int run(const Options& o) {
    register_all();
    eng::Engine e;
    e.assets_dir = o.assets_dir;
    std::string data = o.data_dir.empty() ? eng::default_data_dir() : o.data_dir;
    if (!o.fresh) e.prefs = eng::open_prefs_file((std::filesystem::path(data) / "prefs.db").string(), e.log);
    if (o.headless) e.app = std::make_unique<eng::HeadlessApp>();
    else e.app = std::make_unique<eng::DesktopApp>();
    e.scene_list = eng::load_scene_list(o.assets_dir, e.log);
    e.builder = eng::make_file_scene_builder(o.assets_dir);
    float dt = static_cast<float>(o.frame_time);

    if (!o.scenario.empty()) {
        Scenario s;
        std::string err;
        if (!parse_scenario_file(o.scenario, s, err)) {
            fmt::print(stderr, "{}\n", err);
            return 1;
        }
        ScenarioRunner r(e, dt);
        if (!r.run(s)) {
            fmt::print(stderr, "{}\n", r.failure());
            return 1;
        }
        fmt::print("{}: all checks held ({} frames, {:.2f} s of game time)\n", o.scenario, e.time.frame, e.time.time);
        return 0;
    }

    if (!o.headless) {
        fmt::print(stderr, "This build has no window yet; run it with --headless.\n");
        return 2;
    }
    const eng::SceneEntry* first = e.find_scene(0);
    if (!first) {
        fmt::print(stderr, "{}/scenes.json lists no scene with index 0\n", o.assets_dir);
        return 1;
    }
    if (!e.open_scene_now(*first)) return 1;
    auto* headless = dynamic_cast<eng::HeadlessApp*>(e.app.get());
    for (long i = 0; o.frames < 0 || i < o.frames; ++i) {
        e.frame(dt);
        if (headless && headless->quit_requested) break;
    }
    return 0;
}

}  // namespace app
