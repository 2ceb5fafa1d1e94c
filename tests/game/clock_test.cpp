// The level clock (TimeController) and the plain countdown (Timer).
#include <limits>

#include "game/level/Timer.hpp"
#include "level_fixture.hpp"

namespace {

using game::TimeController;
using level_test::GameScene;
using level_test::LevelTest;

// Fractions of a second are dropped, so 59.7 shows as 59, and anything below zero reads as zero.
// The minutes get a leading zero whatever their length, which is why 610 s gives 010:10 and not
// 10:10.
TEST_F(LevelTest, ClockDisplayFormat) {
    auto& clock = dormant<TimeController>("clock");
    clock.timeTM = &label("display");
    clock.level_time.items = {30};
    clock.object().set_active(true);
    frames(1);
    EXPECT_EQ(clock.timeTM->text, "00:30");
    struct Case {
        float left;
        const char* shown;
    };
    for (Case c : {Case{125, "02:05"}, Case{59.7f, "00:59"}, Case{610, "010:10"}, Case{9.5f, "00:09"},
                   Case{0.5f, "00:00"}, Case{60, "01:00"}, Case{-0.01f, "00:00"}}) {
        // Paused, so the frame shows the given time without first counting a part of it off. The
        // display is refreshed even then.
        TimeController::isGamePaused = true;
        TimeController::isTimeOver = true;  // no level manager here to fail
        clock.timeToCompleteLevel = c.left;
        frames(1);
        EXPECT_EQ(clock.timeTM->text, c.shown) << c.left;
    }
}

TEST_F(LevelTest, ClockDisplayAfterALongLastFrameStillReadsZero) {
    auto& clock = dormant<TimeController>("clock");
    clock.timeTM = &label("display");
    clock.level_time.items = {1};
    clock.object().set_active(true);
    frames(1);
    // The flags are set after the first frame because the clock's start sets them itself. With
    // time already marked as over, the run-out does not call for a level manager.
    TimeController::isGamePaused = false;
    TimeController::isTimeOver = true;
    e.frame(2.5f);  // a hitch: 1 s left, 2.5 s pass
    // The time itself is not held at zero: at most 1 s less 2.5 s leaves -1.5 s or lower. Only the
    // text is limited.
    EXPECT_LT(clock.timeToCompleteLevel, -1);
    EXPECT_EQ(clock.timeTM->text, "00:00");
}

TEST_F(LevelTest, ClockWithTheLargestLimitShowsItsMinutesAndSeconds) {
    // A level left untimed by giving it the largest limit the scene can hold.
    auto& clock = dormant<TimeController>("clock");
    clock.timeTM = &label("display");
    // The largest int, 2147483647, has no exact float and becomes 2147483648. That is 35791394
    // full minutes, or 2147483640 s, and 8 s more.
    clock.level_time.items = {std::numeric_limits<int>::max()};
    clock.object().set_active(true);
    frames(1);
    EXPECT_EQ(clock.timeTM->text, "035791394:08");  // 2^31 s as the clock holds it
}

// The stop is not there right after start() but only once frames have run. From then on, ten
// seconds take nothing off the limit until OK is pressed.
TEST_F(GameScene, ClockStaysStoppedUntilOkThenFailsOnceAtRunOut) {
    auto& clock = add_clock({2, 5});
    start(0);
    EXPECT_FALSE(TimeController::isGamePaused);
    EXPECT_EQ(TimeController::instance.get(), &clock);
    run(10);
    EXPECT_TRUE(TimeController::isGamePaused);
    EXPECT_FLOAT_EQ(clock.timeToCompleteLevel, 2);
    EXPECT_EQ(clock.timeTM->text, "00:02");

    gm->ok_btn();
    frames(n(1));
    EXPECT_NEAR(clock.timeToCompleteLevel, 1, 1e-3);
    // Together 1.9 of the 2 s have passed, and the next 0.2 s cross the end. Staying 0.1 s away on
    // either side keeps rounding in the frame times from deciding the result.
    frames(n(0.9));
    EXPECT_FALSE(gm->fail_panel->active_self());
    frames(n(0.2));
    EXPECT_TRUE(TimeController::isTimeOver);
    EXPECT_TRUE(gm->fail_panel->active_self());
    EXPECT_FLOAT_EQ(eng::time().scale, 0.01f);
    EXPECT_FALSE(robot_parent->active_self());
    EXPECT_EQ(clock.timeTM->text, "00:00");

    // Once only: the panel hidden again stays hidden, and the display stays at zero.
    gm->fail_panel->set_active(false);
    eng::time().scale = 1;
    run(5);
    EXPECT_FALSE(gm->fail_panel->active_self());
    EXPECT_EQ(clock.timeTM->text, "00:00");
}

// Having no time left is not enough to fail: while the clock is stopped nothing happens, and the
// first frame that counts ends the level.
TEST_F(GameScene, ZeroLevelTimeFailsOnTheFirstFrameAfterOk) {
    add_clock({0});
    start(0);
    run(1);
    EXPECT_FALSE(gm->fail_panel->active_self());
    gm->ok_btn();
    frames(1);
    EXPECT_TRUE(gm->fail_panel->active_self());
    EXPECT_TRUE(TimeController::isTimeOver);
}

TEST_F(GameScene, PauseStopsTheClockAndResumeContinues) {
    auto& clock = add_clock({60});
    start(0);
    // One frame comes before OK, because the opening stop is only set once frames run and could
    // otherwise undo the button.
    frames(1);
    gm->ok_btn();
    frames(n(9.9));
    float left = clock.timeToCompleteLevel;
    std::string shown = clock.timeTM->text;
    // 60 - 9.9 leaves 50.1 s, and the fraction is dropped. The spare tenth keeps a small rounding
    // error from showing 00:49.
    EXPECT_EQ(shown, "00:50");
    gm->level_pause();
    run(30);
    EXPECT_FLOAT_EQ(clock.timeToCompleteLevel, left);
    EXPECT_EQ(clock.timeTM->text, shown);
    gm->resume_btn();
    frames(n(5));
    EXPECT_NEAR(clock.timeToCompleteLevel, left - 5, 1e-3);
}

// Resume lifts the same stop that OK does, so the 2 s count although OK was never pressed: 60 - 2
// = 58.
TEST_F(GameScene, ResumeDuringTheOpeningStartsTheClockBeforeOk) {
    auto& clock = add_clock({60});
    start(0);
    frames(1);
    gm->resume_btn();
    frames(n(2));
    EXPECT_NEAR(clock.timeToCompleteLevel, 58, 1e-3);
}

TEST_F(GameScene, NewLevelLoadsItsOwnLimitAndClearsTheRunOut) {
    // Left over from a lost level; without clearing it, the new level could never run out.
    TimeController::isTimeOver = true;
    auto& clock = add_clock({10, 75});
    start(1);
    frames(1);
    EXPECT_FLOAT_EQ(clock.timeToCompleteLevel, 75);
    EXPECT_FALSE(TimeController::isTimeOver);
    EXPECT_EQ(clock.timeTM->text, "01:15");
}

// Level index 1 has no entry in a list of one. The clock has to report this in the log and must
// not add an entry to the list to make the index fit.
TEST_F(GameScene, LevelBeyondTheClockLimitsIsASetupError) {
    auto& clock = add_clock({10});
    start(1);
    frames(1);
    EXPECT_TRUE(logged_part("Setup error in TimeController on /clock (first frame)"));
    EXPECT_TRUE(clock.level_time.size() == 1);
}

// Sets up the countdown on its own, without a game manager, since it carries its own panel and
// display. The time sits in a list whose first entry is counted down in place, so begin() has to
// fill it before activating the object.
class Countdown : public LevelTest {
protected:
    Countdown() {
        timer = &dormant<game::Timer>("countdown");
        timer->timeText = &label("countdown display");
        timer->fail_panel = &obj("countdown fail panel", false);
    }
    void begin(float seconds) {
        timer->timeRemaining.items = {seconds};
        timer->object().set_active(true);
    }
    game::Timer* timer = nullptr;
};

TEST_F(Countdown, DisplayRoundsUpToTheStartedSecond) {
    struct Case {
        float left;
        const char* shown;
    };
    // The text matches adding one second and dropping the fraction: 59.3 gives 60, and an exact
    // 125 gives 126, so 02:06. In the last case the time falls from 0.01 to -0.01 within the
    // frame; it reads zero while the countdown still counts as running, as the end is noticed a
    // frame later.
    for (Case c :
         {Case{59.3f, "01:00"}, Case{0.5f, "00:01"}, Case{9.5f, "00:10"}, Case{125, "02:06"}, Case{-0.01f, "00:00"}}) {
        // Switched off while the new time is put in, so no frame counts on the old one.
        timer->object().set_active(false);
        begin(c.left + 0.02f);  // the first frame counts one frame off already
        frames(1);
        EXPECT_TRUE(timer->timerIsRunning);
        EXPECT_EQ(timer->timeText->text, c.shown) << c.left;
    }
}

TEST_F(Countdown, RunOutRestoresTimeScaleAndShowsItsOwnPanel) {
    begin(1);
    e.time.scale = 0.1f;  // paused: the countdown only slows down
    // At a tenth of the speed, 9.9 real seconds use 0.99 of the 1 s. The last 0.01 s takes about
    // five frames of 0.002 s, and the limit of 8 below leaves room for rounding and for the frame
    // that notices the end.
    frames(n(9.9));
    EXPECT_TRUE(timer->timerIsRunning);
    std::string last;
    int extra = 0;
    while (timer->timerIsRunning && extra < 20) {
        // Read before each frame, so after the loop it holds the text from before the ending
        // frame, which must leave the display alone.
        last = timer->timeText->text;
        frames(1);
        ++extra;
    }
    EXPECT_LE(extra, 8);
    EXPECT_TRUE(logged("Time has run out!"));
    EXPECT_FALSE(timer->timerIsRunning);
    EXPECT_FLOAT_EQ(timer->timeRemaining[0], 0);
    EXPECT_FLOAT_EQ(eng::time().scale, 1);
    EXPECT_TRUE(timer->fail_panel->active_self());
    EXPECT_EQ(timer->timeText->text, last);
    EXPECT_EQ(e.log.count("Time has run out!"), 1);
    run(2);
    EXPECT_EQ(e.log.count("Time has run out!"), 1);  // not restarted
    EXPECT_EQ(errors(), 0);
}

TEST_F(Countdown, VeryLongCountdownShowsAllItsMinutes) {
    // The count of minutes is far above what a 32-bit integer holds.
    begin(60.0f * 1099511627776.0f);  // 2^40 minutes; a frame or a second is lost below its precision
    frames(1);
    EXPECT_EQ(timer->timeText->text, "1099511627776:00");
}

TEST_F(Countdown, LongLastFrameStillReadsZero) {
    begin(1);
    frames(1);
    e.frame(2.5f);
    // About 1.5 s below zero, the added second is not enough to bring the value back up, so the
    // display needs its own lower limit.
    EXPECT_EQ(timer->timeText->text, "00:00");
}

TEST_F(Countdown, EmptyTimeListIsASetupError) {
    timer->object().set_active(true);
    frames(1);
    EXPECT_TRUE(logged_part("Setup error in Timer on /countdown (every frame)"));
    EXPECT_FALSE(timer->fail_panel->active_self());
}

}  // namespace
