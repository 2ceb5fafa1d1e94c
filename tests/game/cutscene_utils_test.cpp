// Cut-scene utilities and the orbiting end-scene camera.
#include "game/level/Game_Manager_.hpp"
#include "game/presentation/after_collison.hpp"
#include "game/presentation/anim_stop.hpp"
#include "game/presentation/cam_rotate_arround.hpp"
#include "game/presentation/cut_Scene_Adjustments.hpp"
#include "game/presentation/cutscene_character_anim.hpp"
#include "game/presentation/delay_to_acive.hpp"
#include "game/presentation/directorSpeed.hpp"
#include "game/presentation/panel_off.hpp"
#include "route_scene.hpp"

namespace {

// Adds nothing of its own; it gives the tests below a group name on top of the shared scene.
class CutUtils : public route_test::Scene {};

// ---- delayed button ----

TEST_F(CutUtils, DelayedButtonWaitsGameTime) {
    // The real wait is the delay divided by the time scale: 1 / 0.01 = 100 s and 2.5 / 0.1 = 25 s.
    // A delay of zero still takes one frame of 0.02 s.
    struct Case {
        float delay;
        float scale;
        double real_seconds;  // until the button shows
    };
    for (Case c : {Case{1, 1, 1}, Case{1, 0.01f, 100}, Case{0, 1, 0.02}, Case{2.5f, 0.1f, 25}}) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " scale " << c.scale);
        e.time.scale = c.scale;
        auto& button = e.create_object("button");
        auto& panel = e.create_object("panel");
        panel.set_active(false);
        auto& d = panel.add_component<game::delay_to_acive>();
        d.time = c.delay;
        d.butoon_ = &button;
        panel.set_active(true);
        // No frame has run since the activation, so the hiding has to happen in the activation
        // itself; otherwise the button would be seen for a moment.
        EXPECT_FALSE(button.active_self()) << "hidden at once";
        // Stops one frame before the expected time, so together with the next step the wait is
        // pinned to a single frame. For the zero delay this runs no time at all.
        run(c.real_seconds - 0.02);
        EXPECT_FALSE(button.active_self());
        run(0.02);
        EXPECT_TRUE(button.active_self());
    }
}

// With game time standing still, 30 real seconds bring the button no closer. The wait is held and
// not dropped: once the scale is back at 1, the full 0.5 s pass and the button shows.
TEST_F(CutUtils, DelayedButtonStaysHiddenUnderTimeScaleZero) {
    e.time.scale = 0;
    auto& button = e.create_object("button");
    auto& panel = e.create_object("panel");
    panel.set_active(false);
    auto& d = panel.add_component<game::delay_to_acive>();
    d.time = 0.5f;
    d.butoon_ = &button;
    panel.set_active(true);
    run(30);
    EXPECT_FALSE(button.active_self());
    e.time.scale = 1;
    run(0.5);
    EXPECT_TRUE(button.active_self());
}

TEST_F(CutUtils, DeactivatingBeforeTheDelayKeepsTheButtonHiddenUntilTheNextDelay) {
    auto& button = e.create_object("button");
    auto& panel = e.create_object("panel");
    panel.set_active(false);
    auto& d = panel.add_component<game::delay_to_acive>();
    d.time = 1;
    d.butoon_ = &button;
    panel.set_active(true);
    run(0.5);
    // Half of the delay is used up here. The rest must neither run on while the panel is off nor
    // be carried over: in that case the button would show 0.5 s after the second activation and
    // not after the full second.
    panel.set_active(false);
    run(2);
    EXPECT_FALSE(button.active_self());
    panel.set_active(true);
    run(0.98);
    EXPECT_FALSE(button.active_self());
    run(0.02);
    EXPECT_TRUE(button.active_self());
}

// ---- self-hiding panel ----

TEST_F(CutUtils, PanelHidesTwoRealSecondsAfterEachActivation) {
    // The wait is the same for all three scales, even for zero, unlike the delayed button above,
    // which counts game time. A panel tied to game time would never go away in a stopped game.
    for (float scale : {1.0f, 0.01f, 0.0f}) {
        SCOPED_TRACE(scale);
        e.time.scale = scale;
        auto& panel = e.create_object("black panel");
        panel.set_active(false);
        panel.add_component<game::panel_off>();
        panel.set_active(true);
        run(1.98);
        EXPECT_TRUE(panel.active_self());
        run(0.02);
        EXPECT_FALSE(panel.active_self());
    }
}

TEST_F(CutUtils, PanelRestartsItsTimeAtEveryActivation) {
    auto& panel = e.create_object("black panel");
    panel.set_active(false);
    panel.add_component<game::panel_off>();
    panel.set_active(true);
    run(1);
    panel.set_active(false);  // hidden early by someone else
    run(0.5);
    // This is 1.5 s after the first activation. If that wait were still alive, it would hide the
    // panel at 2 s, only half a second from here.
    panel.set_active(true);
    run(1.98);
    EXPECT_TRUE(panel.active_self()) << "the first activation's time no longer counts";
    run(0.02);
    EXPECT_FALSE(panel.active_self());
}

// ---- animation switches ----

TEST_F(CutUtils, AnimStopDisablesItsOwnController) {
    auto& o = e.create_object("cut figure");
    auto& a = o.add_component<eng::Animator>();
    auto& s = o.add_component<game::anim_stop>();
    s.anim_stop_();
    EXPECT_FALSE(a.enabled());
    auto& bare = e.create_object("no controller").add_component<game::anim_stop>();
    // The call is made directly and not by a frame, so the error reaches the caller as an
    // exception. Errors raised during a frame end up in the log instead, as the missing timeline
    // below shows.
    EXPECT_THROW(bare.anim_stop_(), eng::SetupError);
}

TEST_F(CutUtils, WorkerAnimationPlaysStopsAndResumes) {
    auto& worker = e.create_object("worker");
    auto& a = worker.add_component<eng::Animator>();
    // Starts switched off, so the first call has to enable the controller as well as set the
    // parameter.
    a.set_enabled(false);
    auto& c = e.create_object("cut").add_component<game::cutscene_character_anim>();
    c.worker = &worker;
    c.aim_name = "walk";

    c.anim_play();
    // Called twice on purpose: a repeated call must not switch anything back.
    c.anim_play();
    EXPECT_TRUE(a.enabled());
    EXPECT_TRUE(a.get_bool("walk"));
    // Stopping only disables the controller. The walk parameter keeps its value, so code that
    // reads it cannot tell from it whether the worker is moving.
    c.stop_walk();
    EXPECT_FALSE(a.enabled());
    EXPECT_TRUE(a.get_bool("walk")) << "the parameter is left as it was";
    c.anim_play();
    EXPECT_TRUE(a.enabled());
    EXPECT_TRUE(a.get_bool("walk"));
}

TEST_F(CutUtils, JoggingSwitchesOnTheController) {
    auto& jogger = e.create_object("jogger");
    auto& a = jogger.add_component<eng::Animator>();
    a.set_enabled(false);
    auto& c = e.create_object("cut").add_component<game::cut_Scene_Adjustments>();
    c.object_just_on_animator = &jogger;
    c.jogging_cut_scne();
    EXPECT_TRUE(a.enabled());
}

// Scenes refer to classes and operations by these strings, odd spellings included, so renaming one
// in the code alone would break the link.
TEST_F(CutUtils, ScenesCanCallTheOperationsByName) {
    for (auto [cls, op] : {std::pair{"anim_stop", "anim_stop_"}, std::pair{"cutscene_character_anim", "anim_play"},
                           std::pair{"cutscene_character_anim", "stop_walk"},
                           std::pair{"cut_Scene_Adjustments", "jogging_cut_scne"}}) {
        const eng::ClassInfo* info = eng::Registry::get().find(cls);
        ASSERT_NE(info, nullptr) << cls;
        EXPECT_NE(info->op(op), nullptr) << cls << "." << op;
    }
    EXPECT_NE(eng::Registry::get().find("after_collison"), nullptr);
}

// ---- timeline speed ----

TEST_F(CutUtils, DirectorRunsAtTheChosenSpeedFromItsFirstFrame) {
    auto& o = e.create_object("timeline");
    auto& d = o.add_component<eng::Director>();
    auto& s = o.add_component<game::directorSpeed>();
    s.newSpeed = 0.5f;
    // Adding the component changes nothing yet; the speed is passed on in the first frame.
    EXPECT_EQ(d.speed(), 1.0f);
    frames(1);
    EXPECT_EQ(s.pd.get(), &d);
    EXPECT_EQ(d.speed(), 0.5f);
    // A later change from elsewhere has to last, which it would not if the speed were written
    // again in each frame.
    d.set_speed(2);
    frames(3);
    EXPECT_EQ(d.speed(), 2.0f) << "set once only";

    e.create_object("no timeline").add_component<game::directorSpeed>();
    frames(1);
    EXPECT_EQ(errors(), 1);
}

// ---- orbiting camera ----

class OrbitScene : public route_test::Scene {
protected:
    // The robot is reached only through the manager's static instance, so the manager can stay
    // inactive. The camera starts 10 m behind the robot and 2 m above it. Its object stays off
    // until the orbit is disabled, so the orbit does not begin with the activation.
    OrbitScene() : robot(e.create_object("robot")), cam(e.create_object("end camera")) {
        auto& m = e.create_object("level manager");
        m.set_active(false);
        auto& gm = m.add_component<game::Game_Manager_>();
        gm.Robot_ = &robot;
        game::Game_Manager_::instance = &gm;
        robot.set_position({3, 0, 4});
        cam.set_position({3, 2, -6});
        cam.look_at(robot.position());
        cam.set_active(false);
        camera = &cam.add_component<eng::Camera>();
        orbit = &cam.add_component<game::cam_rotate_arround>();
        orbit->set_enabled(false);  // the end scene enables it
        orbit->value = 90;
        orbit->FOV = 35;
        cam.set_active(true);
    }
    eng::Object& robot;
    eng::Object& cam;
    eng::Camera* camera = nullptr;
    game::cam_rotate_arround* orbit = nullptr;
};

TEST_F(OrbitScene, EnablingSetsTheViewAndStartsTheOrbit) {
    EXPECT_EQ(camera->field_of_view, 60.0f);
    frames(5);
    EXPECT_EQ(cam.position(), (eng::Vec3{3, 2, -6})) << "still while disabled";
    orbit->set_enabled(true);
    // Checked without a frame in between: the view changes in the same call that enables the
    // orbit.
    EXPECT_EQ(camera->field_of_view, 35.0f);
    // At 90 degrees a second this is a quarter turn. The camera's offset from the robot goes from
    // (0, 2, -10) to (-10, 2, 0), and added to the robot's (3, 0, 4) that gives (-7, 2, 4).
    // Distance and height stay the same.
    run(1);
    // A quarter turn about the robot: from behind (-z) to its left (-x).
    EXPECT_NEAR(eng::distance(cam.position(), {-7, 2, 4}), 0, 1e-3);
    eng::Vec3 to_robot = robot.position() - cam.position();
    // Both directions are flattened first, so the downward tilt of the camera does not count, only
    // its heading.
    EXPECT_NEAR(eng::angle_between(eng::project_on_plane(cam.forward(), eng::Vec3::up()),
                                  eng::project_on_plane(to_robot, eng::Vec3::up())),
                0, 0.05)
        << "keeps facing the robot";
}

TEST_F(OrbitScene, TimeScaleZeroHoldsTheOrbit) {
    orbit->set_enabled(true);
    e.time.scale = 0;
    run(2);
    EXPECT_EQ(cam.position(), (eng::Vec3{3, 2, -6}));
}

// The robot is moved after the orbit was enabled, so a centre stored at that moment would show:
// half a turn about the old place (3, 0, 4) would end at (6, 0, 13).
TEST_F(OrbitScene, FollowsTheRobotWhereItStands) {
    orbit->set_enabled(true);
    robot.set_position({0, 0, 0});
    cam.set_position({0, 0, -5});
    run(2);
    EXPECT_NEAR(eng::distance(cam.position(), {0, 0, 5}), 0, 1e-3) << "half a turn in 2 s";
}

}  // namespace
