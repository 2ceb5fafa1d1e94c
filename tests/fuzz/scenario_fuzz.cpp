// The scenario language: the input is a scenario file. One that parses runs against the small
// fixture scenes with every class of the game registered. Only the parser's and the runner's
// public entry points are used, so the runner may change behind them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/register_all.hpp"
#include "app/scenario.hpp"
#include "engine/engine.hpp"
#include "engine/scene_file.hpp"

namespace {

const std::string kAssets = std::string(MEDIBOT_SOURCE_DIR) + "/tests/fixtures/assets";

// Scenarios that ask for hours of play are sound but would only be slow: lines that run frames
// (frames, wait, until, hold) with a count or a time over 500 are skipped. Huge values elsewhere
// (a time scale of 3e38) are exactly what the runner must survive, so they stay.
bool asks_for_long_play(const app::Scenario& s) {
    for (const auto& l : s.lines) {
        if (l.words.empty()) continue;
        const std::string& verb = l.words[0];
        if (verb != "frames" && verb != "wait" && verb != "until" && verb != "hold") continue;
        for (const auto& w : l.words) {
            char* end = nullptr;
            double v = std::strtod(w.c_str(), &end);
            if (end != w.c_str() && *end == '\0' && !(std::fabs(v) <= 500)) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        app::register_all();
        return true;
    }();
    (void)registered;
    app::Scenario s;
    std::string error;
    if (!app::parse_scenario_text("fuzz.scenario", std::string(reinterpret_cast<const char*>(data), size), s, error))
        return 0;
    if (asks_for_long_play(s)) return 0;
    eng::Engine e;
    e.log.echo = false;
    eng::use_assets(e, kAssets);
    app::ScenarioRunner runner(e, 0.02f);
    (void)runner.run(s);
    return 0;
}
