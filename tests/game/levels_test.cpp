// Every story level of the gameplay scene, played along its road with the triggers a player would
// set off, and laid out so that nothing on that road fires by accident.
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/interface.hpp"
#include "engine/physics.hpp"
#include "engine/scene_file.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/level/EndScene.hpp"
#include "game/level/Game_Manager_.hpp"
#include "game/level/TimeController.hpp"
#include "game/level/level_story_handler.hpp"
#include "game/route/after_taking_in_ambu.hpp"
#include "game/route/collision_manager.hpp"
#include "game/route/particles_way_manager.hpp"
#include "game/route/simple_particle_script.hpp"
#include "game/story/level_3_simple_partilce.hpp"
#include "support/engine_fixture.hpp"

namespace {

using game::Game_Manager_;
constexpr int kLevels = 10;

class Level : public test::EngineTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        game::level_manager::current_level = GetParam();
        ASSERT_TRUE(open_game_scene("gameplay")) << first_error();
        frames(1);
        ASSERT_EQ(errors(), 0) << first_error();
    }
    void TearDown() override { game::level_manager::current_level = 0; }

    Game_Manager_& gm() { return *Game_Manager_::instance; }
    std::string root() const { return "/levels_/level_" + std::to_string(GetParam() + 1); }
    eng::Object& at(const std::string& path) {
        eng::Object* o = e.find_path(path);
        if (!o) throw std::runtime_error("no object at " + path);
        return *o;
    }
    eng::Collider& collider(eng::Object& o) {
        auto* c = o.get_component<eng::Collider>();
        if (!c) throw std::runtime_error(o.path() + " has no collider");
        return *c;
    }
    // The first object of that name at or below `o`, depth first.
    static eng::Object* below(eng::Object& o, const std::string& name) {
        if (o.name == name) return &o;
        for (auto& c : o.children())
            if (eng::Object* r = below(*c, name)) return r;
        return nullptr;
    }
    eng::Object& switch_to_car() {
        eng::Object* o = below(at(root() + "/arrow_to_hospital"), "switch_to_car");
        if (!o) throw std::runtime_error("no switch_to_car below " + root() + "/arrow_to_hospital");
        return *o;
    }
    eng::Object& hospital_point() {
        eng::Object* o = below(at(root() + "/arrow_to_hospital"), "hospital_point");
        if (!o) throw std::runtime_error("no hospital_point below " + root() + "/arrow_to_hospital");
        return *o;
    }
    eng::Collider& car_sensor() { return collider(at("/Car_parent/Car_/Sensor")); }
    eng::Collider& car() { return collider(*gm().Car_); }
    eng::Collider& robot() { return collider(*gm().Robot_); }
    void press(eng::Object& o) {
        ASSERT_TRUE(o.active_in_hierarchy()) << o.path();
        auto* b = o.get_component<eng::Button>();
        ASSERT_NE(b, nullptr) << o.path();
        b->click();
    }
    // Runs until the object shows, at most `limit` seconds.
    bool run_until_active(eng::Object& o, double limit) {
        for (double t = 0; t < limit; t += dt) {
            if (o.active_in_hierarchy()) return true;
            e.frame(dt);
        }
        return o.active_in_hierarchy();
    }
    // The story scene that takes the incident over, where a level has one.
    eng::Object* bomb() { return e.find_path(root() + "/site/bomb"); }
    // The route's markers, then those of the bomb scene, which the route leads into.
    std::vector<eng::Object*> markers() {
        std::vector<eng::Object*> out;
        for (auto& m : at(root() + "/route").children())
            if (m->get_component<game::simple_particle_script>() || m->get_component<game::particles_way_manager>())
                out.push_back(m.get());
        if (eng::Object* b = bomb())
            for (auto& m : at(b->path() + "/markers").children()) out.push_back(m.get());
        return out;
    }
    eng::Object* active_marker() {
        for (eng::Object* m : markers())
            if (m->active_self()) return m;
        return nullptr;
    }
    eng::Object* last_marker() {
        for (eng::Object* m : markers())
            if (is_last(*m)) return m;
        return nullptr;
    }
    static bool is_last(eng::Object& m) {
        if (auto* s = m.get_component<game::simple_particle_script>()) return s->islast;
        if (auto* s = m.get_component<game::level_3_simple_partilce>()) return s->islast;
        return m.get_component<game::particles_way_manager>()->islast;
    }
    // The opening's own story dialogue, where the opening is a story scene that has one.
    eng::Object* opening_dialogue() { return below(at(root() + "/cut_scene"), "statment"); }
    static bool inside(const eng::Collider& c, const eng::Vec3& p, float margin = 0) {
        eng::Bounds b = c.bounds();
        return std::abs(p.x - b.center.x) < b.extents.x + margin && std::abs(p.z - b.center.z) < b.extents.z + margin;
    }
};

// The whole road: the call, the drive along the markers, the switch to the robot, the check-up shot
// and dialogue, the check-up or pickup, the hand-over, back into the ambulance, the way to the
// hospital and the end scene, with no setup error anywhere.
TEST_P(Level, PlaysFromTheCallToTheCompletePanel) {
    auto& story = *gm().levels_[GetParam()]->get_component<game::level_story_handler>();
    EXPECT_EQ(gm().level_number->text, "Level# " + std::to_string(GetParam() + 1) + " / 10");
    // The police arrive at the scene in place of the call on level 9: no call button, their own dialogue.
    eng::Object& police = at(root() + "/police_call");
    eng::Object* call_btn = e.find_path(root() + "/police_call/call_ui/call_btn");
    // A story opening shows its dialogue before the police call; its OK takes it away.
    if (eng::Object* story_dialogue = opening_dialogue()) {
        eng::Object& sok = *below(*story_dialogue, "ok_btn");
        ASSERT_TRUE(run_until_active(sok, 20)) << sok.path();
        EXPECT_FALSE(call_btn && call_btn->active_in_hierarchy()) << "two dialogues at once";
        press(sok);
        EXPECT_FALSE(story_dialogue->active_self());
    }
    if (call_btn) {
        ASSERT_TRUE(run_until_active(*call_btn, 30));
        press(*call_btn);
    }
    eng::Object& ok = call_btn ? at(root() + "/police_call/call_ui/police_statment/ok_btn") : *below(police, "ok_btn");
    ASSERT_TRUE(run_until_active(ok, call_btn ? 10 : 30));
    press(ok);
    EXPECT_FALSE(police.active_self());
    ASSERT_TRUE(story.start_with_car);
    ASSERT_TRUE(gm().Car_parent->active_self());

    // Drive the chain up to its last marker, then into the switch point.
    int passed = 0;
    for (eng::Object* m = active_marker(); m && !is_last(*m); m = active_marker(), ++passed) {
        ASSERT_LT(passed, 12) << "the marker chain does not end";
        run(1);
        e.deliver_trigger(collider(*m), car());
        ASSERT_FALSE(m->active_self()) << m->path();
    }
    EXPECT_GE(passed, 2);
    if (eng::Object* setup = e.find_path(root() + "/route/level2_setup")) {
        // The set-up on the way: the ambulance where it set the last driving marker off, the robot
        // at its start point. Then the ambulance drives on, out of this road's after-pickup markers.
        EXPECT_TRUE(setup->active_self());
        EXPECT_LT(eng::distance(gm().Car_->position(), at(setup->path() + "/ambu_pos").position()), 0.01f);
        EXPECT_LT(eng::distance(gm().Robot_->position(), gm().robot_positions[GetParam()]->position()), 0.01f);
        gm().Car_->set_position(gm().car_positions[GetParam()]->position());
    }
    eng::Object* last = active_marker();
    ASSERT_NE(last, nullptr) << "no last marker is armed";
    e.deliver_trigger(collider(at(root() + "/route/switch_to_robot")), car_sensor());
    run(0.6);
    ASSERT_TRUE(gm().Robot_parent->active_self());
    ASSERT_FALSE(gm().Car_parent->active_self());

    e.deliver_trigger(collider(*last), robot());
    if (eng::Object* b = bomb()) {
        // The bomb: its dialogue, the defusal, "Go inside", the door, the treatment inside and its
        // dialogue, whose OK arms the level's check-up point by the woman.
        std::string p = b->path();
        EXPECT_FALSE(gm().robot_canvas->active_in_hierarchy());
        eng::Object& bok = at(p + "/ui/bomb_statment/ok_btn");
        ASSERT_TRUE(run_until_active(bok, 10));
        press(bok);
        eng::Object& go_in = at(p + "/ui/win_panel/go_in_btn");
        ASSERT_TRUE(run_until_active(go_in, 9));
        press(go_in);
        EXPECT_FALSE(last->active_self()) << "the bomb marker stays armed on the way back";
        eng::Object& treatment = at(p + "/treatment");
        ASSERT_TRUE(run_until_active(treatment, 3));
        EXPECT_TRUE(gm().robot_canvas->active_in_hierarchy());
        EXPECT_FALSE(at(root() + "/route/checkup_point").active_self());
        e.deliver_trigger(collider(treatment), robot());
        eng::Object& tok = at(p + "/ui/treat_statment/ok_btn");
        ASSERT_TRUE(run_until_active(tok, 15));
        press(tok);
        EXPECT_FALSE(treatment.active_self()) << "the treatment would replay";
        EXPECT_TRUE(at(root() + "/route/checkup_point").active_self());
        EXPECT_TRUE(gm().robot_canvas->active_in_hierarchy());
    } else {
        // The robot at the last marker: the check-up shot, then the incident dialogue.
        eng::Object& incident = at(root() + "/level_ui/incident_statment");
        ASSERT_TRUE(run_until_active(incident, 10));
        eng::Object& iok = at(root() + "/level_ui/incident_statment/ok_btn");
        ASSERT_TRUE(run_until_active(iok, 8));
        press(iok);
        EXPECT_TRUE(gm().robot_canvas->active_in_hierarchy());
    }

    // The patient point and its button start the hand-over.
    eng::Object* point = e.find_path(root() + "/route/checkup_point");
    if (!point) point = &at(root() + "/route/pickup_point");
    e.deliver_trigger(collider(*point), robot());
    frames(2);
    eng::Object* btn = e.find_path(root() + "/level_ui/checkup_btn");
    if (!btn) btn = &at(root() + "/level_ui/pickup_btn");
    ASSERT_TRUE(btn->active_in_hierarchy());
    press(*btn);
    run(11.1);
    ASSERT_TRUE(gm().hospital_panel->active_in_hierarchy());
    EXPECT_TRUE(story.arrow_to_hospital->active_in_hierarchy());
    EXPECT_EQ(errors(), 0) << first_error();

    run(2);
    if (eng::Object* h = e.find_path(root() + "/arrow_to_hospital/door_handover")) {
        // The hand-over at the ambulance's rear: the driver goes in, the doors close, and only then
        // does the way back into the ambulance open.
        EXPECT_FALSE(switch_to_car().active_self());
        e.deliver_trigger(collider(*h), robot());
        EXPECT_FALSE(gm().robot_canvas->active_in_hierarchy());
        eng::Object& ok1 = at(h->path() + "/ui/statment/ok_btn");
        ASSERT_TRUE(run_until_active(ok1, 8));
        press(ok1);
        eng::Object& ok2 = at(h->path() + "/ui/statmnt2/ok_btn");
        ASSERT_TRUE(run_until_active(ok2, 15));
        press(ok2);
        ASSERT_TRUE(run_until_active(switch_to_car(), 5));
        run(1.1);
        EXPECT_TRUE(gm().robot_canvas->active_in_hierarchy());
    }
    // Back into the ambulance, which stands in the first after-pickup marker.
    gm().Robot_->set_position(switch_to_car().position());  // walked there
    e.deliver_trigger(collider(switch_to_car()), robot());
    run(0.6);
    ASSERT_TRUE(gm().Car_parent->active_self());
    eng::Object* m = &at(root() + "/arrow_to_hospital/after_pickup_1");
    for (int k = 0; m; ++k) {
        ASSERT_LT(k, 12) << "the after-pickup chain does not end";
        ASSERT_TRUE(m->active_in_hierarchy()) << m->path();
        // A chain may lead into a group that holds its next marker.
        if (!m->get_component<game::after_taking_in_ambu>())
            for (auto& c : m->children())
                if (c->get_component<game::after_taking_in_ambu>()) m = c.get();
        auto& after = *m->get_component<game::after_taking_in_ambu>();
        e.deliver_trigger(collider(*m), car());
        m = after.islast ? nullptr : after.next.get();
        run(0.5);
    }
    eng::Object& hospital = at(root() + "/level_ui/hospital_statment");
    ASSERT_TRUE(hospital.active_in_hierarchy());
    eng::Object& hok = at(root() + "/level_ui/hospital_statment/ok_btn");
    ASSERT_TRUE(run_until_active(hok, 8));
    press(hok);
    ASSERT_TRUE(gm().Robot_parent->active_self());

    // The robot steps out where it boarded: inside the hospital point, which starts the end scene.
    eng::Object& hp = hospital_point();
    EXPECT_TRUE(inside(collider(hp), gm().Robot_->position()));
    e.deliver_trigger(collider(hp), robot());
    ASSERT_TRUE(gm().End_Scene->active_self());
    ASSERT_TRUE(run_until_active(*gm().complete_panel, 60));
    EXPECT_EQ(errors(), 0) << first_error();
}

// What the automatic player and a person met on other levels: volumes that fire on their own.
TEST_P(Level, NoVolumeOnTheRoadFiresByItself) {
    eng::Object& park = at(root() + "/route/switch_to_robot");
    eng::Object& to_car = switch_to_car();
    eng::Object& robot_start = *gm().robot_positions[GetParam()];
    eng::Object* last = last_marker();
    ASSERT_NE(last, nullptr);
    auto& story = *gm().levels_[GetParam()]->get_component<game::level_story_handler>();

    // The robot leaves the ambulance outside the volume that takes it back in, and outside the one
    // that brought it out.
    EXPECT_FALSE(inside(collider(to_car), robot_start.position(), 0.5f));
    EXPECT_FALSE(inside(collider(park), robot_start.position(), 0.5f));
    // The parked ambulance (2 x 5 m round the switch point) does not reach into the volume that turns
    // the robot back into it.
    EXPECT_FALSE(inside(collider(to_car), park.position(), 3.5f)) << "switch_to_car too close to the parking";
    // Re-placed robots stand outside the marker that re-placed them.
    eng::Object* b = bomb();
    eng::Object& pose = b ? at(b->path() + "/bomb_pose") : at(root() + "/incident/checkup_pose");
    EXPECT_FALSE(inside(collider(*last), pose.position(), 0.5f));
    EXPECT_FALSE(inside(collider(*last), story.patient_pos->position(), 0.5f));
    // The check-up point puts the robot at the patient, outside itself: inside, it would fire again
    // before it is gone and bring its button back after the press.
    if (eng::Object* cp = e.find_path(root() + "/route/checkup_point")) {
        EXPECT_FALSE(inside(collider(*cp), story.patient_pos->position(), 0.5f));
    }
    if (b) {
        // The treatment puts the robot beside itself.
        EXPECT_FALSE(inside(collider(at(b->path() + "/treatment")), at(b->path() + "/treat_pose").position(), 0.3f));
    } else {
        // Walking from the patient back to the ambulance does not cross the armed last marker (the
        // bomb's is taken away at the door).
        eng::Vec3 a = story.patient_pos->position(), to = to_car.position();
        for (int k = 0; k <= 20; ++k) {
            eng::Vec3 p = a + (to - a) * (k / 20.0f);
            EXPECT_FALSE(inside(collider(*last), p, 0.4f)) << "the walk back crosses the last marker at step " << k;
        }
    }
    // The robot boards where it will step out at the hospital point.
    eng::Object& hp = hospital_point();
    EXPECT_TRUE(inside(collider(hp), to_car.position()));
    if (eng::Object* h = e.find_path(root() + "/arrow_to_hospital/door_handover")) {
        // The hand-over's stand-in stands where the ambulance parks; the robot it re-places stands
        // outside its trigger and outside the way back in.
        EXPECT_TRUE(inside(collider(at(root() + "/arrow_to_hospital/after_pickup_1")), at(h->path() + "/dummy_ambu").position()));
        eng::Vec3 pos = at(h->path() + "/robo_pos").position();
        EXPECT_FALSE(inside(collider(*h), pos, 0.5f));
        EXPECT_FALSE(inside(collider(to_car), pos, 0.5f));
    }
    // The ambulance parks inside the first after-pickup marker.
    EXPECT_TRUE(inside(collider(at(root() + "/arrow_to_hospital/after_pickup_1")), park.position()));
}

class Levels : public test::EngineTest {};

TEST_F(Levels, EveryPerLevelListHasTenEntries) {
    ASSERT_TRUE(open_game_scene("gameplay")) << first_error();
    auto& gm = *Game_Manager_::instance;
    EXPECT_EQ(gm.levels_.size(), kLevels);
    EXPECT_EQ(gm.robot_positions.size(), kLevels);
    EXPECT_EQ(gm.car_positions.size(), kLevels);
    EXPECT_EQ(gm.patient_.size(), kLevels);
    EXPECT_EQ(game::TimeController::instance->level_time.size(), kLevels);
    EXPECT_EQ(gm.End_Scene->get_component<game::EndScene>()->patient.size(), kLevels);
}

// Winning the last level moves `current_level` past the list (the stored progress as written):
// next then leads to the menu and a replay stays on the last level, never to a level not built.
TEST_F(Levels, AfterTheLastLevelNextLeadsToTheMenu) {
    game::level_manager::current_level = kLevels - 1;
    ASSERT_TRUE(open_game_scene("gameplay")) << first_error();
    auto& gm = *Game_Manager_::instance;
    game::level_manager::current_level = kLevels;  // as the complete panel leaves it
    gm.next_btn();
    EXPECT_TRUE(gm.home_loading->active_self());
    EXPECT_FALSE(gm.next_loading->active_self());
    EXPECT_EQ(game::level_manager::current_level, kLevels - 1);
    game::level_manager::current_level = kLevels;
    gm.restart_btn();
    EXPECT_TRUE(gm.restart_loading->active_self());
    EXPECT_EQ(game::level_manager::current_level, kLevels - 1);
    game::level_manager::current_level = 0;
}

INSTANTIATE_TEST_SUITE_P(AllTen, Level, ::testing::Range(0, kLevels),
                         [](const auto& p) { return "level" + std::to_string(p.param + 1); });

}  // namespace
