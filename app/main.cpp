#include <CLI/CLI.hpp>
#include <charconv>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/game_app.hpp"
#include "app/window_app.hpp"
#include "platform/asset_folder.hpp"
#include "platform/scene_renderer.hpp"

int main(int argc, char** argv) {
    CLI::App cli{"Medibot: drive the ambulance, walk and fly the robot, bring the patient to the hospital."};
    app::Options o;
    cli.set_version_flag("--version", std::string("medibot ") + MEDIBOT_VERSION);
    cli.add_flag("--headless", o.headless, "Run without a window, with a fixed frame time and a simulated clock");
    cli.add_option("--data-dir", o.data_dir, "Folder for saved progress (default: the user's data folder)");
    const std::vector<std::string> asset_folders = plat::asset_folder_candidates(plat::program_folder());
    o.assets_dir.clear();
    cli.add_option("--assets", o.assets_dir,
                   fmt::format("Folder with the scene list, scenes and prefabs (default: the first one holding "
                               "scenes.json of {})",
                               fmt::join(asset_folders, ", ")))
        ->check(CLI::ExistingDirectory);
    cli.add_option("--frame-time", o.frame_time, "Seconds per frame when headless")->check(CLI::Range(0.001, 1.0));
    cli.add_option("--scenario", o.scenario, "Play a scenario script and check it (headless, unless --screenshot or --bench-frames draws where it ends)")
        ->check(CLI::ExistingFile);
    cli.add_option("--frames", o.frames, "Frames to run without a scenario, then quit");
    cli.add_flag("--fresh", o.fresh, "Keep preferences in memory only: nothing is read or saved");
    cli.add_option("--scene", o.scene, "Start in this scene, by name or build index (default: index 0)");
    cli.add_option("--window", "Window size, WIDTHxHEIGHT (default 1280x720)")
        ->check([&o](const std::string& s) {
            return app::parse_window_size(s, o.window_width, o.window_height)
                       ? std::string()
                       : "expected WIDTHxHEIGHT between 160x120 and 16384x16384, such as 1280x720";
        });
    cli.add_flag("--fullscreen", o.fullscreen, "Fill the screen");
    cli.add_option("--screenshot", o.screenshot, "Save the window as a PNG after --frames frames (default 60; after a scenario, 1), then quit");
    cli.add_option("--autoplay", o.autoplay,
                   "Let the automatic player play: a level number, or \"all\" for levels 1 to 10 in order")
        ->check([](const std::string& v) {
            if (v == "all") return std::string();
            int n = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            return ec == std::errc{} && end == v.data() + v.size() && n >= 1 && n <= 10
                       ? std::string()
                       : std::string("expected a level number from 1 to 10, or all");
        });
    cli.add_option("--level", o.level, "With --autoplay: the level to play (default: the next one unlocked)")
        ->check(CLI::Range(1, 10));
    cli.add_option("--quality", o.quality, "Picture quality: low, medium or high (default: the saved choice, else "
                                           "measured over the first frames)")
        ->check([](const std::string& s) {
            plat::Quality q;
            return plat::parse_quality(s, q) ? std::string() : "expected low, medium or high";
        });
    cli.add_option("--bench-frames", o.bench_frames,
                   "After the scenario or --frames, draw this many frames, each finished on the GPU, print the "
                   "median, 95th percentile and worst frame time, then quit")
        ->check(CLI::Range(1L, 1000000L));
    cli.add_flag("--gles", o.gles, "Draw with OpenGL ES 3.0, as on phones, instead of desktop OpenGL 3.3");
    cli.add_flag("--offline", o.offline, "Play as a device without internet access (no consent step, no ads)");
    cli.add_option("--ads-options", o.ads_options, "House-ads and consent settings file (see docs/ads.md)")
        ->check(CLI::ExistingFile);
    for (const char* name : {"fill", "latency", "fail", "close-after"})
        cli.add_option_function<std::string>(
            std::string("--ads-") + name,
            [&o, name](const std::string& v) { o.ads_settings.emplace_back(name, v); },
            std::string("House ads: ") + name + " (see docs/ads.md)");
    cli.add_option("--consent-region", o.consent_region, "Whether the player's consent is required here")
        ->check(CLI::IsMember({"required", "not-required"}));
    CLI11_PARSE(cli, argc, argv);
    if (o.level > 0 && o.autoplay.empty()) o.autoplay = std::to_string(o.level);
    // A scenario runs headless, unless a window is to show where it ends.
    if (!o.scenario.empty() && o.screenshot.empty() && o.bench_frames <= 0) o.headless = true;
    if (o.assets_dir.empty()) o.assets_dir = plat::find_asset_folder(asset_folders);
    if (o.assets_dir.empty()) {
        fmt::print(stderr, "No game assets found (looked in {}); name their folder with --assets\n",
                   fmt::join(asset_folders, ", "));
        return 1;
    }
    return app::run(o);
}
