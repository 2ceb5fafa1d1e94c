// Checks on the engine's own bookkeeping stop debug builds, with their message.
#include <gtest/gtest.h>

#include "engine/assert.hpp"

namespace {

TEST(EngineAssert, StopsDebugBuildsWithItsMessageAndCostsReleaseBuildsNothing) {
#ifdef NDEBUG
    int evaluated = 0;
    ENG_ASSERT(++evaluated == 0, "never checked");
    EXPECT_EQ(evaluated, 0) << "release builds do not evaluate the check";
#else
    int two = 2;
    EXPECT_DEATH(ENG_ASSERT(two + 1 == 4, "arithmetic is broken"),
                 "engine fault: arithmetic is broken \\(two \\+ 1 == 4\\)");
    ENG_ASSERT(two == 2, "a holding check goes on");
#endif
}

}  // namespace
