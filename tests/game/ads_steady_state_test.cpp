// Once its ads are loaded, the ad service costs nothing per frame: with both banner views alive
// (one on screen) and both interstitials loaded, a frame allocates no memory.
#include "support/count_allocations.hpp"

#include <gtest/gtest.h>


#include "game/ads_fixture.hpp"


namespace {

using ads_test::AdsTest;

TEST_F(AdsTest, ASteadyFrameWithBannersAndLoadedInterstitialsAllocatesNothing) {
#if !defined(MEDIBOT_COUNTS_ALLOCATIONS)
    GTEST_SKIP() << "allocations are not counted under the address sanitizer";
#endif
    game::AdsControl& a = service();
    run(0.5);
    ASSERT_TRUE(a.default_interstitial() && a.mecpm_interstitial());
    ASSERT_TRUE(a.banner_view()->on_screen());
    ASSERT_TRUE(a.big_banner_view()->loaded());
    long before = test::g_allocations;
    run(2.0);
    EXPECT_EQ(test::g_allocations - before, 0);
    EXPECT_EQ(errors(), 1) << "only the first frame's \"App open ad is not ready yet.\"";
}

}  // namespace
