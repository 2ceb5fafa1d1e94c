// Scale-to tweens: loop types, easing, option lists, game time.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "engine/scene_file.hpp"
#include "packages/tween.hpp"
#include "support/engine_fixture.hpp"

namespace {

using namespace eng;
using pkg::EaseType;
using pkg::LoopType;

// Each test gets its own engine and a single object to scale. The starting z of 3 differs from x
// and y, so a tween that wrote z would show up in expect_scale.
class TweenTest : public test::EngineTest {
protected:
    TweenTest() : obj(e.create_object("Badge")) {
        obj.set_local_scale({1, 1, 3});
        // At 0.01 a quarter second is 25 frames; at 0.02 it would be 12.5, and the checks would
        // miss the instants they are written for.
        dt = 0.01f;  // quarter seconds in whole frames
    }

    // x and y allow 1e-3 for frame times adding up in floats, while z must stay practically exact.
    // A test that resets the scale must therefore keep z at 3.
    void expect_scale(float x, float y, const char* when) {
        Vec3 s = obj.local_scale();
        EXPECT_NEAR(s.x, x, 1e-3f) << when;
        EXPECT_NEAR(s.y, y, 1e-3f) << when;
        EXPECT_FLOAT_EQ(s.z, 3) << when << ": z is never touched";
    }

    Object& obj;
};

TEST_F(TweenTest, PingPongSwingsThereAndBackForever) {
    // The start (1, 1) is taken from the object, not from the options, so linear half way is 1.25
    // and 1.5.
    auto* t = pkg::scale_to(obj, {{"x", 1.5}, {"y", 2.0}, {"time", 0.5}, {"easetype", "linear"},
                                  {"looptype", LoopType::PingPong}});
    ASSERT_NE(t, nullptr);
    run(0.25);
    expect_scale(1.25f, 1.5f, "half way out");
    run(0.25);
    expect_scale(1.5f, 2.0f, "at time: the target");
    run(0.25);
    expect_scale(1.25f, 1.5f, "half way back");
    run(0.25);
    expect_scale(1, 1, "at twice the time: the start");
    run(0.5);
    expect_scale(1.5f, 2.0f, "out again");
    // Ten seconds are 20 swings of 0.5, an even number, so the badge is back at the same end as
    // before, the target.
    run(10);
    expect_scale(1.5f, 2.0f, "ten more whole swings later");
    EXPECT_TRUE(t->running());
}

TEST_F(TweenTest, PulseAsTheGameAsksForItSwingsBetweenItsOwnScaleAndTheTarget) {
    // A pulsing badge: its own scale to 1.1 on x and y, back and forth, the loop type written
    // any of the ways callers spell it.
    for (pkg::TweenValue loop : {pkg::TweenValue(LoopType::PingPong), pkg::TweenValue("pingPong"),
                                 pkg::TweenValue("ping-pong"), pkg::TweenValue(std::string("PingPong"))}) {
        // The pass before ended at the target with its tween still running. Without this reset the
        // next tween would start at 1.1 and have nowhere to swing.
        obj.set_local_scale({0.8f, 0.9f, 3});
        float time_ = 0.3f;
        auto* t = pkg::scale_to(obj, {{"x", 1.1}, {"y", 1.1}, {"time", time_},
                                      {"easetype", EaseType::EaseInOutSine}, {"looptype", loop}});
        ASSERT_NE(t, nullptr);
        run(0.3);
        expect_scale(1.1f, 1.1f, "the target after one swing");
        run(0.3);
        expect_scale(0.8f, 0.9f, "its own scale after two");
        // Now 0.75 s in, two and a half swings, so x must lie strictly between both ends.
        run(0.15);
        Vec3 s = obj.local_scale();
        EXPECT_GT(s.x, 0.8f);
        EXPECT_LT(s.x, 1.1f);
        // 0.75 + 3.15 = 3.9 s, and 3.9 / 0.3 = 13. An odd count of swings ends on the target.
        run(3.15);  // thirteen swings in all
        expect_scale(1.1f, 1.1f, "and on without end");
    }
    EXPECT_EQ(errors(), 0);
}

TEST_F(TweenTest, LoopRestartsAndNoneStopsAtTheTarget) {
    // One expected number serves x and y, since both run from 1 to 2. At 1.25 times the duration
    // None has stopped at 2, Loop has begun again and is at 1.25, and PingPong is a quarter of the
    // way back, at 1.75.
    struct Case {
        LoopType loop;
        float at_quarter, at_one_and_quarter, at_three;  // x after 0.25, 1.25 and 3 times `time`
        bool running_after;
    };
    // time 0.4, from 1 to 2, linear
    const Case cases[] = {
        {LoopType::None, 1.25f, 2.0f, 2.0f, false},
        {LoopType::Loop, 1.25f, 1.25f, 1.0f, true},
        {LoopType::PingPong, 1.25f, 1.75f, 2.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.loop));
        obj.set_local_scale({1, 1, 3});
        pkg::ScaleToOptions o;
        o.x = 2;
        o.y = 2;
        o.time = 0.4f;
        o.looptype = c.loop;
        // This overload takes typed options and returns a reference; the list overload returns a
        // pointer, which is null when an option is refused.
        auto& t = pkg::scale_to(obj, o);
        run(0.1);
        expect_scale(c.at_quarter, c.at_quarter, "a quarter");
        run(0.4);
        expect_scale(c.at_one_and_quarter, c.at_one_and_quarter, "one and a quarter");
        run(0.7);
        // Three times the duration is exactly where Loop jumps from 2 back to 1. Float rounding
        // decides the side, so its at_three is not compared.
        if (c.loop != LoopType::Loop) expect_scale(c.at_three, c.at_three, "three times");
        EXPECT_EQ(t.running(), c.running_after);
        EXPECT_EQ(obj.get_component<pkg::ScaleTween>(), &t) << "one tween per object, restarted";
    }
}

TEST_F(TweenTest, EasingShapesTheSwing) {
    // The values are x, y, time, ease and loop type in that order. Ease-out quad gives 1 - (1 -
    // 0.5)^2 = 0.75 at half time, so the scale is 1.75.
    auto& t = pkg::scale_to(obj, {2, 2, 1, EaseType::EaseOutQuad, LoopType::None});
    run(0.5);
    expect_scale(1.75f, 1.75f, "ease-out quad is three quarters there at half time");
    run(0.5);
    expect_scale(2, 2, "ends on the target");
    EXPECT_FALSE(t.running());

    // Every ease starts at 0 and ends exactly at 1; names map both ways; spring overshoots.
    const auto& names = EnumNames<EaseType>::names;
    // Casting the index to EaseType works only while the names stand in the enum's order from 0;
    // the parsed == type check catches a name added in the wrong place.
    for (size_t i = 0; i < names.size(); ++i) {
        auto type = static_cast<EaseType>(i);
        EaseType parsed{};
        ASSERT_TRUE(pkg::ease_from_name(names[i], parsed)) << names[i];
        EXPECT_EQ(parsed, type);
        EXPECT_NEAR(pkg::ease(type, 0), 0, 1e-3f) << names[i];
        EXPECT_FLOAT_EQ(pkg::ease(type, 1), 1) << names[i];
    }
    float top = 0;
    // A spring passes its target before settling on it, so the highest of 101 samples must be
    // above 1, here by more than 5%.
    for (int i = 0; i <= 100; ++i) top = std::max(top, pkg::ease(EaseType::Spring, i / 100.0f));
    EXPECT_GT(top, 1.05f);
    // Sine in-out is (1 - cos(pi t)) / 2, about 0.146 at a quarter, which is behind linear, and
    // 0.5 in the middle.
    EXPECT_LT(pkg::ease(EaseType::EaseInOutSine, 0.25f), 0.25f);
    EXPECT_NEAR(pkg::ease(EaseType::EaseInOutSine, 0.5f), 0.5f, 1e-4f);
}

TEST_F(TweenTest, FollowsGameTime) {
    pkg::scale_to(obj, {{"x", 2}, {"time", 1}});
    run(0.5);
    e.time.scale = 0;
    run(5);
    expect_scale(1.5f, 1, "held at a time scale of 0; a missing y keeps the current value");
    e.time.scale = 2;
    // 0.25 s at double speed is 0.5 s of game time, just the half that was left when time stood
    // still.
    run(0.25);
    expect_scale(2, 1, "double speed finishes it");

    obj.set_local_scale({1, 1, 3});
    // No frame runs before the check, so the scale has to be set inside the call itself.
    pkg::scale_to(obj, {{"x", 4}, {"y", 5}, {"time", 0}});
    expect_scale(4, 5, "a time of 0 sets the target at once");
}

TEST_F(TweenTest, BadOptionsAreOneClearErrorAndStartNothing) {
    struct Case {
        pkg::TweenArgs args;
        const char* part;
    };
    // The first case pairs a valid x with an unknown name: one bad entry refuses the whole list.
    const Case cases[] = {
        {{{"x", 2}, {"speed", 3}}, "unknown option \"speed\""},
        {{{"easetype", "wobbly"}}, "unknown ease type \"wobbly\""},
        {{{"looptype", "bounce"}}, "unknown loop type \"bounce\""},
        {{{"time", "long"}}, "option \"time\" needs a number"},
        {{{"x", std::numeric_limits<double>::quiet_NaN()}}, "option \"x\" is not a finite number"},
        {{{"easetype", 3}}, "option \"easetype\" needs an ease type or its name"},
    };
    for (const Case& c : cases) {
        // Cleared on each pass so that the count of one error below belongs to this case alone.
        e.log.clear();
        EXPECT_EQ(pkg::scale_to(obj, c.args), nullptr) << c.part;
        EXPECT_TRUE(logged_part(std::string("scale_to on /Badge: ") + c.part)) << c.part;
        EXPECT_EQ(errors(), 1);
    }
    // Checked after all the refused calls: none of them may leave a tween component behind on the
    // object.
    EXPECT_EQ(obj.get_component<pkg::ScaleTween>(), nullptr);
}

TEST_F(TweenTest, ScenePlacedTweenStartsOnItsFirstFrame) {
    const char* text = R"({"objects": [{"name": "Pulse", "scale": [1, 1, 2], "components": [
        {"type": "ScaleTween", "fields": {"x": 2, "y": 3, "time": 0.5, "easetype": "easeInOutSine",
                                          "looptype": "pingPong"}}]}]})";
    std::string error;
    auto scene = build_scene_from_text(MEDIBOT_SOURCE_DIR "/tests/fixtures/assets", {5, "pulse", "pulse.json"}, text,
                                       error);
    ASSERT_TRUE(scene) << error;
    e.install_scene(std::move(scene));
    Object& pulse = *e.find_path("/Pulse");
    // Sine in-out passes its middle at half time, so x is 1.5 here. Then y reaches 3 at 0.5 s and
    // is back at 1 after a full second.
    run(0.25);  // started on the first of these frames, from (1, 1)
    EXPECT_NEAR(pulse.local_scale().x, 1.5f, 1e-3f) << "half way at half time";
    run(0.25);
    EXPECT_NEAR(pulse.local_scale().y, 3, 1e-3f);
    run(0.5);
    EXPECT_NEAR(pulse.local_scale().y, 1, 1e-3f);
    EXPECT_FLOAT_EQ(pulse.local_scale().z, 2);

    // A bad ease name in a scene file must fail when the scene is built, not when the tween
    // starts, and the error must name the field.
    std::string bad = R"({"objects": [{"name": "P", "components": [{"type": "ScaleTween", "fields": {"easetype": "wobble"}}]}]})";
    EXPECT_FALSE(build_scene_from_text(MEDIBOT_SOURCE_DIR "/tests/fixtures/assets", {6, "bad", "bad.json"}, bad, error));
    EXPECT_NE(error.find("easetype"), std::string::npos) << error;
}

}  // namespace
