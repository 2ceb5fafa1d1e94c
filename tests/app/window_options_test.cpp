// The window size option.
#include <gtest/gtest.h>

#include "app/window_app.hpp"

namespace {

// Checks that a window size is read as two whole numbers joined by x or X, with nothing before,
// between or after them, and that sizes such as 159x120 are refused.
TEST(WindowOption, SizeIsWidthByHeightWithinSaneLimits) {
    struct Case {
        const char* text;
        bool ok;
        int w, h;
    };
    const Case cases[] = {
        {"1280x720", true, 1280, 720}, {"1920X1080", true, 1920, 1080}, {"160x120", true, 160, 120},
        {"159x120", false, 0, 0},      {"800", false, 0, 0},            {"x720", false, 0, 0},
        {"1280x", false, 0, 0},        {"-1280x720", false, 0, 0},      {"1280x720x3", false, 0, 0},
        {"99999999x720", false, 0, 0}, {"1280 x 720", false, 0, 0},     {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from 1, a value no accepted row expects, shows whether a refusal wrote to the
        // output.
        int w = 1, h = 1;
        EXPECT_EQ(app::parse_window_size(c.text, w, h), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(w, c.w) << c.text;
            EXPECT_EQ(h, c.h) << c.text;
        } else {
            EXPECT_EQ(w, 1) << "left alone on refusal: " << c.text;
        }
    }
}

}  // namespace
