/*
 * Objects are created switched off, given their components and references, and only then woken, so
 * that a behaviour finds its wiring in place when it is enabled. LevelTest supplies the small
 * builders for this, and GameScene uses them to assemble the manager and its levels in its
 * constructor. The manager stays off until a test calls start(), which first stores the level and
 * vehicle in the game's static fields. Changes that the level start should see must therefore be
 * made before start(). The engine owns the objects; the fixture keeps plain pointers to them for
 * the checks.
 */
#pragma once
// A gameplay scene built in code: the level manager with two story levels, the robot, the
// vehicle, the panels and the level clock, wired the way the gameplay scene wires them.
#include <string>
#include <vector>

#include "engine/animation.hpp"
#include "engine/camera.hpp"
#include "engine/interface.hpp"
#include "engine/registry.hpp"
#include "game/control/BasicBehaviour.hpp"
#include "game/control/ThirdPersonOrbitCamBasic.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/garage/vehicles_selection.hpp"
#include "game/level/Game_Manager_.hpp"
#include "game/level/TimeController.hpp"
#include "game/level/foranim_event.hpp"
#include "game/level/level_story_handler.hpp"
#include "game/level/statment_typing.hpp"
#include "game/route/collision_manager.hpp"
#include "support/activations.hpp"
#include "support/engine_fixture.hpp"

namespace level_test {

using Enables = test::Activations;

class LevelTest : public test::EngineTest {
protected:
    // Runs before the constructor of a derived fixture, so the counting component is registered by
    // the time counted() first adds it.
    LevelTest() { test::register_activations(); }

    // The active flag is set before the caller adds components, so those added to an inactive
    // object do not wake yet. The flag is the object's own: an active child of an inactive parent
    // waits for its parent.
    eng::Object& obj(const std::string& name, bool active = true, eng::Object* parent = nullptr) {
        eng::Object& o = e.create_object(name, parent);
        o.set_active(active);
        return o;
    }
    // An object whose activations are counted (an active one starts at 1).
    eng::Object& counted(const std::string& name, bool active = true, eng::Object* parent = nullptr) {
        // The object already has its final active state when the counter is added, so an inactive
        // one starts at 0.
        eng::Object& o = obj(name, active, parent);
        o.add_component<Enables>();
        return o;
    }
    // Only for objects made by counted(): the component is used without a null check.
    static int enables(const eng::Object& o) { return o.get_component<Enables>()->enables; }

    eng::Text& label(const std::string& name, eng::Object* parent = nullptr) {
        return obj(name, true, parent).add_component<eng::Text>();
    }
    eng::Camera& camera(const std::string& name, bool active = true, eng::Object* parent = nullptr) {
        return obj(name, active, parent).add_component<eng::Camera>();
    }
    // The behaviour is added while its object is inactive, so the test wires it before it wakes.
    template <class T>
    T& dormant(const std::string& name, eng::Object* parent = nullptr) {
        // The caller must activate the object once the wiring is done; until then the behaviour
        // stays asleep.
        return obj(name, false, parent).add_component<T>();
    }

    // Number of whole frames for `seconds`, so timings read as in the scenes.
    static int n(double seconds) { return static_cast<int>(seconds / 0.02 + 0.5); }
};

// One story level: its root with the opening data, the police call scene and its police car.
struct StoryLevel {
    // These pointers do not own anything and are null until make_level() fills them in. Copying
    // the struct, or growing the vector that holds it, leaves the objects where they are.
    eng::Object* root = nullptr;
    game::level_story_handler* story = nullptr;
    eng::Object* cut = nullptr;
    eng::Animator* cut_child_anim = nullptr;  // child index 2 of the cut scene
    eng::Object* call_scene = nullptr;
    eng::Object* police_car = nullptr;
    game::foranim_event* car = nullptr;
    eng::Object* police = nullptr;
    eng::Object* call_robot = nullptr;
    // This object and call_btn have no parent, so their own flag alone decides whether they show,
    // even when the call scene is switched off.
    eng::Object* statment = nullptr;
    eng::Object* sound = nullptr;
    eng::Object* cv = nullptr;
    eng::Object* call_cam = nullptr;
    eng::Object* call_btn = nullptr;
    eng::Object* wheel = nullptr;
    eng::Object* men = nullptr;
    eng::Object* patient_pos = nullptr;
    eng::Object* arrow_in = nullptr;
    eng::Object* arrow_hosp = nullptr;
};

// Each test gets a fresh scene from this constructor, with the level manager still asleep. The
// bodies and most panels start off, so that a test can see what the game switches on.
class GameScene : public LevelTest {
protected:
    GameScene() {
        // Switched off before the component is added, because the references below are still empty
        // at this point.
        manager = &obj("level manager", false);
        gm = &manager->add_component<game::Game_Manager_>();

        robot_parent = &counted("robot parent", false);
        // Robot and car are active themselves but sit under inactive parents. Tests therefore
        // check the parent to see which body is in play.
        robot = &obj("robot", true, robot_parent);
        robot_anim = &robot->add_component<eng::Animator>();
        robot_move = &robot->add_component<game::BasicBehaviour>();
        robot_move->set_enabled(false);  // only its sprint flag is read here; it does not steer
        // Starts as true so that a test can see the manager clear it.
        robot_move->sprint = true;
        car_parent = &counted("car parent", false);
        car = &obj("car", true, car_parent);
        flying_parent = &obj("flying parent", false);
        flying_robot = &obj("flying robot", true, flying_parent);

        gm->Robot_ = robot;
        gm->Robot_parent = robot_parent;
        gm->Car_ = car;
        gm->Car_parent = car_parent;
        gm->flying_parent = flying_parent;
        gm->flying_robot = flying_robot;
        // Three bodies give the valid vehicle choices 0 to 2; a test passes 3 to get one past the
        // end.
        for (int i = 0; i < 3; ++i) gm->Robot_mesh.push_back(&obj("robot body " + std::to_string(i), true, robot));
        gm->robot_canvas = &obj("robot canvas");
        gm->line_render_to_target = &obj("guide line");
        // Counted because the sky toggle switches this panel on and off within one call, which
        // leaves the active flag looking unchanged.
        gm->black_panel = &counted("black panel", false);
        gm->patient_parent = &obj("patient parent", false);
        gm->complete_panel = &obj("complete panel", false);
        gm->fail_panel = &obj("fail panel", false);
        gm->pause_panel = &obj("pause panel", false);
        gm->hospital_panel = &obj("hospital panel", false);
        gm->home_loading = &obj("home loading", false);
        gm->restart_loading = &obj("restart loading", false);
        gm->next_loading = &obj("next loading", false);
        gm->bg_sound = &obj("background music");
        gm->clap_sound = &obj("clap sound", false);
        gm->End_Scene = &obj("end scene", false);
        // Each on icon starts shown and its off icon hidden, which matches a listener volume of 1.
        gm->mu_on = &obj("music on");
        gm->mu_off = &obj("music off", false);
        gm->s_on = &obj("sound on");
        gm->s_off = &obj("sound off", false);
        gm->level_number = &label("level caption");

        // Roots, patients and start points share one index, so the lists must grow in step. Poses
        // differ by level to expose a wrong index: level 1 puts the robot at (1, 0, 10) turned 91
        // degrees and the car at (1, 0, -10) turned 31 degrees.
        for (int i = 0; i < 2; ++i) {
            levels.push_back(make_level(i));
            gm->levels_.push_back(levels.back().root);
            gm->patient_.push_back(&obj("patient " + std::to_string(i), false, gm->patient_parent.get()));
            eng::Object& rp = obj("robot start " + std::to_string(i));
            rp.set_position({float(i), 0, 10});
            rp.set_rotation(eng::Quat::euler(0, 90.0f + float(i), 0));
            gm->robot_positions.push_back(&rp);
            eng::Object& cp = obj("car start " + std::to_string(i));
            cp.set_position({float(i), 0, -10});
            cp.set_rotation(eng::Quat::euler(0, 30.0f + float(i), 0));
            gm->car_positions.push_back(&cp);
        }

        main_cam = &obj("main camera", false);
        main_cam->tag = "MainCamera";
        main_cam->add_component<eng::Camera>();
        orbit = &main_cam->add_component<game::ThirdPersonOrbitCamBasic>();
        orbit->player = robot;  // wired before it wakes, as the scene does
        main_cam->set_active(true);
    }

    // Builds and wires one level but does not register it. The caller adds the result to levels
    // and its root to the manager's list, as the constructor does and as a test does for a third
    // level.
    StoryLevel make_level(int i) {
        StoryLevel l;
        // The prefix keeps names distinct between levels, and a test looks for one of them, "level
        // 0 figure", in the log.
        std::string p = "level " + std::to_string(i) + " ";
        l.root = &obj(p + "root", false);
        l.story = &l.root->add_component<game::level_story_handler>();
        l.cut = &obj(p + "cut scene", false, l.root);
        l.cut->add_component<eng::Animator>();
        // Two plain children come first so that the one with the animator gets index 2; creation
        // order decides the index, so do not reorder these lines.
        obj(p + "cut child 0", true, l.cut);
        obj(p + "cut child 1", true, l.cut);
        l.cut_child_anim = &obj(p + "cut child 2", true, l.cut).add_component<eng::Animator>();
        l.call_scene = &obj(p + "police call", false, l.root);
        l.police_car = &obj(p + "police car", false, l.call_scene);
        l.car = &l.police_car->add_component<game::foranim_event>();
        l.police_car->set_active(true);  // its object wakes with the call scene
        l.police = &obj(p + "police officer", false, l.call_scene);
        l.call_robot = &obj(p + "call robot", false, l.call_scene);
        l.call_robot->add_component<eng::Animator>();
        l.statment = &obj(p + "dialogue", false);
        l.sound = &obj(p + "siren", true, l.call_scene);
        l.cv = &obj(p + "call panel", false, l.call_scene);
        l.call_cam = &obj(p + "call camera", true, l.call_scene);
        l.call_btn = &obj(p + "call button", false);
        l.wheel = &obj(p + "wheel", true, l.police_car);
        l.wheel->add_component<eng::Animator>();
        l.men = &obj(p + "figure", true, l.root);
        l.patient_pos = &obj(p + "patient point", true, l.root);
        l.arrow_in = &obj(p + "arrow to incident", false, l.root);
        l.arrow_hosp = &obj(p + "arrow to hospital", false, l.root);

        // All of this happens while the root and the call scene are still off, so neither story
        // nor car has woken with empty references.
        l.story->level_cut_scene = l.cut;
        l.story->police_call_cut_scene = l.call_scene;
        l.story->police_car = l.police_car;
        l.story->men_ = l.men;
        l.story->patient_pos = l.patient_pos;
        l.story->arrow_to_incident = l.arrow_in;
        l.story->arrow_to_hospital = l.arrow_hosp;
        l.story->cut_scene_time = 3;
        l.car->tire.push_back(l.wheel);
        l.car->call = true;
        l.car->police = l.police;
        l.car->robot = l.call_robot;
        l.car->statment = l.statment;
        l.car->sound_ = l.sound;
        l.car->CV = l.cv;
        l.car->camera_ = l.call_cam;
        l.car->call_btn = l.call_btn;
        return l;
    }

    // A level clock beside the manager, as in the gameplay scene.
    game::TimeController& add_clock(std::vector<int> limits) {
        // The display and the limits are set before the clock is activated, since it may use both
        // as soon as it wakes.
        auto& clock = dormant<game::TimeController>("clock");
        clock.timeTM = &label("clock display");
        clock.level_time.items = std::move(limits);
        clock.object().set_active(true);
        return clock;
    }

    // The check-up point that stored the main camera and switched its orbit control off; like
    // the real one it is gone 0.1 s later, long before the hand-over reads the camera back.
    void checkup_stored_camera() {
        auto& point = dormant<game::collision_manager>("check-up point");
        point.object().set_active(true);
        point.camera_touch = main_cam;
        // Switched off here so that a test can see the hand-over switch it on again through the
        // stored camera.
        orbit->set_enabled(false);
        point.object().destroy(0.1f);
    }

    // The two static fields are written first because the manager reads them when it is enabled. A
    // test that wants the level start to run a second time in the same scene switches the manager
    // off beforehand.
    void start(int level = 0, int vehicle = 0) {
        game::level_manager::current_level = level;
        game::vehicles_selection::counter = vehicle;
        manager->set_active(true);
    }

    // Needs current_level to be a valid index into levels; there is no bounds check, so do not
    // call it after starting with an index that has no level.
    StoryLevel& current() { return levels[static_cast<size_t>(game::level_manager::current_level)]; }

    eng::Object* manager = nullptr;
    game::Game_Manager_* gm = nullptr;
    eng::Object* robot_parent = nullptr;
    eng::Object* robot = nullptr;
    eng::Animator* robot_anim = nullptr;
    game::BasicBehaviour* robot_move = nullptr;
    eng::Object* car_parent = nullptr;
    eng::Object* car = nullptr;
    eng::Object* flying_parent = nullptr;
    eng::Object* flying_robot = nullptr;
    eng::Object* main_cam = nullptr;
    game::ThirdPersonOrbitCamBasic* orbit = nullptr;
    // Same order as the manager's levels_, so one index serves both.
    std::vector<StoryLevel> levels;
};

}  // namespace level_test
