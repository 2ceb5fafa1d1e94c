// Checkpoint markers: the chain, and the two kinds of arrival at the incident.
#include "game/route/particles_way_manager.hpp"
#include "game/route/simple_particle_script.hpp"
#include "route_scene.hpp"

namespace {

using game::particles_way_manager;
using game::simple_particle_script;

// A robot, a vehicle and one marker with counted objects around it. Tests pick a marker script
// with simple() or twin(), set islast where needed, and drive the arrival by entering the marker's
// volume. Next marker, dialogue, black panel and camera start off, while the controls and touch
// pad start on, so a change in either direction is visible.
class MarkerScene : public route_test::Scene {
protected:
    MarkerScene()
        : sound(marker_sound()),
          robot(body("robot", "Player")),
          vehicle(body("vehicle", "Vehicle")),
          next(counted("next marker", false)),
          statment(counted("dialogue", false)),
          black(counted("black panel", false)),
          controls(counted("controls")),
          touch_pad(counted("touch pad")),
          camera(counted("check-up camera", false)),
          pose(e.create_object("robot pose")),
          marker_obj(e.create_object("marker")),
          marker_volume(volume_on(marker_obj)) {
        robot.object().add_component<eng::Animator>();
        // Lets enables() count how often the robot is switched on, which reveals a quick off and
        // on around a move.
        robot.object().add_component<route_test::Activations>();
        // The pose is away from the origin and turned by 90 degrees, so a skipped move or turn can
        // be told apart from a done one.
        pose.set_position({5, 0, 7});
        pose.set_rotation(eng::Quat::euler(0, 90, 0));
    }

    eng::Animator& robot_anim() { return *robot.object().get_component<eng::Animator>(); }

    // Adds a fully wired script that is not yet a last marker. Each call adds another component,
    // so a test that wants a fresh one must remove the old one first.
    simple_particle_script& simple() {
        auto& m = marker_obj.add_component<simple_particle_script>();
        m.next_partcl = &next;
        m.statment = &statment;
        m.black_panel = &black;
        m.controls = &controls;
        m.touch_pad = &touch_pad;
        m.camera_ = &camera;
        m.robo_pos = &pose;
        m.robo = &robot.object();
        return m;
    }

    // The same wiring for the other script, which takes its controls as a list, hides them only if
    // control_off_bool is set, and plays the animation named in anim_name.
    particles_way_manager& twin() {
        auto& m = marker_obj.add_component<particles_way_manager>();
        m.next_partcl = &next;
        m.statment = &statment;
        m.camera_ = &camera;
        m.robo_pos = &pose;
        m.black_panel = &black;
        m.controls.push_back(&controls);
        m.controls.push_back(&touch_pad);
        m.control_off_bool = true;
        m.anim_name = "treat";
        m.robot = &robot.object();
        return m;
    }

    // A marker object that has its own (disabled) animation controller.
    eng::Animator& marker_animator() {
        auto& a = marker_obj.add_component<eng::Animator>();
        // It starts disabled so that tests can see the arrival enable it. For
        // simple_particle_script its mere presence also matters: without it the dialogue comes at
        // once.
        a.set_enabled(false);
        return a;
    }

    eng::AudioSource& sound;
    eng::Collider& robot;
    eng::Collider& vehicle;
    eng::Object& next;
    eng::Object& statment;
    eng::Object& black;
    eng::Object& controls;
    eng::Object& touch_pad;
    eng::Object& camera;
    eng::Object& pose;
    eng::Object& marker_obj;
    // Declared after marker_obj on purpose: members are initialised in declaration order, and this
    // one is built from that object.
    eng::Collider& marker_volume;
};

// ---- both twins: the chain ----

TEST_F(MarkerScene, NonLastMarkerHandsOnToTheNextForRobotAndVehicle) {
    struct Case {
        bool twin;
        bool by_vehicle;
        int sounds;
        const char* message;
    };
    // The twin sounds once for the entry and once more for a vehicle, hence 2 in the last row. The
    // simple script sounds once and logs the robot message even for a vehicle.
    for (Case c : {Case{false, false, 1, "robot collison"}, Case{false, true, 1, "robot collison"},
                   Case{true, false, 1, "robot collison"}, Case{true, true, 2, "Vehicle collison"}}) {
        SCOPED_TRACE(testing::Message() << "twin " << c.twin << " vehicle " << c.by_vehicle);
        // Each case gets its own marker because a marker that is not the last switches itself off
        // on arrival.
        auto& o = e.create_object("chain marker");
        auto& v = volume_on(o);
        eng::Object& nxt = e.create_object("chain next");
        nxt.set_active(false);
        // Nothing but the next marker is wired, which shows that the rest is not needed until the
        // last marker.
        if (c.twin) o.add_component<particles_way_manager>().next_partcl = &nxt;
        else o.add_component<simple_particle_script>().next_partcl = &nxt;
        // The sound's play count keeps growing across cases, so the difference is checked. The log
        // is cleared for the same reason.
        int before = sound.play_count();
        e.log.clear();

        enter(v, c.by_vehicle ? vehicle : robot);

        EXPECT_TRUE(nxt.active_self());
        EXPECT_FALSE(o.active_self());
        EXPECT_EQ(sound.play_count() - before, c.sounds);
        EXPECT_TRUE(logged(c.message));
        EXPECT_EQ(errors(), 0);
    }
}

TEST_F(MarkerScene, OtherTagsAreIgnoredBySimpleButStillSoundTheTwin) {
    auto& other = body("dog", "Untagged");
    auto& a = simple();
    enter(marker_volume, other);
    EXPECT_EQ(sound.play_count(), 0);
    EXPECT_TRUE(marker_obj.active_self());
    EXPECT_FALSE(next.active_self());

    // Both scripts sit on the same object, so the first is disabled to let the twin answer the
    // entry alone.
    a.set_enabled(false);
    twin().islast = true;
    enter(marker_volume, other);
    EXPECT_EQ(sound.play_count(), 1) << "the twin sounds on every entry";
    EXPECT_TRUE(marker_obj.active_self());
    EXPECT_FALSE(next.active_self());
    EXPECT_FALSE(camera.active_self());
    EXPECT_TRUE(controls.active_self());
    EXPECT_FALSE(robot_anim().get_bool("treat"));
    EXPECT_TRUE(e.log.lines().empty());
}

TEST_F(MarkerScene, MissingMarkerSoundStopsTheArrival) {
    // The marker sound is found by its object's name, so renaming the object is enough to lose it.
    // The arrival then ends before the next marker is shown or this one is hidden.
    sound.object().name = "renamed";
    auto& m = simple();
    enter(marker_volume, robot);
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(logged_part("particle sound"));
    EXPECT_FALSE(next.active_self());
    EXPECT_TRUE(marker_obj.active_self());
    (void)m;
}

// ---- simple_particle_script at the last marker ----

TEST_F(MarkerScene, SimpleLastWithoutControllerShowsDialogueAtOnce) {
    struct Case {
        bool with_controls;
        bool with_camera;
    };
    // Either wiring may be missing on this path. Without controls the touch pad is left on as
    // well; without a camera the dialogue still appears.
    for (Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "controls " << c.with_controls << " camera " << c.with_camera);
        for (eng::Object* o : {&statment, &camera, &black}) o->set_active(false);
        controls.set_active(true);
        touch_pad.set_active(true);
        // The script of the case before is removed, and a frame is run, so that two scripts do not
        // both answer the entry.
        if (auto* old = marker_obj.get_component<simple_particle_script>()) e.destroy(*old);
        frames(1);
        auto& m = simple();
        m.islast = true;
        if (!c.with_controls) m.controls = nullptr;
        if (!c.with_camera) m.camera_ = nullptr;
        int flashes = enables(black);

        enter(marker_volume, robot);

        EXPECT_TRUE(statment.active_self());
        EXPECT_EQ(camera.active_self(), c.with_camera);
        EXPECT_EQ(controls.active_self(), !c.with_controls);
        EXPECT_EQ(touch_pad.active_self(), !c.with_controls) << "the touch pad goes with the controls";
        EXPECT_EQ(enables(black), flashes + 1);
        EXPECT_TRUE(marker_obj.active_self()) << "a last marker stays";
        EXPECT_FALSE(next.active_self());
        EXPECT_EQ(errors(), 0);
    }
}

TEST_F(MarkerScene, SimpleLastWithControllerButNoAdjustmentOnlyFlashesAndAnimates) {
    auto& anim = marker_animator();
    // With a controller but adjustment left off, no sequence starts, so the dialogue never
    // follows. The 10 s run below is longer than the 7.7 s a sequence would take.
    simple().islast = true;
    eng::Vec3 start = robot.object().position();

    enter(marker_volume, robot);
    run(10);

    EXPECT_TRUE(anim.enabled());
    EXPECT_EQ(enables(black), 1);
    EXPECT_FALSE(statment.active_self());
    EXPECT_FALSE(camera.active_self());
    EXPECT_TRUE(controls.active_self());
    EXPECT_EQ(robot.object().position(), start);
    EXPECT_FALSE(logged("off"));
}

TEST_F(MarkerScene, SimpleCheckupShotRunsItsTimedSteps) {
    marker_animator();
    auto& m = simple();
    m.islast = true;
    m.adjustment = true;
    // A turn of 30 degrees differs from the pose's 90, so copying the rotation as well as the
    // position would be noticed.
    robot.object().set_rotation(eng::Quat::euler(0, 30, 0));
    eng::Quat turn = robot.object().rotation();
    int robot_enables = enables(robot.object());

    enter(marker_volume, robot);

    EXPECT_NEAR(eng::distance(robot.object().position(), pose.position()), 0, 1e-5);
    EXPECT_EQ(robot.object().rotation(), turn) << "position only";
    EXPECT_EQ(enables(robot.object()), robot_enables + 1) << "deactivated around the move";
    EXPECT_FALSE(controls.active_self()) << "the sequence takes the controls at once";
    // Unlike the arrival without a controller, the sequence hides the controls but leaves the
    // touch pad on.
    EXPECT_TRUE(touch_pad.active_self());
    EXPECT_FALSE(robot_anim().get_bool("chekup2"));

    // Checks stop 0.02 s before each step and then cross it. The first wait is 0.2 s, after which
    // the animation and the camera start together.
    run(0.18);
    EXPECT_FALSE(robot_anim().get_bool("chekup2"));
    EXPECT_FALSE(camera.active_self());
    run(0.02);
    EXPECT_TRUE(robot_anim().get_bool("chekup2"));
    EXPECT_TRUE(camera.active_self());

    // 0.2 + 0.48 = 0.68 s, still short of the second step at 0.7 s, where the animation flag is
    // cleared.
    run(0.48);
    EXPECT_FALSE(logged("off"));
    run(0.02);
    EXPECT_TRUE(logged("off"));
    EXPECT_FALSE(robot_anim().get_bool("chekup2"));

    // The last wait is 7 s: 0.7 + 6.98 = 7.68 s shows no dialogue yet, and 0.02 s more reaches 7.7
    // s, where the dialogue replaces the camera.
    run(6.98);
    EXPECT_FALSE(statment.active_self());
    EXPECT_TRUE(camera.active_self());
    run(0.02);
    EXPECT_TRUE(statment.active_self()) << "7.7 s after the arrival";
    EXPECT_FALSE(camera.active_self());
    EXPECT_EQ(errors(), 0);
}

TEST_F(MarkerScene, SimpleCheckupShotFollowsGameTime) {
    marker_animator();
    auto& m = simple();
    m.islast = true;
    m.adjustment = true;
    e.time.scale = 0.1f;
    enter(marker_volume, robot);
    // At a tenth of normal speed the 7.7 s of game time take 77 s.
    run(76.98);
    EXPECT_FALSE(statment.active_self());
    run(0.02);
    EXPECT_TRUE(statment.active_self());
}

TEST_F(MarkerScene, SimpleVehicleAtLastMarkerNeverShowsTheDialogue) {
    auto& anim = marker_animator();
    simple().islast = true;
    enter(marker_volume, vehicle);
    run(10);
    EXPECT_TRUE(anim.enabled());
    EXPECT_EQ(enables(black), 1);
    // A vehicle arrival hides both controls and flashes the panel, but starts no sequence even
    // after 10 s, so the dialogue and camera stay off.
    EXPECT_FALSE(controls.active_self());
    EXPECT_FALSE(touch_pad.active_self());
    EXPECT_FALSE(statment.active_self());
    EXPECT_FALSE(camera.active_self());
    EXPECT_TRUE(logged("robot collison"));
}

TEST_F(MarkerScene, SimpleReEntryRepeatsTheArrival) {
    marker_animator();
    auto& m = simple();
    m.islast = true;
    m.adjustment = true;
    enter(marker_volume, robot);
    // A last marker stays active and can be entered again. The two sequences log "off" at 0.7 s
    // and 0.8 s, both within the 1.1 s run here.
    run(0.1);
    enter(marker_volume, robot);
    EXPECT_EQ(enables(black), 2);
    run(1);
    EXPECT_EQ(e.log.count("off"), 2) << "a second sequence runs beside the first";
    EXPECT_EQ(sound.play_count(), 2);
}

TEST_F(MarkerScene, SimpleSequenceNeedsItsCamera) {
    marker_animator();
    auto& m = simple();
    m.islast = true;
    m.adjustment = true;
    // The camera is optional when the dialogue comes at once, but the timed sequence uses it and
    // stops with one error, so the dialogue is never reached.
    m.camera_ = nullptr;
    enter(marker_volume, robot);
    run(8);
    EXPECT_EQ(errors(), 1);
    EXPECT_FALSE(statment.active_self());
}

TEST_F(MarkerScene, TakeHospitalFlashesAndStartsThePickup) {
    auto& driver = counted("driver", false);
    auto& m = simple();
    m.driver = &driver;
    // Called directly, with no marker entered. The panel is switched on once and is still on when
    // the call returns.
    m.take_hospital();
    EXPECT_EQ(enables(black), 1);
    EXPECT_TRUE(black.active_self());
    EXPECT_TRUE(robot_anim().get_bool("pickpatient"));
    EXPECT_TRUE(driver.active_self());
}

// ---- particles_way_manager at the last marker ----

TEST_F(MarkerScene, TwinRobotArrivalPlacesRobotAndRunsItsShot) {
    auto& anim = marker_animator();
    auto& m = twin();
    m.islast = true;
    int robot_enables = enables(robot.object());

    enter(marker_volume, robot);

    EXPECT_TRUE(anim.enabled());
    EXPECT_NEAR(eng::distance(robot.object().position(), pose.position()), 0, 1e-5);
    // The twin copies the pose's rotation as well as its position, unlike the simple script.
    EXPECT_NEAR(eng::angle_between(robot.object().rotation(), pose.rotation()), 0, 1e-3);
    EXPECT_EQ(enables(robot.object()), robot_enables + 1) << "deactivated around the move";
    EXPECT_TRUE(robot_anim().get_bool("treat"));
    EXPECT_TRUE(camera.active_self());
    EXPECT_FALSE(controls.active_self());
    EXPECT_FALSE(touch_pad.active_self());
    EXPECT_EQ(enables(black), 0) << "the twin has no flash";
    EXPECT_FALSE(statment.active_self());

    // The twin acts at once and has two waits: 0.5 s until the animation flag is cleared, then 8 s
    // until the dialogue replaces the camera, 8.5 s in all.
    run(0.48);
    EXPECT_TRUE(robot_anim().get_bool("treat"));
    run(0.02);
    EXPECT_FALSE(robot_anim().get_bool("treat"));
    // 0.5 + 7.98 = 8.48 s, one step short of the end.
    run(7.98);
    EXPECT_FALSE(statment.active_self());
    run(0.02);
    EXPECT_TRUE(statment.active_self()) << "8.5 s after the arrival";
    EXPECT_FALSE(camera.active_self());
    EXPECT_EQ(errors(), 0);
}

TEST_F(MarkerScene, TwinVehicleArrivalMovesThePlayerWithoutDeactivating) {
    // No controller is added to the marker here, and the shot still runs to its end, so the twin
    // does not depend on one.
    auto& m = twin();
    m.islast = true;
    int robot_enables = enables(robot.object());

    enter(marker_volume, vehicle);

    EXPECT_EQ(sound.play_count(), 2) << "once for any entry, again for the vehicle";
    EXPECT_TRUE(logged("Vehicle collison"));
    // The vehicle enters the volume, but it is the robot that is moved to the pose, and it stays
    // active throughout.
    EXPECT_NEAR(eng::distance(robot.object().position(), pose.position()), 0, 1e-5);
    EXPECT_NEAR(eng::angle_between(robot.object().rotation(), pose.rotation()), 0, 1e-3);
    EXPECT_EQ(enables(robot.object()), robot_enables);
    EXPECT_TRUE(robot_anim().get_bool("treat"));
    EXPECT_TRUE(camera.active_self());
    EXPECT_FALSE(controls.active_self());
    run(8.5);
    EXPECT_TRUE(statment.active_self());
    EXPECT_FALSE(camera.active_self());
}

TEST_F(MarkerScene, TwinOptionalWiringMayBeLeftEmpty) {
    auto& m = twin();
    m.islast = true;
    m.robo_pos = nullptr;
    m.camera_ = nullptr;
    m.control_off_bool = false;
    // A position unlike both the origin and the pose, so it is clear that a missing pose leaves
    // the robot where it stood.
    eng::Vec3 start{1, 2, 3};
    robot.object().set_position(start);

    enter(marker_volume, robot);
    EXPECT_EQ(robot.object().position(), start);
    EXPECT_TRUE(controls.active_self());
    EXPECT_TRUE(touch_pad.active_self());
    run(8.5);
    EXPECT_TRUE(statment.active_self()) << "no scene camera still ends in the dialogue";
    EXPECT_EQ(errors(), 0);
}

TEST_F(MarkerScene, TwinShotStopsWhenTheMarkerIsDeactivated) {
    auto& m = twin();
    m.islast = true;
    enter(marker_volume, robot);
    run(1);
    // Switched off at 1 s, between the two waits, the marker takes its sequence with it. By 11 s
    // the dialogue would have been due, and the camera stays on because the step that turns it off
    // never comes.
    marker_obj.set_active(false);
    run(10);
    EXPECT_FALSE(statment.active_self());
    EXPECT_TRUE(camera.active_self());
}

}  // namespace
