// The real gameplay scene file: it loads cleanly and carries the wiring level 1 needs.
#include <set>
#include <stdexcept>
#include <string>

#include "engine/animation.hpp"
#include "engine/interface.hpp"
#include "engine/physics.hpp"
#include "engine/scene_file.hpp"
#include "game/control/ThirdPersonOrbitCamBasic.hpp"
#include "game/garage/vehicles_selection.hpp"
#include "game/level/EndScene.hpp"
#include "game/level/Game_Manager_.hpp"
#include "game/level/TimeController.hpp"
#include "game/level/foranim_event.hpp"
#include "game/level/level_story_handler.hpp"
#include "game/presentation/LineRenderHandle.hpp"
#include "game/route/collision_manager.hpp"
#include "support/engine_fixture.hpp"

namespace {

using game::Game_Manager_;

class GameplayScene : public test::EngineTest {
protected:
    void open() {
        const eng::SceneEntry* entry = open_game_scene("gameplay");
        ASSERT_NE(entry, nullptr) << first_error();
        EXPECT_EQ(entry->index, 2);
    }

    Game_Manager_& gm() { return *Game_Manager_::instance; }

    // A missing object fails the test that asked for it.
    eng::Object& at(const std::string& path) {
        eng::Object* o = e.find_path(path);
        if (!o) throw std::runtime_error("no object at " + path);
        return *o;
    }

    eng::Collider& collider(const std::string& path) {
        auto* c = at(path).get_component<eng::Collider>();
        if (!c) throw std::runtime_error(path + " has no collider");
        return *c;
    }
};

TEST_F(GameplayScene, LoadsWithEveryLevelManagerReferenceSet) {
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(errors(), 0) << first_error();
    ASSERT_TRUE(Game_Manager_::instance);

    // References, lists and materials print as paths or names; an empty one prints null or [].
    const std::set<std::string> plain = {"Rotate_", "stand_up", "anim_name"};
    for (const eng::FieldInfo& f : gm().info().fields) {
        if (plain.count(f.name)) continue;
        std::string v = f.get(gm());
        EXPECT_NE(v, "null") << f.name;
        EXPECT_NE(v, "[]") << f.name;
        EXPECT_EQ(v.find("null"), std::string::npos) << f.name << " = " << v;
    }
    EXPECT_EQ(gm().Robot_mesh.size(), 4);
    EXPECT_EQ(gm().Robot_->tag, "Player");
    EXPECT_EQ(gm().Car_->tag, "Vehicle");
    EXPECT_EQ(gm().main_cam->object().tag, "MainCamera");
    EXPECT_EQ(e.scene().sky, gm().day);
    EXPECT_NE(gm().day, gm().night);
    EXPECT_EQ(Game_Manager_::instance.get(), at("/Game_Manager_").get_component<Game_Manager_>());
}

TEST_F(GameplayScene, Level1HasItsEntryInEveryPerLevelList) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(Game_Manager_::instance);
    ASSERT_GE(gm().levels_.size(), 1);
    ASSERT_GE(gm().robot_positions.size(), 1);
    ASSERT_GE(gm().car_positions.size(), 1);
    ASSERT_GE(gm().patient_.size(), 1);
    ASSERT_TRUE(game::TimeController::instance);
    ASSERT_GE(game::TimeController::instance->level_time.size(), 1);
    auto* end = gm().End_Scene->get_component<game::EndScene>();
    ASSERT_NE(end, nullptr);
    EXPECT_GE(end->patient.size(), 1);

    auto* story = gm().levels_[0]->get_component<game::level_story_handler>();
    ASSERT_NE(story, nullptr);
    EXPECT_TRUE(story->start_with_car);
    EXPECT_GT(story->cut_scene_time, 0);
    for (auto* ref : {&story->level_cut_scene, &story->police_call_cut_scene, &story->police_car, &story->men_,
                      &story->patient_pos, &story->arrow_to_incident, &story->arrow_to_hospital})
        EXPECT_TRUE(*ref);
    // The first level stops the animation of its cut scene's third child.
    ASSERT_GE(story->level_cut_scene->child_count(), 3);
    EXPECT_NE(story->level_cut_scene->child(2).get_component<eng::Animator>(), nullptr);

    // The police car's arrival clip ends in the stop that brings the call.
    ASSERT_NE(story->police_car->get_component<game::foranim_event>(), nullptr);
    auto* arrival = story->police_car->get_component<eng::Animator>();
    ASSERT_NE(arrival, nullptr);
    bool stops = false;
    for (auto& c : arrival->clips)
        for (auto& ev : c.events) stops |= ev.operation == "stop_tire";
    EXPECT_TRUE(stops);

    // Every animation parameter the robot's behaviours and buttons set is in its controller.
    auto* anim = gm().Robot_->get_component<eng::Animator>();
    ASSERT_NE(anim, nullptr);
    for (const char* p : {"pickpatient", "chekup2", "IsSprinting", "walk", "dance", "H", "V", "Speed", "Jump",
                          "Grounded", "Fly", "Aim"})
        EXPECT_NE(anim->controller.parameter(p), nullptr) << p;
}

TEST_F(GameplayScene, EveryButtonReachesAComponentOfItsBoundClass) {
    ASSERT_NO_FATAL_FAILURE(open());
    // The loader checks the class and the target path; whether the target carries the class shows only
    // when the button is pressed.
    int bindings = 0;
    e.for_each_object([&](eng::Object& o) {
        std::vector<const eng::Event*> events;
        if (auto* b = o.get_component<eng::Button>()) events.push_back(&b->on_click);
        if (auto* p = o.get_component<eng::PointerEvents>()) {
            events.push_back(&p->on_pointer_down);
            events.push_back(&p->on_pointer_up);
        }
        for (const eng::Event* ev : events)
            for (const eng::Binding& b : ev->bindings) {
                ++bindings;
                if (!b.target) {
                    ADD_FAILURE() << o.path() << ": a binding without a target";
                    continue;
                }
                if (!b.cls) continue;  // shows or hides the target itself
                bool found = false;
                for (auto& c : b.target->components())
                    for (const eng::ClassInfo* ci = &c->info(); ci; ci = ci->base) found |= ci == b.cls;
                EXPECT_TRUE(found) << o.path() << ": " << b.target->path() << " has no " << b.cls->name;
            }
        return true;
    });
    EXPECT_GT(bindings, 20);
}

TEST_F(GameplayScene, LevelStartShowsTheChosenRobotBodyAndOnlyLevel1) {
    game::vehicles_selection::counter = 2;
    ASSERT_NO_FATAL_FAILURE(open());
    frames(1);
    for (int i = 0; i < gm().Robot_mesh.size(); ++i) EXPECT_EQ(gm().Robot_mesh[i]->active_self(), i == 2) << i;
    EXPECT_TRUE(gm().levels_[0]->active_self());
    EXPECT_EQ(gm().level_number->text, "Level# 1 / 10");
    for (const char* root : {"/Car_parent", "/Robot_parent", "/flying_parent", "/End_Scene"})
        EXPECT_FALSE(at(root).active_self()) << root;
    EXPECT_EQ(errors(), 0) << first_error();
}

TEST_F(GameplayScene, CheckUpHandsItsCameraBackToTheHandOver) {
    ASSERT_NO_FATAL_FAILURE(open());
    run(0.5);
    gm().ok_btn();
    gm().Car_parent->set_active(false);
    gm().Robot_parent->set_active(true);
    frames(1);
    // The guide line found the check-up point, the one "pickpoint" of the level, on its first frame.
    auto* line = gm().line_render_to_target->child(0).get_component<game::LineRenderHandle>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->target_.get(), &at("/levels_/level_1/route/checkup_point"));

    // The hand-over turns the orbit camera back on through the point enabled last: the check-up point
    // must be that one, with the hospital point only enabled after it.
    e.deliver_trigger(collider("/levels_/level_1/route/checkup_point"), *gm().Robot_->get_component<eng::Collider>());
    auto* orbit = gm().main_cam->object().get_component<game::ThirdPersonOrbitCamBasic>();
    ASSERT_NE(orbit, nullptr);
    EXPECT_FALSE(orbit->enabled());
    ASSERT_TRUE(game::collision_manager::instance);
    EXPECT_EQ(game::collision_manager::instance->camera_touch.get(), &gm().main_cam->object());

    gm().play_robot_animation("chekup2");
    run(11.02);
    EXPECT_TRUE(gm().hospital_panel->active_in_hierarchy());
    EXPECT_TRUE(orbit->enabled());
    EXPECT_FALSE(at("/levels_/level_1/arrow_to_hospital/hospital_approach/hospital_point").active_in_hierarchy());
}

TEST_F(GameplayScene, DialogueAndCheckUpButtonsTakeThemselvesAway) {
    ASSERT_NO_FATAL_FAILURE(open());
    run(0.5);
    gm().ok_btn();
    gm().Car_parent->set_active(false);
    gm().Robot_parent->set_active(true);
    frames(1);
    auto press = [&](const std::string& path) {
        auto* b = at(path).get_component<eng::Button>();
        if (!b) throw std::runtime_error(path + " has no button");
        b->click();
    };

    // The incident dialogue's OK hides the dialogue and gives the robot its controls back.
    gm().robot_canvas->set_active(false);
    at("/levels_/level_1/level_ui/incident_statment").set_active(true);
    run(5.62);
    press("/levels_/level_1/level_ui/incident_statment/ok_btn");
    EXPECT_FALSE(at("/levels_/level_1/level_ui/incident_statment").active_self());
    EXPECT_TRUE(gm().robot_canvas->active_in_hierarchy());

    // A second press of the check-up button cannot start a second hand-over on the removed figure.
    e.deliver_trigger(collider("/levels_/level_1/route/checkup_point"), *gm().Robot_->get_component<eng::Collider>());
    eng::Object& checkup = at("/levels_/level_1/level_ui/checkup_btn");
    ASSERT_TRUE(checkup.active_in_hierarchy());
    press("/levels_/level_1/level_ui/checkup_btn");
    EXPECT_FALSE(checkup.active_self());
    run(0.5);
    press("/levels_/level_1/level_ui/checkup_btn");
    run(12);
    EXPECT_EQ(e.log.count("men_"), 1);
    EXPECT_EQ(errors(), 0) << first_error();

    // The hospital dialogue's OK hides it and lets the robot out of the ambulance.
    gm().Robot_parent->set_active(false);
    gm().Car_parent->set_active(true);
    at("/levels_/level_1/level_ui/hospital_statment").set_active(true);
    run(5.62);
    press("/levels_/level_1/level_ui/hospital_statment/ok_btn");
    EXPECT_FALSE(at("/levels_/level_1/level_ui/hospital_statment").active_self());
    EXPECT_TRUE(gm().Robot_parent->active_self());
    EXPECT_FALSE(gm().Car_parent->active_self());
    EXPECT_EQ(errors(), 0) << first_error();
}

TEST_F(GameplayScene, ThePondFailsTheLevelForTheVehicle) {
    ASSERT_NO_FATAL_FAILURE(open());
    run(0.5);
    gm().ok_btn();
    frames(1);
    e.deliver_trigger(collider("/levels_/level_1/route/water"), collider("/Car_parent/Car_"));
    EXPECT_TRUE(logged("water 2"));
    EXPECT_TRUE(gm().fail_panel->active_in_hierarchy());
}

}  // namespace
