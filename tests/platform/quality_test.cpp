// The picture-quality choice: tiers by name, what each costs, and the settings-panel operations.
#include <gtest/gtest.h>

#include "engine/interface.hpp"
#include "platform/graphics_quality.hpp"
#include "platform/scene_renderer.hpp"
#include "platform/ui_layout.hpp"
#include "support/engine_fixture.hpp"

namespace {

using plat::Quality;

// Checks that names survive a round trip, then compares the tiers field by field. Low and medium
// may share a shadow tap count, but high must take more than medium.
TEST(Quality, NamesReadBackAndEachTierCostsLessThanTheOneAbove) {
    for (Quality q : {Quality::Low, Quality::Medium, Quality::High}) {
        Quality back = Quality::Low;
        ASSERT_TRUE(plat::parse_quality(plat::quality_name(q), back));
        EXPECT_EQ(back, q);
    }
    Quality untouched = Quality::Medium;
    // Matching is exact: a capital letter, a trailing space or an empty name is refused, and a
    // refused name leaves the output argument as it was.
    for (const char* bad : {"", "High", "ultra", "low "}) EXPECT_FALSE(plat::parse_quality(bad, untouched)) << bad;
    EXPECT_EQ(untouched, Quality::Medium);

    auto low = plat::quality_settings(Quality::Low), mid = plat::quality_settings(Quality::Medium),
         high = plat::quality_settings(Quality::High);
    EXPECT_EQ(low.samples, 0);
    EXPECT_EQ(low.shadow_taps, 1);
    EXPECT_FALSE(low.pixel_fog);
    EXPECT_LT(low.shadow_size, high.shadow_size);
    EXPECT_LE(low.shadow_taps, mid.shadow_taps);
    EXPECT_LT(mid.shadow_taps, high.shadow_taps);
    EXPECT_GT(high.samples, 0) << "high keeps the smoothed edges";
    EXPECT_EQ(high.scale, 1.0f);
}

class QualitySetting : public test::EngineTest {
protected:
    QualitySetting() {
        // The static initialiser runs once per process, however many tests build this fixture, and
        // it runs before a test body can add the component.
        static bool once = (plat::register_graphics_quality(), true);
        (void)once;
    }
};

TEST_F(QualitySetting, ButtonsSaveTheChoiceAskTheWindowAndShowTheTier) {
    // Both values are static and outlive a test, so they are set here instead of relying on what
    // ran earlier.
    plat::graphics_quality::current = 2;
    plat::graphics_quality::requested = -1;
    auto& o = e.create_object("settings");
    auto& label = o.add_child("label").add_component<eng::Text>();
    auto& g = o.add_component<plat::graphics_quality>();
    g.label = &label;
    // One frame lets the component write the current tier, 2, into its label before any button is
    // pressed.
    frames(1);
    EXPECT_EQ(label.text, "high");

    g.set_low();
    EXPECT_EQ(e.prefs->get("quality"), 0);
    EXPECT_EQ(plat::graphics_quality::requested, 0);
    EXPECT_EQ(label.text, "low");
    // The drawn tier is still 2 here. Stepping from it would wrap to 0, while stepping from the
    // requested 0 gives 1.
    g.next_quality();
    EXPECT_EQ(plat::graphics_quality::requested, 1) << "from the tier asked for, not the one drawn";
    g.next_quality();
    g.next_quality();
    EXPECT_EQ(plat::graphics_quality::requested, 0) << "high wraps round to low";
    // Tiers are 0..2. The range check has to come before the write, so the saved 0 is still there
    // afterwards.
    EXPECT_THROW(g.set_quality(3), std::out_of_range);
    EXPECT_EQ(e.prefs->get("quality"), 0) << "a bad tier changes nothing";
    g.automatic();
    EXPECT_EQ(e.prefs->get("quality"), -1);
    // Clears the static request so that it does not carry over into later tests.
    plat::graphics_quality::requested = -1;
}

TEST(CanvasFit, TheDesignFitsAndGrowsAlongTheLongerSide) {
    struct Case {
        eng::Vec2 window, size;
    };
    const eng::Vec2 design{1280, 720};
    // The canvas is the window divided by the smaller of the two scales. For 2400 x 1080 these are
    // 1.875 and 1.5, giving 1600 x 720; for 1024 x 768 they are 0.8 and 1.07, giving 1280 x 960.
    // An empty window has no usable scale and gets the design size back.
    for (const Case& c : {Case{{1280, 720}, {1280, 720}}, {{1920, 1080}, {1280, 720}}, {{2400, 1080}, {1600, 720}},
                          {{1024, 768}, {1280, 960}}, {{720, 1280}, {1280, 2275.5556f}}, {{0, 0}, {1280, 720}}}) {
        eng::Vec2 s = plat::fitted_canvas_size(design, c.window);
        EXPECT_NEAR(s.x, c.size.x, 0.01f) << c.window.x << "x" << c.window.y;
        EXPECT_NEAR(s.y, c.size.y, 0.01f) << c.window.x << "x" << c.window.y;
    }
}

}  // namespace
