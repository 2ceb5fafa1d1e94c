// The bomb level: its marker chain, the bomb shot, the defusal and the treatment point.
#include "engine/animation.hpp"
#include "engine/audio.hpp"
#include "game/story/level3_after_anim.hpp"
#include "game/story/level_3_last_part.hpp"
#include "game/story/level_3_simple_partilce.hpp"
#include "route_scene.hpp"

namespace {

using game::level_3_last_part;
using game::level_3_simple_partilce;

// Puts a story component on a marker with a trigger volume, sends a robot, a vehicle or a crate
// into it, then steps frames and checks which objects are active. The fixture wires the shared
// objects and each test picks the component: last_marker adds the marker component in its
// final-marker form, while TreatmentScene reuses the same objects for the treatment point. Most
// members are references bound in the initialiser list, which runs in declaration order, so bomb
// has to stay declared before fuse and marker before volume.
class BombScene : public route_test::Scene {
protected:
    BombScene()
        : sound(marker_sound()),
          robot(body("robot", "Player")),
          vehicle(body("vehicle", "Vehicle")),
          other(body("crate", "Untagged")),
          next(counted("next marker", false)),
          statmnt(counted("dialogue", false)),
          black(counted("black panel", false)),
          camera(counted("bomb camera", false)),
          win(counted("win panel", false)),
          hud(counted("hud")),
          pose(e.create_object("bomb pose")),
          bomb(e.create_object("bomb")),
          fuse(e.create_object("fuse", &bomb)),
          marker(e.create_object("marker")),
          volume(volume_on(marker)) {
        robot.object().add_component<eng::Animator>();
        pose.set_position({4, 0, 9});
        pose.set_rotation(eng::Quat::euler(0, -90, 0));
        bomb.add_component<eng::AudioSource>().loop = true;
    }

    eng::Animator& robot_anim() { return *robot.object().get_component<eng::Animator>(); }

    level_3_simple_partilce& last_marker(bool call_cortn) {
        auto& m = marker.add_component<level_3_simple_partilce>();
        m.next = &next;
        m.statmnt = &statmnt;
        m.things_to_off.push_back(&hud);
        m.islast = true;
        m.call_cortn = call_cortn;
        m.robot = &robot.object();
        m.rob_pos = &pose;
        m.black_panel = &black;
        m.bomb = &bomb;
        m.camera_ = &camera;
        m.win_panel = &win;
        // The animator starts disabled, so finding it enabled later proves that the bomb path
        // switched it on.
        marker.add_component<eng::Animator>().set_enabled(false);
        return m;
    }

    // Turns seconds into whole frames. Rounding matters because s / dt can land just under an
    // integer, and truncation would then lose a frame; the tests step n(s) - 1 frames, check that
    // nothing happened, and step one more.
    int n(double s) const { return static_cast<int>(std::lround(s / dt)); }

    eng::AudioSource& sound;
    eng::Collider& robot;
    eng::Collider& vehicle;
    eng::Collider& other;
    eng::Object& next;
    eng::Object& statmnt;
    eng::Object& black;
    eng::Object& camera;
    eng::Object& win;
    eng::Object& hud;
    eng::Object& pose;
    eng::Object& bomb;
    eng::Object& fuse;
    eng::Object& marker;
    eng::Collider& volume;
};

TEST_F(BombScene, RobotAndVehicleBothPassAMarkerAnythingElseIsIgnored) {
    auto& m = marker.add_component<level_3_simple_partilce>();
    m.next = &next;
    enter(volume, other);
    EXPECT_TRUE(marker.active_self());
    EXPECT_EQ(sound.play_count(), 0);
    for (eng::Collider* who : {&robot, &vehicle}) {
        // Each pass switches the marker off and the next one on, so both are put back before the
        // second collider enters.
        marker.set_active(true);
        next.set_active(false);
        enter(volume, *who);
        EXPECT_FALSE(marker.active_self()) << who->object().name;
        EXPECT_TRUE(next.active_self()) << who->object().name;
    }
    // One play for the robot and one for the vehicle; the crate had added none.
    EXPECT_EQ(sound.play_count(), 2);
    EXPECT_EQ(errors(), 0);
}

TEST_F(BombScene, LastMarkerWithoutTheBombShowsTheDialogueAndGoes) {
    auto& m = last_marker(false);
    enter(volume, vehicle);
    EXPECT_TRUE(statmnt.active_self());
    EXPECT_FALSE(hud.active_self());
    EXPECT_FALSE(marker.active_self());
    EXPECT_FALSE(camera.active_self());
    // The counter also catches a panel that was shown and hidden again, which active_self would
    // miss.
    EXPECT_EQ(enables(black), 0);
    EXPECT_FALSE(m.get_component<eng::Animator>()->enabled());
    EXPECT_EQ(errors(), 0);
}

TEST_F(BombScene, UnsetListOfThingsToTakeAwayIsFine) {
    auto& m = last_marker(false);
    // last_marker put the HUD in the list; emptied, it leaves nothing to switch off, and the
    // dialogue must still come.
    m.things_to_off.items.clear();
    enter(volume, robot);
    EXPECT_TRUE(statmnt.active_self());
    EXPECT_EQ(errors(), 0);
}

TEST_F(BombScene, BombShotStaysAndWaitsForTheDefusal) {
    auto& m = last_marker(true);
    enter(volume, robot);
    EXPECT_TRUE(marker.active_self());
    EXPECT_TRUE(m.get_component<eng::Animator>()->enabled());
    EXPECT_EQ(enables(black), 1);
    EXPECT_TRUE(camera.active_self());
    EXPECT_TRUE(statmnt.active_self());
    // The robot is moved within the trigger call itself, as no frame has run yet.
    EXPECT_NEAR(eng::distance(robot.object().position(), pose.position()), 0, 1e-5);
    EXPECT_NEAR(eng::angle_between(robot.object().rotation(), pose.rotation()), 0, 1e-3);
    // Twenty seconds is well past the length of a defusal, 7.8 s by the overlap test below, so one
    // started by the trigger would have shown the win panel by now.
    run(20);
    EXPECT_FALSE(win.active_self()) << "only defuse_bomb starts the defusal";
    EXPECT_FALSE(robot_anim().get_bool("BombDefuse"));
}

TEST_F(BombScene, SecondDefusalOverlapsTheFirst) {
    last_marker(true);
    enter(volume, robot);
    auto& m = *marker.get_component<level_3_simple_partilce>();
    m.defuse_bomb();
    run(1);
    m.defuse_bomb();
    EXPECT_TRUE(robot_anim().get_bool("BombDefuse"));
    // The first call is already 1 s old, so its end comes at 1 + 6.8 = 7.8 s. Had the second call
    // restarted the sequence, the panel would appear a full second later and the check after the
    // next frame would fail.
    frames(n(6.8) - 1);
    EXPECT_FALSE(win.active_self());
    frames(1);
    EXPECT_TRUE(win.active_self());  // the first one's end
    EXPECT_EQ(errors(), 0);
}

TEST_F(BombScene, BombWithoutItsSoundStopsTheDefusalBeforeTheWinPanel) {
    last_marker(true);
    enter(volume, robot);
    e.destroy(*bomb.get_component<eng::AudioSource>());
    // This frame gives the destruction time to take effect before the defusal looks for the sound.
    frames(1);
    marker.get_component<level_3_simple_partilce>()->defuse_bomb();
    run(10);
    EXPECT_EQ(errors(), 1);
    // The failure is logged once, under the name of the sequence. The fuse still active and the
    // win panel still hidden show how far the sequence got.
    EXPECT_TRUE(logged_part("(sequence defuse)"));
    EXPECT_TRUE(fuse.active_self());
    EXPECT_FALSE(win.active_self());
}

// Same objects as the bomb scene, but the marker carries level_3_last_part. point() has to be
// called by each test, since the constructor adds no story component.
class TreatmentScene : public BombScene {
protected:
    level_3_last_part& point() {
        auto& p = marker.add_component<level_3_last_part>();
        p.statmnt = &statmnt;
        p.camera_ = &camera;
        p.robo_pos = &pose;
        p.robot = &robot.object();
        p.black_panel = &black;
        p.things_to_off.push_back(&hud);
        // Disabled at first, so that the arrival test can see the component enable it.
        marker.add_component<eng::Animator>().set_enabled(false);
        return p;
    }
};

TEST_F(TreatmentScene, OnlyTheRobotStartsTheTreatment) {
    point();
    enter(volume, vehicle);
    enter(volume, other);
    // Longer than the 7.5 s that a real arrival takes to reach its dialogue, so a wrongly started
    // sequence would show.
    run(10);
    EXPECT_EQ(sound.play_count(), 0);
    EXPECT_FALSE(statmnt.active_self());
    EXPECT_TRUE(hud.active_self());
}

TEST_F(TreatmentScene, ArrivalLeavesTheBlackPanelOffAndTheCameraOnBehindTheDialogue) {
    auto& p = point();
    black.set_active(true);  // a flash still running is cut short
    enter(volume, robot);
    EXPECT_FALSE(black.active_self());
    EXPECT_TRUE(p.get_component<eng::Animator>()->enabled());
    EXPECT_TRUE(robot_anim().get_bool("chekup2"));
    EXPECT_FALSE(hud.active_self());
    EXPECT_NEAR(eng::distance(robot.object().position(), pose.position()), 0, 1e-5);
    // The chekup2 flag is held for exactly 0.5 s: still set one frame before, cleared on the frame
    // itself.
    frames(n(0.5) - 1);
    EXPECT_TRUE(robot_anim().get_bool("chekup2"));
    frames(1);
    EXPECT_FALSE(robot_anim().get_bool("chekup2"));
    // The dialogue's 7 s count from the frame that cleared the flag, so it opens 0.5 + 7 = 7.5 s
    // after the arrival.
    frames(n(7) - 1);
    EXPECT_FALSE(statmnt.active_self());
    frames(1);
    EXPECT_TRUE(statmnt.active_self());
    EXPECT_TRUE(camera.active_self());
    EXPECT_TRUE(marker.active_self());
    EXPECT_EQ(errors(), 0);
}

TEST_F(TreatmentScene, PointWithoutItsAnimatorIsASetupErrorBeforeAnythingMoves) {
    auto& p = point();
    e.destroy(*p.get_component<eng::Animator>());
    frames(1);
    enter(volume, robot);
    EXPECT_EQ(errors(), 1);
    // The HUD is on the list of things to switch off, so finding it active shows that the animator
    // is looked up before the list is worked through.
    EXPECT_TRUE(hud.active_self());
    EXPECT_FALSE(camera.active_self());
}

TEST_F(TreatmentScene, PickPatientAndTheHouseDoorOnTheirEvents) {
    point().active_anim();
    EXPECT_TRUE(robot_anim().get_bool("pickpatient"));

    auto& house = e.create_object("house");
    auto& door = house.add_component<eng::Animator>();
    // With two states, the check below can tell a change to door_open from a controller that had
    // nowhere else to be.
    door.controller.states.push_back({"closed", "", 1, true});
    door.controller.states.push_back({"door_open", "", 1, true});
    auto& after = house.add_component<game::level3_after_anim>();
    after.robot_ = &counted("robot figure", false);
    after.particles = &counted("particles", false);
    after.after_anim();
    EXPECT_TRUE(after.robot_->active_self());
    EXPECT_TRUE(after.particles->active_self());
    after.door_open_house();
    EXPECT_EQ(door.current_state(), "door_open");
    EXPECT_EQ(errors(), 0);
}

}  // namespace
