// The frame-time read-out's figures.
#include <gtest/gtest.h>

#include "app/window_app.hpp"

namespace {

// An even count takes the mean of the middle two, (2 + 3) / 2 = 2.5. The 95th percentile is an
// actual sample, not interpolated: 95 out of 1 to 100. No samples give zeros.
TEST(FrameTimes, MedianNinetyFifthPercentileAndWorst) {
    struct Case {
        std::vector<double> ms;
        double median, p95, worst;
    };
    std::vector<double> hundred;
    // Filled from high to low, so the figures come out right only if order does not matter.
    for (int i = 100; i >= 1; --i) hundred.push_back(i);
    const Case cases[] = {
        {{}, 0, 0, 0},
        {{7}, 7, 7, 7},
        {{3, 1, 2}, 2, 3, 3},
        {{4, 1, 3, 2}, 2.5, 4, 4},
        {hundred, 50.5, 95, 100},
    };
    for (Case c : cases) {
        app::FrameTimes t = app::summarise_frame_times(c.ms);
        EXPECT_DOUBLE_EQ(t.median, c.median) << c.ms.size();
        EXPECT_DOUBLE_EQ(t.p95, c.p95) << c.ms.size();
        EXPECT_DOUBLE_EQ(t.worst, c.worst) << c.ms.size();
    }
}

}  // namespace
