/*
 * Entry point of the test programs: MEDIBOT_TEST_LAYER picks which classes are registered, once,
 * before any test runs.
 */
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "engine/registry.hpp"
#if MEDIBOT_TEST_LAYER >= 1
#include "packages/register.hpp"
#endif
#if MEDIBOT_TEST_LAYER >= 2
#include "app/register_all.hpp"
#endif

namespace {
// Every case starts from program-start statics.
class StaticsReset : public ::testing::EmptyTestEventListener {
    // GoogleTest calls this before it constructs the fixture, so the test's engine is built after
    // the statics are reset.
    void OnTestStart(const ::testing::TestInfo&) override { eng::Registry::get().reset_statics(); }
};
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#if MEDIBOT_TEST_LAYER >= 2
    app::register_all();
#elif MEDIBOT_TEST_LAYER == 1
    eng::register_engine_classes();
    pkg::register_packages();
#else
    eng::register_engine_classes();
#endif
    ::testing::UnitTest::GetInstance()->listeners().Append(new StaticsReset);
    return RUN_ALL_TESTS();
}
