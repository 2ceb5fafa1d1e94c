// The level manager: level start, the OK button, the hand-over, the panels and the settings.
#include <limits>

#include "level_fixture.hpp"

namespace {

using game::Game_Manager_;
using game::TimeController;
using level_test::GameScene;

// The second case runs in the scene the first one left behind, so it also shows that the earlier
// level and body are switched off again.
TEST_F(GameScene, LevelStartShowsOnlyTheChosenLevelBodyAndCaption) {
    struct Case {
        int level;
        int vehicle;
        const char* caption;
    };
    for (Case c : {Case{0, 0, "Level# 1 / 10"}, Case{1, 2, "Level# 2 / 10"}}) {
        SCOPED_TRACE(c.caption);
        // Switching the manager off lets start() enable it again, which is what triggers the level
        // start. The roots and the time scale are then set wrong on purpose, so that the checks
        // below can only pass if the level start corrects them.
        manager->set_active(false);
        for (auto& l : levels) l.root->set_active(true);  // the scene left them all on
        eng::time().scale = 0.5f;
        start(c.level, c.vehicle);

        EXPECT_EQ(Game_Manager_::instance.get(), gm);
        EXPECT_EQ(gm->level_number->text, c.caption);
        EXPECT_FLOAT_EQ(eng::time().scale, 1);
        EXPECT_FALSE(TimeController::isGamePaused);  // the clock's own first frame stops it
        for (int i = 0; i < 2; ++i) EXPECT_EQ(levels[size_t(i)].root->active_self(), i == c.level);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(gm->Robot_mesh[i]->active_self(), i == c.vehicle);
    }
}

TEST_F(GameScene, LevelIndexTwoReadsAsLevelThree) {
    // The fixture builds indexes 0 and 1, so one more level is added. Only the list of roots
    // grows, as this test reads nothing but the caption.
    for (int i = 2; i < 3; ++i) {
        levels.push_back(make_level(i));
        gm->levels_.push_back(levels.back().root);
    }
    start(2);
    EXPECT_EQ(gm->level_number->text, "Level# 3 / 10");
}

TEST_F(GameScene, LargestLevelIndexStillReadsAsItsSuccessor) {
    // Adding 1 to the largest int would overflow, so the expected 2147483648 requires the sum to
    // be made in a wider type. The caption appears even though the level object is missing, so it
    // is written before that lookup fails.
    start(std::numeric_limits<int>::max());
    EXPECT_EQ(gm->level_number->text, "Level# 2147483648 / 10");
    EXPECT_EQ(errors(), 1);  // no such level object in the scene
}

TEST_F(GameScene, VehicleBeyondTheRobotBodiesStopsTheLevelStart) {
    // The fixture has bodies 0 to 2. The empty caption and the inactive root show that the body is
    // chosen before either of them is touched, so a bad vehicle index leaves the level unopened.
    start(0, 3);
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(logged_part("Setup error in Game_Manager_ on /level manager (when enabled)"));
    EXPECT_TRUE(gm->level_number->text.empty());
    EXPECT_FALSE(levels[0].root->active_self());
}

TEST_F(GameScene, OkButtonPlacesVehicleAndRobotAndStartsTheChosenRoot) {
    for (bool with_car : {true, false}) {
        SCOPED_TRACE(with_car);
        // Both parents go off so that the second pass cannot pass on what the first one switched
        // on.
        robot_parent->set_active(false);
        car_parent->set_active(false);
        levels[1].story->start_with_car = with_car;
        start(1);
        frames(1);
        // The call scene and the pause flag are set to the opposite of what the button should
        // leave behind.
        levels[1].call_scene->set_active(true);
        TimeController::isGamePaused = true;

        gm->ok_btn();

        EXPECT_FALSE(TimeController::isGamePaused);
        EXPECT_FALSE(levels[1].call_scene->active_self());
        // Both bodies are placed whichever one is chosen, so the hidden one is also at its start
        // point. Only the parents' active flags depend on start_with_car.
        EXPECT_EQ(car->position(), gm->car_positions[1]->position());
        EXPECT_LT(eng::angle_between(car->rotation(), gm->car_positions[1]->rotation()), 0.01f);
        EXPECT_EQ(robot->position(), gm->robot_positions[1]->position());
        EXPECT_LT(eng::angle_between(robot->rotation(), gm->robot_positions[1]->rotation()), 0.01f);
        EXPECT_EQ(car_parent->active_self(), with_car);
        EXPECT_EQ(robot_parent->active_self(), !with_car);
        EXPECT_TRUE(levels[1].arrow_in->active_self());
    }
}

TEST_F(GameScene, PickupAnimationClearsSprintButStartsNoHandOver) {
    start();
    gm->play_robot_animation("pickpatient");
    EXPECT_TRUE(robot_anim->get_bool("pickpatient"));
    EXPECT_FALSE(robot_move->sprint);
    EXPECT_EQ(gm->last_anim_name(), "pickpatient");
    // A hand-over would be finished after 11 s, so 20 s is ample to show that this animation name
    // starts none.
    run(20);
    EXPECT_TRUE(robot_anim->get_bool("pickpatient"));
    EXPECT_FALSE(gm->black_panel->active_self());
    EXPECT_FALSE(gm->hospital_panel->active_self());
    EXPECT_TRUE(levels[0].men->active_self());
}

TEST_F(GameScene, CheckUpHandsThePatientOverInElevenSeconds) {
    // The figure has no animator in the fixture; it gets one here so that the test can see the
    // hand-over disable it.
    levels[0].men->add_component<eng::Animator>();
    eng::Animator* men_anim = levels[0].men->get_component<eng::Animator>();
    start();
    checkup_stored_camera();
    // Both flags are raised now because they are cleared at different moments: Rotate_ with the
    // hand-over at 10 s, stand_up with the hospital panel at 11 s.
    gm->Rotate_ = true;
    gm->stand_up = true;
    levels[0].arrow_in->set_active(true);

    gm->play_robot_animation("chekup2");
    EXPECT_TRUE(robot_anim->get_bool("chekup2"));
    // Each wait is checked one frame early and again on the frame it ends. With 0.02 s frames, 1 s
    // is 50 frames, so 49 run first and the 50th must bring the change. The waits add up: 1 + 8 +
    // 1 + 1 = 11 s.
    frames(n(1) - 1);
    EXPECT_TRUE(robot_anim->get_bool("chekup2"));
    frames(1);
    EXPECT_FALSE(robot_anim->get_bool("chekup2"));  // 1 s

    frames(n(8) - 1);
    EXPECT_FALSE(gm->black_panel->active_self());
    frames(1);
    EXPECT_TRUE(gm->black_panel->active_self());  // 9 s

    frames(n(1) - 1);
    EXPECT_TRUE(levels[0].men->active_self());
    EXPECT_TRUE(gm->Rotate_);
    frames(1);  // 10 s: the hand-over
    EXPECT_TRUE(logged("level 0 figure"));
    EXPECT_FALSE(men_anim->enabled());
    EXPECT_TRUE(levels[0].men->destroyed());
    EXPECT_TRUE(gm->patient_parent->active_self());
    EXPECT_TRUE(gm->patient_[0]->active_self());
    EXPECT_FALSE(gm->patient_[1]->active_self());
    EXPECT_FALSE(gm->Rotate_);
    EXPECT_TRUE(orbit->enabled());
    EXPECT_FALSE(levels[0].arrow_in->active_self());
    EXPECT_TRUE(levels[0].arrow_hosp->active_self());
    EXPECT_FALSE(gm->hospital_panel->active_self());
    EXPECT_TRUE(gm->stand_up);

    frames(n(1) - 1);
    EXPECT_FALSE(gm->hospital_panel->active_self());
    frames(1);  // 11 s
    EXPECT_TRUE(gm->hospital_panel->active_self());
    EXPECT_FALSE(gm->stand_up);
    EXPECT_EQ(errors(), 0);
}

TEST_F(GameScene, PauseStretchesTheHandOverTenfold) {
    start();
    checkup_stored_camera();
    gm->play_robot_animation("chekup2");
    // Pausing right after the start puts the whole sequence under the 0.1 time scale. Its waits
    // count game time, so 11 s take 110 s, or 5500 frames, and the panel must still be hidden
    // after 5499.
    gm->level_pause();
    frames(n(110) - 1);
    EXPECT_FALSE(gm->hospital_panel->active_self());
    frames(1);
    EXPECT_TRUE(gm->hospital_panel->active_self());
}

TEST_F(GameScene, TwoHandOversRunSideBySideOnTheLastName) {
    start();
    checkup_stored_camera();
    gm->play_robot_animation("chekup1");
    frames(n(0.5));
    gm->play_robot_animation("chekup2");
    // The animation name is looked up when the wait ends, not kept by each sequence. At 1 s the
    // first sequence therefore clears "chekup2", although it was started for "chekup1", which
    // stays set.
    frames(n(0.5));  // the first sequence resets the name set last
    EXPECT_TRUE(robot_anim->get_bool("chekup1"));
    EXPECT_FALSE(robot_anim->get_bool("chekup2"));
    // This brings the total to 12 s, past the end of the first sequence at 11 s and the time its
    // twin would need, 11.5 s.
    run(11);
    EXPECT_TRUE(gm->hospital_panel->active_self());
    // The second hand-over finds the figure already gone.
    EXPECT_TRUE(logged_part("sequence check_off"));
}

// A pickup point never takes the orbit camera, so its hand-over has none to give back and goes on
// to the hospital (it used to stop there with a setup error, a dead end for every pickup level).
TEST_F(GameScene, HandOverAfterAPickupHasNoCameraToGiveBack) {
    start();
    auto& point = dormant<game::collision_manager>("pickup point");
    point.object().set_active(true);  // enabled last, stored no camera
    gm->play_robot_animation("chekup2");
    // One second more than the hand-over takes, so a sequence that stopped halfway would leave the
    // last three checks failing.
    run(12);
    EXPECT_EQ(errors(), 0);
    EXPECT_TRUE(gm->patient_parent->active_self());
    EXPECT_TRUE(levels[0].arrow_hosp->active_self());
    EXPECT_TRUE(gm->hospital_panel->active_self());
}

TEST_F(GameScene, FlyingButtonSwapsRobotForItsFlyingForm) {
    start();
    // The parent is switched on first so that the swap has something to switch off. The pose is
    // set to values the flying form would not have by itself, which proves that it was copied.
    robot_parent->set_active(true);
    robot->set_position({3, 4, 5});
    robot->set_euler_angles({0, 45, 0});
    gm->flying_btn();
    EXPECT_EQ(flying_robot->position(), eng::Vec3(3, 4, 5));
    EXPECT_NEAR(flying_robot->euler_angles().y, 45, 0.01);
    EXPECT_TRUE(flying_parent->active_self());
    EXPECT_FALSE(robot_parent->active_self());
}

TEST_F(GameScene, PauseAndResume) {
    start();
    frames(1);
    gm->level_pause();
    // Pausing slows the game to a tenth rather than stopping it, so game-time waits keep running
    // while the panel is open.
    EXPECT_FLOAT_EQ(eng::time().scale, 0.1f);
    EXPECT_TRUE(TimeController::isGamePaused);
    EXPECT_TRUE(gm->pause_panel->active_self());
    gm->resume_btn();
    EXPECT_FLOAT_EQ(eng::time().scale, 1);
    EXPECT_FALSE(TimeController::isGamePaused);
    EXPECT_FALSE(gm->pause_panel->active_self());
}

TEST_F(GameScene, LeavingButtonsRestoreTimeAndShowTheirLoadingScreen) {
    start();
    struct Case {
        void (Game_Manager_::*op)();
        eng::Ref<eng::Object> Game_Manager_::*screen;
    };
    // Pairs each button's method with the loading screen it should show, through member pointers,
    // so one loop body covers all three.
    for (Case c : {Case{&Game_Manager_::restart_btn, &Game_Manager_::restart_loading},
                   Case{&Game_Manager_::home_btn, &Game_Manager_::home_loading},
                   Case{&Game_Manager_::next_btn, &Game_Manager_::next_loading}}) {
        // Completing the level drops the time scale to 0.01, so each button has something to
        // restore.
        gm->level_complete();
        (gm->*c.op)();
        EXPECT_FLOAT_EQ(eng::time().scale, 1);
        EXPECT_TRUE((gm->*c.screen)->active_self());
    }
}

TEST_F(GameScene, FailKeepsThePauseFlagCompleteSetsIt) {
    start();
    // Runs with the flag both ways, since a single value could not tell "left alone" from "set to
    // that value".
    for (bool paused : {false, true}) {
        robot_parent->set_active(true);
        car_parent->set_active(true);
        TimeController::isGamePaused = paused;
        gm->level_fail();
        EXPECT_EQ(TimeController::isGamePaused, paused);
        EXPECT_FALSE(robot_parent->active_self());
        EXPECT_FALSE(car_parent->active_self());
        EXPECT_TRUE(gm->fail_panel->active_self());
        EXPECT_FLOAT_EQ(eng::time().scale, 0.01f);
    }
    // The failed passes left time at 0.01 and the robot hidden. Without this reset the checks on
    // level_complete() would pass even if it did nothing.
    eng::time().scale = 1;
    robot_parent->set_active(true);
    TimeController::isGamePaused = false;
    gm->level_complete();
    EXPECT_TRUE(TimeController::isGamePaused);
    EXPECT_FALSE(robot_parent->active_self());
    EXPECT_TRUE(gm->complete_panel->active_self());
    EXPECT_FALSE(gm->bg_sound->active_self());
    EXPECT_FLOAT_EQ(eng::time().scale, 0.01f);
}

TEST_F(GameScene, SoundButtonsToggleTheOneListenerVolume) {
    start();
    struct Case {
        int input;
        float before;
        float after;
        bool on_icon;  // the pressed button's on icon afterwards; its off icon is the opposite
    };
    // A volume of exactly 1 goes to 0, and the other values tried go to 1, so 0.5 turns the sound
    // fully on. Input 1 is the music button and 0 the sound button; they differ only in which pair
    // of icons they update.
    for (Case c : {Case{1, 1, 0, false}, Case{1, 0, 1, true}, Case{0, 1, 0, false}, Case{0, 0.5f, 1, true},
                   Case{1, 0.5f, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.input << " from " << c.before);
        e.listener_volume = c.before;
        gm->setting_btn(c.input);
        EXPECT_FLOAT_EQ(e.listener_volume, c.after);
        auto& on = c.input == 1 ? gm->mu_on : gm->s_on;
        auto& off = c.input == 1 ? gm->mu_off : gm->s_off;
        EXPECT_EQ(on->active_self(), c.on_icon);
        EXPECT_EQ(off->active_self(), !c.on_icon);
    }
    // Starting from 1 matters: if input 2 were taken for either button, the volume would drop to
    // 0.
    e.listener_volume = 1;
    gm->setting_btn(2);
    EXPECT_FLOAT_EQ(e.listener_volume, 1);
}

TEST_F(GameScene, SkyToggleFlashesTheBlackPanelAndSwapsDayAndNight) {
    eng::Material day, night, dusk;
    day.name = "day";
    night.name = "night";
    dusk.name = "dusk";
    gm->day = &day;
    gm->night = &night;
    start();
    struct Case {
        eng::Material* before;
        eng::Material* after;
    };
    int flashes = 0;
    // Only the day sky leads to night. Night, an unrelated sky and no sky at all lead to day, so
    // the toggle has a defined result from any starting point tried here.
    for (Case c : {Case{&day, &night}, Case{&night, &day}, Case{&dusk, &day}, Case{nullptr, &day}}) {
        e.scene().sky = c.before;
        gm->change_sky_box();
        EXPECT_EQ(e.scene().sky, c.after);
        EXPECT_FALSE(gm->black_panel->active_self());
        // The panel is off both before and after the call, so its activation count is the only
        // trace of the flash. It starts at 0 and must rise by exactly one per call.
        EXPECT_EQ(enables(*gm->black_panel), ++flashes);
    }
}

TEST_F(GameScene, LinksOpenOnlyWebAddresses) {
    start();
    // The cast relies on the test engine running with the headless app, whose list of opened links
    // is read below.
    auto& app = static_cast<eng::HeadlessApp&>(*e.app);
    gm->Open_link("https://example.com/privacy");
    // The refused link adds one error and no entry to the list, so the count of 1 belongs to the
    // web address alone.
    gm->Open_link("file:///etc/passwd");
    ASSERT_EQ(app.opened.size(), 1u);
    EXPECT_EQ(app.opened[0], "https://example.com/privacy");
    EXPECT_EQ(errors(), 1);
    gm->testing();
    EXPECT_TRUE(logged("awee"));
}

TEST_F(GameScene, ButtonsReachTheManagerByTheirBoundNames) {
    start();
    checkup_stored_camera();
    eng::Event click;
    // The event finds component and method by their text names, so renaming either one in the
    // binding breaks buttons without a compile error. The two calls cover a string and an int
    // argument.
    click.add(*manager, "Game_Manager_", "play_robot_animation", std::string("chekup2"));
    click.add(*manager, "Game_Manager_", "setting_btn", 1);
    click.fire();
    EXPECT_TRUE(robot_anim->get_bool("chekup2"));
    EXPECT_FLOAT_EQ(e.listener_volume, 0);
    // Exactly the length of the hand-over, which shows that a call through the event starts the
    // same sequence as a direct one.
    run(11);
    EXPECT_TRUE(gm->hospital_panel->active_self());
}

}  // namespace
