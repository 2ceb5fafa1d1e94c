// The opening of a story level: cut scene, police call, call button, dialogue, OK.
#include "engine/animation.hpp"
#include "engine/audio.hpp"
#include "engine/camera.hpp"
#include "engine/interface.hpp"
#include "level_fixture.hpp"

namespace {

using game::TimeController;
using level_test::GameScene;
using level_test::StoryLevel;

// Plays the opening of a story level on the scene from the level fixture, each test stopping at a
// different step. start(i) begins level i with its cut scene; after cut_scene_time the call scene
// replaces the main camera, and stop_tire on the police car leads to the officer, the robot and
// the call button. call_pick then brings the dialogue, and ok_btn ends the opening and starts
// play. Each step needs the one before it, so later tests first run through the earlier waits.
TEST_F(GameScene, OpeningSwitchesToThePoliceCallAfterTheCutSceneTime) {
    // This camera sits inside the cut scene, so it must stay out of the list of cameras to switch
    // off and still be on after the switch.
    eng::Camera& cut_cam = camera("cut scene camera", true, levels[1].cut);
    levels[1].story->cut_scene_time = 3;
    start(1);

    EXPECT_EQ(game::level_story_handler::intstance.get(), levels[1].story);
    ASSERT_EQ(levels[1].story->cams.size(), 1);  // taken before the cut scene showed
    EXPECT_EQ(levels[1].story->cams[0].get(), main_cam->get_component<eng::Camera>());
    EXPECT_TRUE(levels[1].cut->active_self());

    // The switch is pinned to one frame: nothing at 3 s less a frame, everything on the next.
    frames(n(3) - 1);
    EXPECT_FALSE(levels[1].call_scene->active_self());
    EXPECT_TRUE(main_cam->active_self());
    frames(1);
    EXPECT_TRUE(levels[1].call_scene->active_self());
    EXPECT_FALSE(main_cam->active_self());
    EXPECT_TRUE(cut_cam.object().active_self());
    EXPECT_TRUE(levels[1].cut->active_self());
    EXPECT_TRUE(levels[1].cut_child_anim->enabled());  // only the first level stops it
    EXPECT_EQ(errors(), 0);
}

TEST_F(GameScene, ZeroCutSceneTimeShowsTheCallOneFrameLater) {
    levels[1].story->cut_scene_time = 0;
    start(1);
    // A wait of zero still gives up one frame, so the call scene is not there straight after the
    // start.
    EXPECT_FALSE(levels[1].call_scene->active_self());
    frames(1);
    EXPECT_TRUE(levels[1].call_scene->active_self());
}

TEST_F(GameScene, CutSceneAnimatorStopsOnlyWhenAsked) {
    struct Case {
        bool stop;
        bool has_animator;
    };
    for (Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(testing::Message() << c.stop << c.has_animator);
        // Each case gets a fresh level, because the previous one has had its opening played and
        // perhaps its animator stopped.
        levels.push_back(make_level(2));
        auto& l = levels.back();
        // The new level takes index 1 in the manager's list, which is the one start(1) plays.
        gm->levels_.items.assign({levels[0].root, l.root});
        if (!c.has_animator) e.destroy(*l.cut->get_component<eng::Animator>());
        l.story->stop_this_animator = c.stop;
        // Lets the destruction of the animator take effect before the level starts.
        frames(1);
        manager->set_active(false);
        start(1);
        run(3);
        // Also holds for the case that asks for a stop but has no animator: the step is skipped
        // and the call still comes, without an error.
        EXPECT_TRUE(l.call_scene->active_self());
        if (c.has_animator) {
            EXPECT_EQ(l.cut->get_component<eng::Animator>()->enabled(), !c.stop);
        }
    }
    EXPECT_EQ(errors(), 0);
}

TEST_F(GameScene, FirstLevelStopsTheAnimatorOfItsCutScenesThirdChild) {
    start(0);
    run(3);
    EXPECT_FALSE(levels[0].cut_child_anim->enabled());
    EXPECT_TRUE(levels[0].call_scene->active_self());
}

TEST_F(GameScene, FirstLevelCutSceneWithoutAThirdChildStopsBeforeTheCall) {
    // Index 2 is the third child, the one whose animator the first level stops. With it gone the
    // lookup fails after the cameras were switched but before the call scene is shown, which the
    // last two checks confirm.
    levels[0].cut->child(2).destroy();
    frames(1);
    start(0);
    run(3);
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(logged_part("(sequence call_police)"));
    EXPECT_FALSE(main_cam->active_self());  // the camera step came first
    EXPECT_FALSE(levels[0].call_scene->active_self());
}

TEST_F(GameScene, PoliceCarStopShowsOfficerRobotAndCallButton) {
    start(1);
    run(3);
    StoryLevel& l = levels[1];
    EXPECT_FALSE(l.call_robot->get_component<eng::Animator>()->enabled());  // stands still

    l.car->stop_tire();
    EXPECT_FALSE(l.wheel->get_component<eng::Animator>()->enabled());
    EXPECT_TRUE(l.cv->active_self());
    EXPECT_FALSE(l.call_cam->active_self());
    EXPECT_TRUE(l.police->active_self());
    EXPECT_FALSE(l.call_robot->active_self());

    // The robot appears 4 s after the car stops and the button 1 s after the robot, so the button
    // takes 5 s in all. Later tests rely on that sum.
    frames(n(4) - 1);
    EXPECT_FALSE(l.call_robot->active_self());
    frames(1);
    EXPECT_TRUE(l.call_robot->active_self());
    frames(n(1) - 1);
    EXPECT_FALSE(l.call_btn->active_self());
    frames(1);
    EXPECT_TRUE(l.call_btn->active_self());
}

TEST_F(GameScene, PoliceCarWithoutTheCallOnlyStopsItsWheels) {
    start(1);
    run(3);
    StoryLevel& l = levels[1];
    l.car->call = false;
    l.car->stop_tire();
    // Twice the 5 s the button would need, so a sequence started in spite of the flag would show.
    run(10);
    EXPECT_FALSE(l.wheel->get_component<eng::Animator>()->enabled());
    EXPECT_FALSE(l.cv->active_self());
    EXPECT_TRUE(l.call_cam->active_self());
    EXPECT_FALSE(l.police->active_self());
    EXPECT_FALSE(l.call_btn->active_self());
}

TEST_F(GameScene, CallButtonBringsTheDialogueTwoSecondsLater) {
    start(1);
    run(3);
    StoryLevel& l = levels[1];
    l.car->stop_tire();
    run(5);
    ASSERT_TRUE(l.call_btn->active_self());

    gm->call_pick();
    EXPECT_FALSE(l.call_btn->active_self());
    EXPECT_TRUE(l.call_robot->get_component<eng::Animator>()->enabled());
    EXPECT_FALSE(l.sound->active_self());
    // The button, the robot's animator and the sound changed at once in call_pick; the dialogue
    // alone waits, for exactly 2 s.
    frames(n(2) - 1);
    EXPECT_FALSE(l.statment->active_self());
    frames(1);
    EXPECT_TRUE(l.statment->active_self());
}

TEST_F(GameScene, OkButtonEndsAnyCallSequenceStillRunning) {
    start(1);
    run(3);
    StoryLevel& l = levels[1];
    l.car->stop_tire();
    // One second in, the sequence is still waiting to show the robot at 4 s and the button at 5 s.
    // The 10 s after the OK pass both points, so either would appear if it had survived.
    frames(n(1));
    gm->ok_btn();
    run(10);
    EXPECT_FALSE(l.call_robot->active_self());
    EXPECT_FALSE(l.call_btn->active_self());
}

// The whole opening as the scene plays it: the car's arrival clip fires the stop, the call
// button is pressed, the dialogue is typed and its OK button starts play.
TEST_F(GameScene, WholeOpeningFromLevelStartToPlay) {
    StoryLevel& l = levels[1];
    auto& arrival = l.police_car->add_component<eng::Animator>();
    arrival.controller.states.push_back({"arrive", "arrive", 1, false});
    eng::AnimClip clip;
    clip.name = "arrive";
    clip.length = 2;
    // The event fires 1.5 s into the 2 s clip and finds stop_tire by its name, so renaming the
    // method would break the link without a compile error.
    clip.events.push_back({1.5f, "stop_tire", {}});
    arrival.clips.push_back(clip);

    auto& typing = l.statment->add_component<game::statment_typing>();
    typing.UIText.push_back(&label("police line", l.statment));
    eng::Object& voice = obj("robot voice", true, l.statment);
    voice.add_component<eng::AudioSource>().set_enabled(false);
    typing.UIText.push_back(&label("robot line", &voice));
    typing.TextToType_police = "Help, there is an accident!";
    typing.TextToType_robot = "On my way.";
    typing.ok_btn = &obj("ok button", false, l.statment);
    // Wired by component and method name as a scene would do it, so the click below goes through
    // the button's event and not straight to the manager.
    typing.ok_btn->add_component<eng::Button>().on_click.add(*manager, "Game_Manager_", "ok_btn");
    // Level index 1 uses the second value, which is why the clock is expected to read 120 later
    // on.
    auto& clock = add_clock({90, 120});

    start(1);
    frames(1);
    EXPECT_TRUE(TimeController::isGamePaused);

    int stopped_at = -1;
    // The limit keeps a car that never stops from hanging the test; stopped_at then stays -1 and
    // the assertion fails.
    for (int f = 0; f < n(10) && stopped_at < 0; ++f) {
        frames(1);
        if (!l.wheel->get_component<eng::Animator>()->enabled()) stopped_at = f;
    }
    // The cut scene's 3 s and the clip's 1.5 s make 4.5 s. One frame ran before the loop and f
    // counts from zero, so index f means f + 2 frames since the start, hence the - 2.
    ASSERT_GE(stopped_at, n(4.5) - 2);
    // Counted from the frame on which the wheel stopped: 4 s to the robot and 1 s more to the
    // button.
    frames(n(5) - 1);
    EXPECT_FALSE(l.call_btn->active_self());
    frames(1);
    EXPECT_TRUE(l.call_btn->active_self());

    gm->call_pick();
    run(2);
    ASSERT_TRUE(l.statment->active_self());
    // Both lines are typed and the OK button shown 5.6 s after the dialogue opened, which was on
    // the last frame of the 2 s above.
    frames(n(5.6) - 1);
    EXPECT_FALSE(typing.ok_btn->active_self());
    frames(1);
    ASSERT_TRUE(typing.ok_btn->active_self());
    EXPECT_EQ(typing.UIText[0]->text, "Help, there is an accident!");
    EXPECT_EQ(typing.UIText[1]->text, "On my way.");
    EXPECT_FLOAT_EQ(clock.timeToCompleteLevel, 120);  // still stopped

    typing.ok_btn->get_component<eng::Button>()->click();
    EXPECT_FALSE(l.call_scene->active_self());
    EXPECT_TRUE(robot_parent->active_self());
    EXPECT_TRUE(l.arrow_in->active_self());
    run(1);
    // The clock held at 120 through the whole opening and now loses the one second of play; the
    // tolerance leaves room for about a frame of difference.
    EXPECT_NEAR(clock.timeToCompleteLevel, 119, 0.03);
    EXPECT_EQ(errors(), 0);
}

}  // namespace
