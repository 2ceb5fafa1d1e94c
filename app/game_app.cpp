#include "app/game_app.hpp"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <fmt/format.h>

#include "app/autoplay.hpp"
#include "app/register_all.hpp"
#include "app/scenario.hpp"
#include "app/window_app.hpp"
#include "engine/engine.hpp"
#include "engine/scene_file.hpp"
#include "packages/ads/ads.hpp"
#include "packages/consent/consent.hpp"

namespace app {

bool apply_ads_settings(const Options& o, std::string& error) {
    if (!o.ads_options.empty() && !pkg::ads::load_options_file(o.ads_options, error)) return false;
    for (const auto& [name, value] : o.ads_settings)
        if (!pkg::ads::set_option(name, value, error)) return false;
    return o.consent_region.empty() || pkg::consent::set_region(o.consent_region, error);
}

int run(const Options& o) {
    register_all();
    std::string settings_error;
    if (!apply_ads_settings(o, settings_error)) {
        fmt::print(stderr, "{}\n", settings_error);
        return 1;
    }
    eng::Engine e;
    e.assets_dir = o.assets_dir;
    std::string data = o.data_dir.empty() ? eng::default_data_dir() : o.data_dir;
    if (!o.fresh) e.prefs = eng::open_prefs_file((std::filesystem::path(data) / "prefs.db").string(), e.log);
    // A scenario never opens addresses or quits for real, also when a window draws its end.
    if (o.headless || !o.scenario.empty()) e.app = std::make_unique<eng::HeadlessApp>();
    else e.app = std::make_unique<eng::DesktopApp>();
    static_cast<eng::HeadlessApp&>(*e.app).reachable = !o.offline;
    e.scene_list = eng::load_scene_list(o.assets_dir, e.log);
    e.builder = eng::make_file_scene_builder(o.assets_dir);
    // Headless runs keep background loads in step with the frames; a window never waits for them.
    if (!o.headless) e.async_pacing = eng::LoadPacing::Free;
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
        if (o.headless) return 0;
    }

    std::unique_ptr<Autoplay> player;
    if (!o.autoplay.empty()) {
        int level = o.autoplay == "all" ? 1 : std::stoi(o.autoplay);
        if (o.level > 0) level = o.level;
        if (o.headless) return autoplay_level(e, dt, level - 1, stdout);
        if (int r = open_level(e, level - 1, stdout); r != 0) return r;
        player = std::make_unique<Autoplay>(e, stdout);
    }

    if (o.scenario.empty() && !player) {
        // The first scene: --scene by build index or name, else index 0, else the first one listed
        // (while the front-end scenes are not built, that is the gameplay scene).
        int index = 0;
        auto [end, ec] = std::from_chars(o.scene.data(), o.scene.data() + o.scene.size(), index);
        bool by_index = o.scene.empty() || (ec == std::errc{} && end == o.scene.data() + o.scene.size());
        const eng::SceneEntry* first = by_index ? e.find_scene(index) : e.find_scene(o.scene);
        if (!first && o.scene.empty() && !e.scene_list.empty()) first = &e.scene_list.front();
        if (!first) {
            if (by_index) fmt::print(stderr, "{}/scenes.json lists no scene with index {}\n", o.assets_dir, index);
            else fmt::print(stderr, "{}/scenes.json lists no scene named \"{}\"\n", o.assets_dir, o.scene);
            return 1;
        }
        if (!e.open_scene_now(*first)) return 1;
    }
    if (!o.headless) {
        WindowOptions w;
        w.width = o.window_width;
        w.height = o.window_height;
        w.fullscreen = o.fullscreen;
        w.screenshot = o.screenshot;
        w.frames = o.frames;
        w.quality = o.quality;
        w.bench_frames = o.bench_frames;
        w.gles = o.gles;
        if (!o.scenario.empty() && w.frames <= 0) w.frames = 1;  // the picture of where the scenario ended
        // Screenshots and measurements step a fixed frame time, so the same run shows the same.
        if (!o.screenshot.empty() || o.bench_frames > 0) w.fixed_dt = dt;
        return run_window(e, w);
    }
    auto* headless = dynamic_cast<eng::HeadlessApp*>(e.app.get());
    for (long i = 0; o.frames < 0 || i < o.frames; ++i) {
        e.frame(dt);
        if (headless && headless->quit_requested) break;
    }
    return 0;
}

}  // namespace app
