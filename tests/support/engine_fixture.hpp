#pragma once
// A headless engine with a fixed frame time and a simulated clock.
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <string_view>

#include "engine/engine.hpp"
#include "engine/scene_file.hpp"

namespace test {

class EngineTest : public ::testing::Test {
protected:
    EngineTest() { e.log.echo = false; }

    // Runs whole frames until `seconds` of real time have passed.
    void run(double seconds) {
        long n = std::lround(seconds / dt);
        for (long i = 0; i < n; ++i) e.frame(dt);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) e.frame(dt);
    }
    bool logged(std::string_view exact) const { return e.log.has(exact); }
    bool logged_part(std::string_view part) const { return e.log.has_part(part); }
    // The first error line of the log, "" without one.
    std::string first_error() const {
        for (auto& l : e.log.lines())
            if (l.level == eng::LogLevel::Error) return l.text;
        return "";
    }
    // Opens a scene of the game's own assets by name; the entry, or null when it is not listed or
    // was refused.
    const eng::SceneEntry* open_game_scene(std::string_view name) {
        eng::use_assets(e, std::string(MEDIBOT_SOURCE_DIR) + "/assets");
        const eng::SceneEntry* entry = e.find_scene(name);
        return entry && e.open_scene_now(*entry) ? entry : nullptr;
    }
    int errors() const {
        int n = 0;
        for (auto& l : e.log.lines()) n += l.level == eng::LogLevel::Error;
        return n;
    }

    eng::Engine e;
    float dt = 0.02f;
};

}  // namespace test
