#pragma once
// A headless engine with a fixed frame time and a simulated clock.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.hpp"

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
    int errors() const {
        int n = 0;
        for (auto& l : e.log.lines()) n += l.level == eng::LogLevel::Error;
        return n;
    }

    eng::Engine e;
    float dt = 0.02f;
};

}  // namespace test
