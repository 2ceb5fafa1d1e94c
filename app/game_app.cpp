/*
 * Reads the command line into an Options and then plays what it asks for: a scripted scenario, the
 * automatic player or a plain run. parse_command_line comes first and gives -1 when run should
 * follow, or an exit code to leave with. run then applies the ads settings, builds one Engine,
 * gives it preferences, an app object and assets, and only after that opens a scene. That same
 * Engine goes through the later stages, so a window can carry on from the state a scenario left.
 * Headless runs step frames here or in the autoplay functions, while windowed runs end in
 * run_window.
 */
#include "app/game_app.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/autoplay.hpp"
#include "app/register_all.hpp"
#include "app/scenario.hpp"
#include "app/window_app.hpp"
#include "platform/asset_folder.hpp"
#include "platform/scene_renderer.hpp"
#include "engine/engine.hpp"
#include "engine/scene_file.hpp"
#include "packages/ads/ads.hpp"
#include "packages/consent/consent.hpp"

namespace app {

namespace {

// A number within [lo, hi]; CLI11's own range check lets not-a-number through.
CLI::Validator finite_range(double lo, double hi) {
    // A CLI11 validator returns an empty string to accept a value and the error text to refuse it.
    return CLI::Validator(
        [lo, hi](const std::string& s) -> std::string {
            char* end = nullptr;
            double v = std::strtod(s.c_str(), &end);
            // An empty text also leaves end on the terminating zero, with v at 0, so it needs its
            // own test or a range holding 0 would take it. "0.5s" stops at the s and is refused.
            // strtod reads "nan" as a number, and both range comparisons are false for it, so only
            // isfinite turns it away.
            if (s.empty() || *end != '\0' || !std::isfinite(v) || v < lo || v > hi)
                return fmt::format("expected a number from {:g} to {:g}, found \"{}\"", lo, hi, s);
            return {};
        },
        fmt::format("NUMBER in [{:g} - {:g}]", lo, hi));
}

// Binds each option to a field of o by reference, so o must outlive the parse. Parsing and
// command_line_help share it, which keeps the help text in step with what is accepted.
// asset_folders only fills in the help text; the search itself comes after parsing.
void describe(CLI::App& cli, Options& o, const std::vector<std::string>& asset_folders) {
    cli.set_version_flag("--version", std::string("medibot ") + MEDIBOT_VERSION);
    cli.add_flag("--headless", o.headless, "Run without a window, with a fixed frame time and a simulated clock");
    cli.add_option("--data-dir", o.data_dir, "Folder for saved progress (default: the user's data folder)");
    cli.add_option("--assets", o.assets_dir,
                   fmt::format("Folder with the scene list, scenes and prefabs (default: the first one holding "
                               "scenes.json of {})",
                               fmt::join(asset_folders, ", ")))
        ->check(CLI::ExistingDirectory);
    cli.add_option("--frame-time", o.frame_time, "Seconds per frame when headless (default 0.02)")
        ->check(finite_range(0.001, 1.0));
    cli.add_option("--scenario", o.scenario,
                   "Play a scenario script and check it (headless, unless --screenshot or --bench-frames draws "
                   "where it ends)")
        ->check(CLI::ExistingFile);
    cli.add_option("--frames", o.frames,
                   fmt::format("Frames to run without a scenario, then quit; 0 (the default) runs until the game "
                               "or the player quits (with --screenshot: 60 frames); at most {}",
                               kMaxFrames))
        ->check(CLI::Validator(
            [](const std::string& s) -> std::string {
                long v = 0;
                // from_chars skips no spaces and reports a value too big for long through ec, so
                // the whole text must be one number: "60" passes, "60x" and " 60" do not.
                auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
                if (ec != std::errc{} || end != s.data() + s.size() || v < 0 || v > kMaxFrames)
                    return fmt::format("expected a whole number from 0 to {}, found \"{}\"", kMaxFrames, s);
                return {};
            },
            "COUNT"));
    cli.add_flag("--fresh", o.fresh, "Keep preferences in memory only: nothing is read or saved");
    cli.add_option("--scene", o.scene, "Start in this scene, by name or build index (default: index 0)");
    // This option has no variable of its own: the check stores width and height in o as it tests
    // them.
    cli.add_option("--window", "Window size, WIDTHxHEIGHT (default 1280x720)")
        ->check([&o](const std::string& s) {
            return parse_window_size(s, o.window_width, o.window_height)
                       ? std::string()
                       : "expected WIDTHxHEIGHT between 160x120 and 16384x16384, such as 1280x720";
        });
    cli.add_flag("--fullscreen", o.fullscreen, "Fill the screen");
    cli.add_option("--screenshot", o.screenshot,
                   "Save the window as a PNG after --frames frames (default 60; after a scenario, 1), then quit");
    cli.add_option("--autoplay", o.autoplay,
                   "Let the automatic player play: a level number, or \"all\" for levels 1 to 10 in order")
        ->check([](const std::string& v) {
            // Leaves run with just two forms to handle, "all" or a whole number from 1 to 10, so
            // its std::stoi cannot throw on a parsed value.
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
            // q is scratch: only whether the name is known counts here, and o.quality keeps the
            // text.
            plat::Quality q;
            return plat::parse_quality(s, q) ? std::string() : "expected low, medium or high";
        });
    cli.add_option("--bench-frames", o.bench_frames,
                   "After the scenario or --frames, draw this many frames, each finished on the GPU, print the "
                   "median, 95th percentile and worst frame time, then quit")
        ->check(CLI::Range(1L, 1000000L));
    cli.add_flag("--gles", o.gles, "Draw with OpenGL ES 3.0, as on phones, instead of desktop OpenGL 3.3");
    cli.add_flag("--inspector", o.inspector, "Start with the inspector shown (F1 shows and hides it)");
    cli.add_flag("--offline", o.offline, "Play as a device without internet access (no consent step, no ads)");
    cli.add_option("--ads-options", o.ads_options, "House-ads and consent settings file (see docs/ads.md)")
        ->check(CLI::ExistingFile);
    // Makes --ads-fill, --ads-latency and so on. Each use appends a name and value pair, so the
    // order of the command line is kept. name is captured as a pointer, which stays valid after
    // the loop because it points to a string literal.
    for (const char* name : {"fill", "latency", "fail", "close-after"})
        cli.add_option_function<std::string>(
            std::string("--ads-") + name,
            [&o, name](const std::string& v) { o.ads_settings.emplace_back(name, v); },
            std::string("House ads: ") + name + " (see docs/ads.md)");
    cli.add_option("--consent-region", o.consent_region, "Whether the player's consent is required here")
        ->check(CLI::IsMember({"required", "not-required"}));
}

constexpr const char* kAbout = "Medibot: drive the ambulance, walk and fly the robot, bring the patient to the hospital.";

}  // namespace

// Returns -1 to go on to run, otherwise the exit code of the process.
int parse_command_line(int argc, const char* const* argv, Options& o) {
    CLI::App cli{kAbout};
    const std::vector<std::string> asset_folders = plat::asset_folder_candidates(plat::program_folder());
    // Emptied first, so that after parsing an empty value means --assets was not given.
    o.assets_dir.clear();
    describe(cli, o, asset_folders);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version arrive here as well: CLI11 throws them as ParseErrors, and exit
        // prints their text and returns 0. They therefore work without an assets folder, which is
        // looked for further down.
        return cli.exit(e);
    }
    // --level alone switches the automatic player on: --level 3 gives autoplay "3".
    if (o.level > 0 && o.autoplay.empty()) o.autoplay = std::to_string(o.level);
    // A scenario runs headless, unless a window is to show where it ends.
    if (!o.scenario.empty() && o.screenshot.empty() && o.bench_frames <= 0) o.headless = true;
    if (o.assets_dir.empty()) o.assets_dir = plat::find_asset_folder(asset_folders);
    if (o.assets_dir.empty()) {
        fmt::print(stderr, "No game assets found (looked in {}); name their folder with --assets\n",
                   fmt::join(asset_folders, ", "));
        return 1;
    }
    return -1;
}

std::string command_line_help() {
    CLI::App cli{kAbout};
    // A throwaway target for the bindings; nothing is parsed into it.
    Options o;
    describe(cli, o, plat::asset_folder_candidates(plat::program_folder()));
    return cli.help();
}

// The settings file goes in first, then the single --ads- values in command-line order, then the
// consent region. The first failure stops the rest and returns false.
bool apply_ads_settings(const Options& o, std::string& error) {
    if (!o.ads_options.empty() && !pkg::ads::load_options_file(o.ads_options, error)) return false;
    for (const auto& [name, value] : o.ads_settings)
        if (!pkg::ads::set_option(name, value, error)) return false;
    return o.consent_region.empty() || pkg::consent::set_region(o.consent_region, error);
}

int run(const Options& o) {
    register_all();
    std::string settings_error;
    // Done before the engine exists, so a refused setting ends the run before the preferences file
    // is opened.
    if (!apply_ads_settings(o, settings_error)) {
        fmt::print(stderr, "{}\n", settings_error);
        return 1;
    }
    eng::Engine e;
    std::string data = o.data_dir.empty() ? eng::default_data_dir() : o.data_dir;
    // With --fresh the engine keeps the preferences it was built with, and prefs.db is not opened.
    if (!o.fresh) e.prefs = eng::open_prefs_file((std::filesystem::path(data) / "prefs.db").string(), e.log);
    // A scenario never opens addresses or quits for real, also when a window draws its end.
    if (o.headless || !o.scenario.empty()) e.app = std::make_unique<eng::HeadlessApp>();
    else e.app = std::make_unique<eng::DesktopApp>();
    // The cast is unchecked and also runs on a DesktopApp, so that class has to stay derived from
    // HeadlessApp.
    static_cast<eng::HeadlessApp&>(*e.app).reachable = !o.offline;
    eng::use_assets(e, o.assets_dir);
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
        fmt::print("{}: all checks held ({} frames, {:.2f} s of game time)\n", printable(o.scenario), e.time.frame,
                   e.time.time);
        // With a window wanted, control falls through with the scenario's last scene still open;
        // the scene opening below is skipped for that reason.
        if (o.headless) return 0;
    }

    // The automatic player: one level, or the whole road from the first scene.
    std::function<int(float)> player;
    if (!o.autoplay.empty()) {
        // A level given by --level wins over --autoplay: "all" with --level 3 plays level 3 alone.
        bool all = o.autoplay == "all" && o.level == 0;
        // Levels count from 1 here and from 0 in the calls below, so --autoplay 5 passes index 4.
        // The 1 for "all" is a filler, as that path does not use level.
        int level = o.level > 0 ? o.level : all ? 1 : std::stoi(o.autoplay);
        if (o.headless) return all ? autoplay_all(e, dt, stdout) : autoplay_level(e, dt, level - 1, stdout);
        if (all) {
            const eng::SceneEntry* first = e.find_scene(0);
            if (!first || !e.open_scene_now(*first)) return 2;
            // std::function needs a copyable callable, hence shared_ptr. Road keeps a reference to
            // e, which is declared before player and so outlives it.
            player = [road = std::make_shared<Road>(e, stdout)](float step) { return road->step(step); };
        } else {
            if (int r = open_level(e, level - 1, stdout); r != 0) return r;
            player = [a = std::make_shared<Autoplay>(e, stdout)](float step) {
                // Translates the result to the convention Road::step uses: -1 to keep playing, 0
                // or more as the exit code.
                switch (a->step(step)) {
                    case Autoplay::Result::Won: return 0;
                    case Autoplay::Result::Lost: fmt::print("lost: {}\n", a->reason()); return 1;
                    default: return -1;
                }
            };
        }
    }

    if (o.scenario.empty() && !player) {
        // The first scene: --scene by build index or name, else index 0, else the first one listed
        // (while the front-end scenes are not built, that is the gameplay scene).
        int index = 0;
        auto [end, ec] = std::from_chars(o.scene.data(), o.scene.data() + o.scene.size(), index);
        // "2" is a build index, while "2nd" is not read to its end and is looked up as a name.
        // from_chars fails on an empty text and leaves index at 0, so that case is let through
        // explicitly.
        bool by_index = o.scene.empty() || (ec == std::errc{} && end == o.scene.data() + o.scene.size());
        const eng::SceneEntry* first = by_index ? e.find_scene(index) : e.find_scene(o.scene);
        // Only the default falls back to the first listed scene; a scene asked for and not found
        // is an error.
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
        w.inspector = o.inspector;
        if (!o.scenario.empty() && w.frames <= 0) w.frames = 1;  // the picture of where the scenario ended
        // Screenshots and measurements step a fixed frame time, so the same run shows the same.
        if (!o.screenshot.empty() || o.bench_frames > 0) w.fixed_dt = dt;
        // Empty unless --autoplay was given.
        w.before_frame = player;
        return run_window(e, w);
    }
    auto* headless = dynamic_cast<eng::HeadlessApp*>(e.app.get());
    // Reached only by a plain headless run, since scenarios and autoplay have returned by now.
    // With frames at 0 the count sets no limit, and a quit request ends the loop once the frame
    // that made it is complete.
    for (long i = 0; o.frames == 0 || i < o.frames; ++i) {
        e.frame(dt);
        if (headless && headless->quit_requested) break;
    }
    return 0;
}

}  // namespace app
