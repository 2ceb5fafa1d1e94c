// The dialogue typewriter: two lines typed one after the other, then the OK button.
#include "engine/audio.hpp"
#include "engine/interface.hpp"
#include "level_fixture.hpp"

namespace {

using game::statment_typing;

// Builds the dialogue on a dormant panel, so a test can change texts and timing before show()
// starts the sequence. The robot's label hangs under the voice object, and the OK button starts
// hidden.
class Dialogue : public level_test::LevelTest {
protected:
    Dialogue() {
        typing = &dormant<statment_typing>("dialogue");
        panel = &typing->object();
        police = &label("police line", panel);
        voice_obj = &obj("robot voice", true, panel);
        voice = &voice_obj->add_component<eng::AudioSource>();
        // Starts disabled, so that the tests can see the frame in which the sequence turns the
        // voice on.
        voice->set_enabled(false);
        robot = &label("robot line", voice_obj);
        ok = &obj("ok button", false, panel);
        // The order matters: the police label is the first entry and the robot label the second,
        // matching the order in which the lines are typed.
        typing->UIText.push_back(police);
        typing->UIText.push_back(robot);
        typing->TextToType_police = "0123456789";
        typing->TextToType_robot = "abcdefghijkl";
        typing->ok_btn = ok;
    }

    void show() {
        panel->set_active(true);
        at = 0;
    }
    // Runs up to the given frame counted from the last showing.
    void until(int frame) {
        // The argument is an absolute frame, not a step: until(77) after until(1) runs 76 frames.
        // Calls within one showing must therefore name rising frames.
        frames(frame - at);
        at = frame;
    }
    // Frame reached since the last show(), which sets it back to zero.
    int at = 0;

    statment_typing* typing = nullptr;
    eng::Object* panel = nullptr;
    eng::Object* voice_obj = nullptr;
    eng::Object* ok = nullptr;
    eng::Text* police = nullptr;
    eng::Text* robot = nullptr;
    eng::AudioSource* voice = nullptr;
};

// Frame numbers below count from the showing; 0.02 s each, so 4.1 s is frame 205.
TEST_F(Dialogue, DefaultTimingTypesBothLinesThenShowsOk) {
    show();
    EXPECT_EQ(statment_typing::instance.get(), typing);
    until(1);
    EXPECT_EQ(police->text, "");  // the share is advanced after the label is set
    // The label shows the share after 76 steps: 1.52 s of the default 3 s is about 0.507, or five
    // of ten characters.
    until(77);
    EXPECT_EQ(police->text, "01234");
    until(152);  // 3 s and the frame after
    EXPECT_EQ(police->text, "0123456789");
    EXPECT_TRUE(robot->text.empty());

    // One frame before the robot's turn; its flag and its voice must both change on frame 205.
    until(204);
    EXPECT_FALSE(typing->robot_text);
    EXPECT_FALSE(voice->enabled());
    until(205);
    EXPECT_TRUE(typing->robot_text);
    EXPECT_TRUE(voice->enabled());

    until(267);  // 5.3 s and the frame after
    EXPECT_EQ(robot->text, "abcdefghijkl");
    EXPECT_EQ(police->text, "0123456789");

    until(279);
    EXPECT_FALSE(ok->active_self());
    until(280);
    EXPECT_TRUE(ok->active_self());  // 5.6 s
}

TEST_F(Dialogue, LabelShowsTheTypedShareOfTheLine) {
    typing->TimeToType = 1;
    show();
    // 17 steps give 0.34, so 3.4 characters are cut to three. The percentage read next is already
    // 0.36, because the 18th step is added after the label is set.
    until(18);  // shows the share after 17 steps of 0.02
    EXPECT_EQ(police->text, "012");
    EXPECT_NEAR(typing->text_percentage(), 0.36, 1e-4);
    // 21 steps give 0.42, which is four whole characters.
    until(22);
    EXPECT_EQ(police->text, "0123");
}

TEST_F(Dialogue, CharactersNotBytesAreTyped) {
    typing->TextToType_police = "\u0110\u00c3 \u0110\u1ebeN";  // six characters, many more bytes
    typing->TimeToType = 1;
    show();
    // 27 steps give 0.54 of six characters, 3.24, so three are shown, the space included.
    until(28);
    EXPECT_EQ(police->text, "\u0110\u00c3 ");
}

TEST_F(Dialogue, SlowFirstLineIsCutOffWhenTheRobotSpeaks) {
    typing->TimeToType = 10;
    show();
    // 204 steps are 4.08 s of 10 s, a share of 0.408. The robot's turn then takes over the share,
    // so the police label keeps its four characters for good.
    until(205);
    EXPECT_EQ(police->text, "0123");  // about 41 % of ten characters
    until(400);
    EXPECT_EQ(police->text, "0123");
    EXPECT_EQ(robot->text, "abcdefghijkl");
}

TEST_F(Dialogue, PanelStartingOnTheRobotLineTypesItTwice) {
    // With the flag set beforehand, the share drives the robot label from the first frame and the
    // police label is never written. The sequence still restarts the share at 4.1 s, which empties
    // the robot label before it is typed again.
    typing->robot_text = true;
    show();
    until(62);
    EXPECT_EQ(robot->text, "abcdefghijkl");
    EXPECT_TRUE(police->text.empty());
    until(206);  // the share started over at 4.1 s
    EXPECT_EQ(robot->text, "");
    until(280);
    EXPECT_TRUE(ok->active_self());
}

TEST_F(Dialogue, SecondShowingStartsWithTheRobotLineComplete) {
    show();
    until(300);
    ASSERT_TRUE(ok->active_self());
    panel->set_active(false);
    ok->set_active(false);
    // Cleared by hand, so the full text seen on frame 1 must have been written by the second
    // showing. The robot flag and the full share survive hiding the panel; the restart at 4.1 s is
    // what resets the share.
    robot->text = "";

    show();
    until(1);
    EXPECT_EQ(robot->text, "abcdefghijkl");
    EXPECT_EQ(police->text, "0123456789");
    until(206);
    EXPECT_EQ(robot->text, "");  // typed again
    until(279);
    EXPECT_FALSE(ok->active_self());
    until(280);
    EXPECT_TRUE(ok->active_self());
}

TEST_F(Dialogue, HidingThePanelEarlyKeepsOkHiddenUntilAFullRun) {
    show();
    // Frame 250 lies between the robot's turn and the OK button. Hiding the panel there drops the
    // rest of the sequence, and the next showing needs all 280 frames again.
    until(250);
    panel->set_active(false);
    until(500);
    EXPECT_FALSE(ok->active_self());
    show();
    until(279);
    EXPECT_FALSE(ok->active_self());
    until(280);
    EXPECT_TRUE(ok->active_self());
}

TEST_F(Dialogue, PauseSlowsTypingAndWaitsTenfold) {
    show();
    // Each frame now counts 0.002 s, so 3 s takes 1500 frames, 4.1 s takes 2050 and 5.6 s takes
    // 2800.
    eng::time().scale = 0.1f;
    until(1502);
    EXPECT_EQ(police->text, "0123456789");
    until(2049);
    EXPECT_FALSE(typing->robot_text);
    until(2799);
    EXPECT_FALSE(ok->active_self());
    until(2800);
    EXPECT_TRUE(ok->active_self());
}

TEST_F(Dialogue, TypingTimeOfZeroOrLessShowsTheLineAtOnce) {
    for (float t : {0.0f, -2.0f}) {
        SCOPED_TRACE(t);
        // Hidden first, so that show() is a real activation in each round; the flag is reset so
        // that the police line is the one typed.
        panel->set_active(false);
        typing->robot_text = false;
        typing->TimeToType = t;
        show();
        frames(2);
        EXPECT_EQ(police->text, "0123456789");
        EXPECT_FLOAT_EQ(typing->text_percentage(), 1);
    }
    // Frozen time as well (0 / 0).
    panel->set_active(false);
    typing->TimeToType = 0;
    show();
    eng::time().scale = 0;
    frames(3);
    // A not-a-number share would fail here, since it compares equal to nothing.
    EXPECT_FLOAT_EQ(typing->text_percentage(), 1);
    EXPECT_EQ(errors(), 0);
}

TEST_F(Dialogue, RobotLineWithoutItsVoiceStopsBeforeOk) {
    e.destroy(*voice);
    // Gives the destruction a frame to take effect before the panel is shown.
    frames(1);
    show();
    run(7);
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(logged_part("Setup error in statment_typing on /dialogue (sequence show_robo_text)"));
    // The flag is already set when the missing voice stops the sequence, so the failure lies
    // between those two steps and the OK step is not reached, though 7 s is well past 5.6 s.
    EXPECT_TRUE(typing->robot_text);
    EXPECT_FALSE(ok->active_self());
}

}  // namespace
