// The call cut scenes, the crowd, the ladder fall and the level-2 set-up.
#include "engine/animation.hpp"
#include "engine/physics.hpp"
#include "game/story/Fall_from_ladder.hpp"
#include "game/story/bike_car_scene.hpp"
#include "game/story/forcalling_robo.hpp"
#include "game/story/level2_adjustment.hpp"
#include "game/story/level4_manager.hpp"
#include "game/story/rain_cut_scene.hpp"
#include "route_scene.hpp"

namespace {

// Starts each cut-scene component, steps time and checks what has been shown, hidden, moved or
// destroyed. Some components are started by a direct call such as after_anim or active_anim, while
// those that begin when enabled sit on an inactive holder until their fields are wired. The delays
// then run as sequences on the component's object, so switching that object off ends them. Crowd
// and Ladder add the wiring for one component each, and their tests supply the civilians or the
// rigid body that the case needs.
class Cuts : public route_test::Scene {
protected:
    // Rounded rather than truncated, so a quotient just below a whole number does not lose a
    // frame.
    int n(double s) const { return static_cast<int>(std::lround(s / dt)); }
    // Components added here do not start until the object is activated, which leaves time to set
    // their fields first.
    eng::Object& inactive_holder(const std::string& name) {
        auto& o = e.create_object(name);
        o.set_active(false);
        return o;
    }
};

TEST_F(Cuts, RobotCallSwapsTheHelicoptersAfterTheFlash) {
    auto& scene = e.create_object("robot call");
    auto& c = scene.add_component<game::forcalling_robo>();
    c.black_panel = &counted("black panel", false);
    c.off_heli = &counted("flying helicopter");
    c.dummy_heli = &counted("parked helicopter", false);
    c.victem = &counted("victim", false);
    c.police_car = &counted("police car", false);
    c.statment = &counted("dialogue", false);
    c.CV = &counted("cv", false);
    c.after_anim();
    // At 5.3 s the flash has been shown but the helicopters are not yet swapped; by 6.3 s they
    // are. The swap therefore falls in the second between the two checks.
    run(5.3);
    EXPECT_FALSE(c.police_car->active_self());
    EXPECT_TRUE(logged("police off"));
    EXPECT_EQ(enables(*c.black_panel), 1);
    EXPECT_TRUE(c.off_heli->active_self());
    run(1);
    EXPECT_FALSE(c.off_heli->active_self());
    for (eng::Object* o : {c.dummy_heli.get(), c.CV.get(), c.victem.get(), c.statment.get()})
        EXPECT_TRUE(o->active_self()) << o->name;
    EXPECT_EQ(errors(), 0) << "Robot is wiring only";
}

TEST_F(Cuts, RainFallNeedsTheRealFallParameter) {
    auto& scene = e.create_object("rain");
    auto& r = scene.add_component<game::rain_cut_scene>();
    r.man = &e.create_object("man");
    // The controller has no parameters yet, so setting "Fall" fails, and that error ends the
    // sequence before its dialogue.
    auto& anim = r.man->add_component<eng::Animator>();
    r.statment = &counted("dialogue", false);
    r.after_anim();
    run(3);
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(logged_part("\"Fall\""));
    EXPECT_FALSE(r.statment->active_self());

    anim.controller.parameters.push_back({"Fall", eng::AnimParamType::Bool});
    r.after_anim();
    run(3);
    EXPECT_TRUE(anim.get_bool("Fall"));
    EXPECT_TRUE(r.statment->active_self());
    // Still the one error from the first attempt; the second run, with the parameter declared,
    // adds none.
    EXPECT_EQ(errors(), 1);
}

TEST_F(Cuts, DeactivatedCutSceneNeverShowsItsDialogue) {
    auto& scene = e.create_object("rain");
    auto& r = scene.add_component<game::rain_cut_scene>();
    r.man = &e.create_object("man");
    r.man->add_component<eng::Animator>().controller.parameters.push_back({"Fall", eng::AnimParamType::Bool});
    r.statment = &counted("dialogue", false);
    r.after_anim();
    run(1);
    // One second in, the fall has begun but the dialogue is still waiting. Deactivation drops the
    // sequence and reactivation does not resume it, so the remaining time brings nothing, while
    // the flag already set on the man stays.
    scene.set_active(false);
    scene.set_active(true);
    run(5);
    EXPECT_TRUE(r.man->get_component<eng::Animator>()->get_bool("Fall"));
    EXPECT_FALSE(r.statment->active_self());
}

TEST_F(Cuts, BikeSceneCountsFromItsFirstFrameOnlyOnce) {
    auto& scene = inactive_holder("bike scene");
    auto& anim = scene.add_component<eng::Animator>();
    auto& b = scene.add_component<game::bike_car_scene>();
    b.statment = &counted("dialogue", false);
    scene.set_active(true);
    frames(2);
    // This stops the animator alone; the wait for the dialogue goes on.
    b.stopanim();
    EXPECT_FALSE(anim.enabled());
    b.set_enabled(false);
    b.set_enabled(true);  // its sequence runs on; re-enabling starts no second one
    // Two frames have passed already, so this brings the total to n(4) with the dialogue still
    // hidden. It opens on frame n(4) + 1, because the 4 s are counted from the first frame and not
    // from the activation.
    frames(n(4) - 2);
    EXPECT_FALSE(b.statment->active_self());
    frames(1);
    EXPECT_TRUE(b.statment->active_self());
    // Hidden by hand, so that a second sequence started by the re-enabling would be caught showing
    // it again.
    b.statment->set_active(false);
    run(10);
    EXPECT_FALSE(b.statment->active_self());
}

// The civilians object starts without children, which is already the empty crowd of the first
// test; a test that wants civilians adds them as children.
class Crowd : public Cuts {
protected:
    Crowd() {
        auto& o = e.create_object("crowd manager");
        m = &o.add_component<game::level4_manager>();
        m->character = &e.create_object("civilians");
        m->police = &counted("police", false);
        m->cutscene = &e.create_object("cut scene");
        m->cutscene->add_component<eng::Animator>();
        m->camera_ = &counted("cut camera");
        m->things_to_off.push_back(&counted("barrier"));
    }
    game::level4_manager* m = nullptr;
};

TEST_F(Crowd, NoCiviliansStillEndsTheCutScene) {
    m->active_anim();
    run(2);
    EXPECT_TRUE(m->police->active_self());
    EXPECT_FALSE(m->camera_->active_self());
    EXPECT_FALSE(m->things_to_off[0]->active_self());
    EXPECT_FALSE(m->cutscene->get_component<eng::Animator>()->enabled());
    EXPECT_EQ(errors(), 0);
}

TEST_F(Crowd, CivilianWithoutAnAnimatorStopsTheRunBeforeItsSequence) {
    // Creation order matters: the runner is child 0 and is set running before the loop reaches the
    // bystander, which has no animator.
    e.create_object("runner", m->character.get()).add_component<eng::Animator>();
    e.create_object("bystander", m->character.get());
    // active_anim walks the civilians in the caller's own stack, so the error comes out as an
    // exception here and not as a logged sequence failure.
    EXPECT_THROW(m->active_anim(), eng::SetupError);
    EXPECT_TRUE(m->character->child(0).get_component<eng::Animator>()->get_bool("Run"));
    // The empty crowd had its police within 2 s; here the sequence was never started, so 3 s bring
    // none.
    run(3);
    EXPECT_FALSE(m->police->active_self());
}

// The site stays inactive after construction, so each test can change delays or parts before
// activating it. The worker has no rigid body unless a test adds one, and the delays keep their
// defaults.
class Ladder : public Cuts {
protected:
    Ladder() : site(inactive_holder("building site")) {
        f = &site.add_component<game::Fall_from_ladder>();
        f->worker = &e.create_object("worker");
        f->worker->add_component<eng::Animator>();
        f->truck_ = &e.create_object("truck");
        f->sound_play = &counted("fall sound", false);
    }
    eng::Object& site;
    game::Fall_from_ladder* f = nullptr;
};

TEST_F(Ladder, ZeroDelaysFollowAtTheNextFrames) {
    auto& body = f->worker->add_component<eng::Rigidbody>();
    // Turned off first, so that finding gravity on at the end shows the fall did it.
    body.use_gravity = false;
    site.set_active(true);
    // Even a delay of zero waits for a frame: nothing on activation, the sound after one frame,
    // the fall after two.
    EXPECT_FALSE(f->sound_play->active_self());
    frames(1);
    EXPECT_TRUE(f->sound_play->active_self());
    EXPECT_FALSE(f->worker->get_component<eng::Animator>()->get_bool("fall"));
    frames(1);
    EXPECT_TRUE(f->worker->get_component<eng::Animator>()->get_bool("fall"));
    EXPECT_TRUE(body.use_gravity);
}

TEST_F(Ladder, WithoutSoundOrBodyTheFallStillHappens) {
    f->sound_play = nullptr;
    f->sound_delay = 0.5f;
    f->time_to_fall = 1;
    site.set_active(true);
    // The waits add up even with no sound to play: 0.5 s for the sound and then 1 s for the fall,
    // 1.5 s in all.
    frames(n(1.5) - 1);
    EXPECT_FALSE(f->worker->get_component<eng::Animator>()->get_bool("fall"));
    frames(1);
    EXPECT_TRUE(f->worker->get_component<eng::Animator>()->get_bool("fall"));
    run(6);
    EXPECT_TRUE(f->truck_.raw()->destroyed());
    EXPECT_EQ(errors(), 0);
}

TEST_F(Ladder, SecondFallFindsNoTruckAndNoBodyLeft) {
    f->worker->add_component<eng::Rigidbody>();
    site.set_active(true);
    run(7);
    EXPECT_EQ(f->worker->get_component<eng::Rigidbody>(), nullptr);
    EXPECT_FALSE(f->worker->destroyed()) << "the worker stays";
    site.set_active(false);
    // Reset by hand, so that seeing it active again proves the second fall ran. By then the truck
    // and the rigid body are gone, and the sequence has to get past both without an error.
    f->sound_play->set_active(false);
    site.set_active(true);
    run(7);
    EXPECT_TRUE(f->sound_play->active_self());
    EXPECT_EQ(errors(), 0);
}

TEST_F(Ladder, DeactivatingTheSiteStopsTheFall) {
    f->time_to_fall = 1;
    site.set_active(true);
    run(0.5);
    // Half of the 1 s wait has passed, so neither the fall nor the removal of the truck has
    // happened yet.
    site.set_active(false);
    run(10);
    EXPECT_FALSE(f->worker->get_component<eng::Animator>()->get_bool("fall"));
    EXPECT_FALSE(f->truck_.raw()->destroyed());
}

TEST_F(Cuts, LevelTwoSetUpRepeatsOnEveryEnabling) {
    auto& level = inactive_holder("level 2");
    auto& a = level.add_component<game::level2_adjustment>();
    a.ambu_pos = &e.create_object("ambulance pose");
    a.ambu_pos->set_position({3, 0, 40});
    a.ambu_pos->set_rotation(eng::Quat::euler(0, 90, 0));
    a.robo_pos = &e.create_object("robot pose");
    a.robo_pos->set_position({6, 0, 44});
    a.robot = &counted("robot");
    a.ambulance = &e.create_object("ambulance");
    a.last_particle = &counted("last marker", false);
    for (int round = 0; round < 2; ++round) {
        // Everything goes back to its starting state, so the second round cannot pass on what the
        // first one left behind.
        a.robot->set_position({0, 0, 0});
        a.ambulance->set_position({0, 0, 0});
        a.last_particle->set_active(false);
        level.set_active(true);
        EXPECT_NEAR(eng::distance(a.ambulance->position(), {3, 0, 40}), 0, 1e-5);
        EXPECT_NEAR(eng::angle_between(a.ambulance->rotation(), a.ambu_pos->rotation()), 0, 1e-3);
        EXPECT_NEAR(eng::distance(a.robot->position(), {6, 0, 44}), 0, 1e-5);
        EXPECT_TRUE(a.last_particle->active_self());
        // Without this the next set_active(true) would change nothing and the set-up would not run
        // again.
        level.set_active(false);
    }
    // One activation from its creation and one per round, 1 + 2 = 3: the robot is switched off,
    // moved and switched on again each time.
    EXPECT_EQ(enables(*a.robot), 3) << "re-placed behind a deactivation each time";
}

}  // namespace
