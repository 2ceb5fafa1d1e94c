// The two vehicle carousels, the robot car garage, the paint in the level and the single-track
// gameplay manager.
#include "engine/animation.hpp"
#include "engine/mesh.hpp"
#include "game/core/need.hpp"
#include "game/frontend/level_selection.hpp"
#include "game/garage/ambulance_selection.hpp"
#include "game/garage/car_selection.hpp"
#include "game/garage/vehicles_selection.hpp"
#include "game/level/game_play_manager.hpp"
#include "menu_fixture.hpp"

namespace {

using game::car_selection;
using game::need;

// One fixture for both carousels: T only has to offer the same fields, steps and static counter
// and key_prefix, so each check below runs unchanged against either class.
template <class T>
class Carousel : public menu_test::MenuTest {
protected:
    // The panel is built dormant and wired here, and each test activates it itself. The entry code
    // runs on activation, so references have to be in place before that.
    Carousel() {
        c_ = &dormant<T>("garage panel");
        eng::Object& p = c_->object();
        c_->loading = &obj("back loading", false);
        c_->loadinf = &obj("select loading", false);
        c_->coins = &label("coins", &p).object();
        c_->select_btn = &obj("select", false, &p);
        c_->buy_btn = &obj("buy", true, &p);
        c_->prices = &label("price", &p);
        for (int i = 0; i < 4; ++i) c_->vehicles.push_back(&obj("item " + std::to_string(i), true, &p));
        // Prices go by item index, one for each of the four items. Item 0 costs nothing, and the
        // purchase test relies on item 2 costing 500.
        c_->price.items = {0, 300, 500, 900};
    }
    // Returns the index of the active item, or -1 when none is active. A second active item
    // records a failure but the scan goes on, so the last one found is returned.
    int shown() const {
        int at = -1;
        for (int i = 0; i < c_->vehicles.size(); ++i)
            if (c_->vehicles[i]->active_self()) {
                EXPECT_EQ(at, -1) << "two items shown";
                at = i;
            }
        return at;
    }
    // Builds the saved ownership key from the class's own prefix and the item index, for example
    // "vehicle2" for item 2 of the vehicle carousel.
    static std::string key(int i) { return T::key_prefix + std::to_string(i); }
    T* c_ = nullptr;
};

using Twins = ::testing::Types<game::vehicles_selection, game::ambulance_selection>;
TYPED_TEST_SUITE(Carousel, Twins);

// With four items, left from 0 lands on 3 and right from 3 returns to 0. The steps switch the
// buttons at once, but the price label is read only after a frame has run.
TYPED_TEST(Carousel, FirstItemIsOwnedFromTheFirstShowingAndStepsWrapBothWays) {
    auto* c = this->c_;
    c->object().set_active(true);
    EXPECT_EQ(eng::prefs().get(this->key(0)), 1);
    EXPECT_EQ(this->shown(), 0);
    EXPECT_TRUE(c->buy_btn->active_self());  // the entry leaves the buttons as the scene has them
    c->left();
    EXPECT_TRUE(this->logged("counter0"));
    EXPECT_EQ(TypeParam::counter, 3);
    EXPECT_EQ(this->shown(), 3);
    c->right();
    EXPECT_EQ(TypeParam::counter, 0);
    EXPECT_TRUE(c->select_btn->active_self());
    EXPECT_FALSE(c->buy_btn->active_self());
    this->frames(1);
    EXPECT_EQ(c->prices->text, "owned");
    c->right();
    this->frames(1);
    EXPECT_EQ(c->prices->text, " 300");
    EXPECT_EQ(need<eng::Text>(*c->coins).text, " 0");
}

// Two steps right from item 0 select the item priced 500. A balance of 499 must leave coins, key
// and button as they were, while exactly 500 must pass and leave 0.
TYPED_TEST(Carousel, BuyingTakesExactlyThePriceAndOneCoinShortChangesNothing) {
    auto* c = this->c_;
    c->object().set_active(true);
    c->right();
    c->right();  // item 2, 500 coins
    eng::prefs().set("coins", 499);
    c->buy_vehicle();
    EXPECT_EQ(eng::prefs().get("coins"), 499);
    EXPECT_FALSE(eng::prefs().has(this->key(2)));
    EXPECT_TRUE(c->buy_btn->active_self());
    EXPECT_FALSE(this->logged("purchased"));

    eng::prefs().set("coins", 500);
    c->buy_vehicle();
    EXPECT_EQ(eng::prefs().get("coins"), 0);
    EXPECT_EQ(eng::prefs().get(this->key(2)), 1);
    EXPECT_TRUE(this->logged("purchased"));
    EXPECT_TRUE(this->logged(this->key(2)));
    EXPECT_TRUE(c->select_btn->active_self());
    this->frames(1);
    EXPECT_EQ(c->prices->text, "owned");

    // A key holding 2 counts as not owned.
    eng::prefs().set(this->key(3), 2);
    // Stepping from item 2 to item 3 evaluates the stored 2, so the buy button shows. After
    // unlock_all, one step away and back is needed before select appears.
    c->right();
    EXPECT_TRUE(c->buy_btn->active_self());
    c->unlock_all();
    EXPECT_TRUE(c->buy_btn->active_self());  // not refreshed until the next step
    c->left();
    c->right();
    EXPECT_TRUE(c->select_btn->active_self());
}

TYPED_TEST(Carousel, SelectGoesToTheNextSceneAndBackToThePreviousAfterTwoSeconds) {
    auto* c = this->c_;
    c->object().set_active(true);
    c->Select();
    EXPECT_TRUE(c->loadinf->active_self());
    // Stopping one frame short of two seconds proves the load has not come early. The two single
    // frames after it let the delay run out and the scene change take effect.
    this->frames(this->n(2) - 1);
    EXPECT_EQ(this->e.scene().index, 1);
    this->frames(1);
    this->frames(1);
    EXPECT_EQ(this->e.scene().index, 2);

    // The index is put back to 1 so that "previous" means scene 0. The new panel gets only the
    // loading object, which is all the back path needs here.
    this->e.scene().index = 1;
    auto* again = &this->template dormant<TypeParam>("garage again");
    again->loading = &this->obj("back", false);
    again->object().set_active(true);
    again->back_btn();
    EXPECT_TRUE(again->loading->active_self());
    // Hiding the panel within the 2 s cancels the load.
    this->frames(this->n(1));
    // Hidden after one second, the panel gets three more, well past the two-second delay, and the
    // scene must still be 1. Activating it again and pressing back must then start a complete new
    // wait.
    again->object().set_active(false);
    this->run(3);
    EXPECT_EQ(this->e.scene().index, 1);
    again->object().set_active(true);
    again->back_btn();
    this->run(2.1);
    EXPECT_EQ(this->e.scene().index, 0);
}

// The counters are static and this test has no fixture, so it needs the ambulance counter to be 0
// on entry. Setting one class's counter to 2 must not show up in the other.
TEST(CarouselTwins, KeepTheirOwnCountersAndKeys) {
    game::vehicles_selection::counter = 2;
    EXPECT_EQ(game::ambulance_selection::counter, 0);
    EXPECT_STREQ(game::vehicles_selection::key_prefix, "vehicle");
    EXPECT_STREQ(game::ambulance_selection::key_prefix, "ambulance");
}

class RobotCars : public menu_test::MenuTest {
protected:
    // Unlike the carousel fixture, this one activates the panel at the end, so every test starts
    // after the entry code has run with all references set.
    RobotCars() {
        g = &dormant<car_selection>("robot garage");
        eng::Object& p = g->object();
        // Pointers to the reference fields themselves let one loop fill all four. Each gets a
        // parent object with four children, of which only child 0 starts active.
        eng::Ref<eng::Object>* lists[] = {&g->rikssha_modles, &g->ambulnce, &g->specification, &g->price_robot};
        const char* names[] = {"models", "looks", "specs", "prices"};
        for (int k = 0; k < 4; ++k) {
            *lists[k] = &obj(names[k], true, &p);
            for (int i = 0; i < 4; ++i) obj(std::to_string(i), i == 0, &**lists[k]);
        }
        g->loading = &obj("loading", false);
        g->back_loading = &obj("back loading", false);
        g->sel_btn = &obj("select", true, &p);
        g->buy_btn = &obj("buy", false, &p);
        g->coins_ = &label("coins", &p).object();
        // This garage takes its prices from the text of the labels, so they are set as strings.
        // Item 2 costs 600 and item 3 costs 1000.
        const char* texts[] = {"0", "300", "600", "1000"};
        for (const char* t : texts) {
            eng::Text& l = label("price", &p);
            l.text = t;
            g->price.push_back(&l);
        }
        p.set_active(true);
    }
    // Model, look, specification and price must move together: in each of the four groups exactly
    // the child with the given index is active. A failure prints the group name and child index.
    void check_shown(int item) {
        for (auto* part : {&*g->rikssha_modles, &*g->ambulnce, &*g->specification, &*g->price_robot})
            for (int i = 0; i < 4; ++i) EXPECT_EQ(part->child(i).active_self(), i == item) << part->name << i;
    }
    car_selection* g = nullptr;
};

// Left from 0 wraps to 3 and right wraps back to 0. The wrap to 0 leaves no "counter values" line,
// while the plain step from 0 to 1 does.
TEST_F(RobotCars, StepsShowAllFourPartsAndWrap) {
    g->left();
    EXPECT_EQ(car_selection::counter, 3);
    check_shown(3);
    EXPECT_TRUE(g->buy_btn->active_self());
    g->right();
    EXPECT_EQ(car_selection::counter, 0);
    EXPECT_FALSE(logged("counter values0"));
    check_shown(0);
    EXPECT_TRUE(g->sel_btn->active_self());
    EXPECT_FALSE(g->buy_btn->active_self());
    g->right();
    EXPECT_TRUE(logged("counter values1"));
    check_shown(1);
}

TEST_F(RobotCars, PurchaseRules) {
    // One purchase attempt: the starting balance, the item index, the key it should write and the
    // balance afterwards. Keys run one ahead of the index, so item 2 writes "Vehicle3".
    struct Case {
        int balance;
        int item;
        const char* key;  // bought, or null
        int left;
    };
    // Exact balances pass, as 600 for item 2 leaves 0, and one coin less is refused. Item 0 is
    // refused even with 5000 coins and its price of 0, and takes nothing.
    for (Case c : {Case{600, 2, "Vehicle3", 0}, Case{599, 2, nullptr, 599}, Case{300, 1, "Vehicle2", 0},
                   Case{2000, 3, "Vehicle4", 1000}, Case{500, 2, nullptr, 500}, Case{5000, 0, nullptr, 5000}}) {
        // Keys and coins from the previous case would change the result of this one, so each case
        // starts from empty preferences.
        eng::prefs().clear();
        eng::prefs().set("total_coins", c.balance);
        car_selection::counter = c.item;
        frames(1);  // the coin label shows the balance the purchase reads
        // Cleared after the frame and just before the purchase, so the log checks below see only
        // what buyfun writes.
        e.log.clear();
        g->buyfun();
        EXPECT_TRUE(logged("1000"));
        EXPECT_TRUE(logged(std::to_string(c.balance)));
        EXPECT_TRUE(logged("counter values" + std::to_string(c.item)));
        EXPECT_EQ(eng::prefs().get("total_coins"), c.left) << c.balance << " " << c.item;
        EXPECT_EQ(logged("not enough price"), c.key == nullptr);
        // No key other than the expected one may be written; a missing key reads as 0. The null
        // check comes first because a string must not be compared with a null pointer.
        for (const char* k : {"Vehicle2", "Vehicle3", "Vehicle4"})
            EXPECT_EQ(eng::prefs().get(k), c.key && std::string(k) == c.key ? 1 : 0);
    }
}

// Here a stored 5 counts as owned, whereas the carousels above reject a 2. The step itself still
// shows the buy button, and the following frame corrects it to select.
TEST_F(RobotCars, OwnedCarsShowSelectAndEscapeShowsTheBackScreen) {
    eng::prefs().set("Vehicle4", 5);
    g->left();  // item 3
    EXPECT_TRUE(g->buy_btn->active_self());
    frames(1);
    EXPECT_TRUE(g->sel_btn->active_self());
    EXPECT_FALSE(g->buy_btn->active_self());
    press("Escape");
    frames(1);
    EXPECT_TRUE(g->back_loading->active_self());
    check_shown(3);
}

// The balance of 900 would cover 600, so only the unreadable label can stop the purchase. The
// error must come before any coins are taken or the key is written.
TEST_F(RobotCars, PricesThatAreNotNumbersBuyNothing) {
    g->price[2]->text = "600 coins";
    eng::prefs().set("total_coins", 900);
    car_selection::counter = 2;
    frames(1);
    EXPECT_THROW(g->buyfun(), eng::SetupError);
    EXPECT_EQ(eng::prefs().get("total_coins"), 900);
    EXPECT_FALSE(eng::prefs().has("Vehicle3"));
}

// The scene is renamed between the two halves so that the second check starts from a known name.
// The delay is 0.1 seconds, plus one frame for the load to take effect.
TEST_F(RobotCars, NextAndBackLoadTheirScenesByName) {
    g->nextbtn();
    EXPECT_TRUE(g->loading->active_self());
    frames(n(0.1) + 1);
    EXPECT_EQ(e.scene().name, "level2");
    e.scene().name = "garage";
    g = &dormant<car_selection>("garage again");
    g->loading = &obj("loading", false);
    g->object().set_active(true);
    g->back_btn();
    frames(n(0.1) + 1);
    EXPECT_EQ(e.scene().name, "main  menu");
}

// A vehicle with the four painted parts where the single-track manager looks for them.
struct PaintedVehicle {
    eng::Object* root;
    std::vector<eng::MeshRenderer*> parts;
};

class SingleTrack : public menu_test::MenuTest {
protected:
    // Builds the tree the manager walks: body is the first child of the root, and the painted
    // parts are its children 0 and 1 plus the two children of child 3. Child 2 gets no renderer.
    PaintedVehicle vehicle() {
        PaintedVehicle v{&obj("ambulance"), {}};
        eng::Object& body = obj("body", true, v.root);
        for (int i = 0; i < 4; ++i) obj("part " + std::to_string(i), true, &body);
        eng::Object* painted[] = {&body.child(0), &body.child(1), &obj("a", true, &body.child(3)),
                                  &obj("b", true, &body.child(3))};
        for (auto* p : painted) v.parts.push_back(&p->add_component<eng::MeshRenderer>());
        return v;
    }
    eng::Material paints[4];
};

// The garage counter picks both robot and paint, and level_number counts from 0, so 1 means the
// second child and the caption " level# 2". Both are set before activation, when the manager reads
// them.
TEST_F(SingleTrack, ChosenRobotCarPaintAndLevel) {
    car_selection::counter = 2;
    game::level_selection::level_number = 1;
    PaintedVehicle v = vehicle();
    auto& gm = dormant<game::game_play_manager>("manager");
    gm.ambulance = v.root;
    for (int i = 0; i < 4; ++i) {
        gm.robo_B.push_back(&obj("robot " + std::to_string(i), i == 3));
        gm.ambu_m.push_back(&paints[i]);
    }
    gm.levels = &obj("levels");
    for (int i = 0; i < 3; ++i) obj("level", true, &*gm.levels);
    gm.levelNo = &label("caption");
    gm.pause_panel = &obj("pause", false);
    gm.object().set_active(true);
    EXPECT_TRUE(logged("2"));
    EXPECT_TRUE(gm.robo_B[2]->active_self());
    EXPECT_TRUE(gm.robo_B[3]->active_self());  // the others keep what the scene gave them
    EXPECT_FALSE(gm.robo_B[0]->active_self());
    for (auto* p : v.parts) EXPECT_EQ(p->material, &paints[2]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gm.levels->child(i).active_self(), i == 1);
    EXPECT_EQ(gm.levelNo->text, " level# 2");

    // Pause stops the game; Escape only shows or hides the panel.
    gm.pause();
    EXPECT_FLOAT_EQ(eng::time().scale, 0);
    press("Escape");
    frames(1);
    EXPECT_TRUE(logged("escap press"));
    EXPECT_FALSE(gm.pause_panel->active_self());
    EXPECT_FLOAT_EQ(eng::time().scale, 0);
    gm.resume();
    EXPECT_FLOAT_EQ(eng::time().scale, 1);
    press("Escape");
    frames(1);
    EXPECT_TRUE(gm.pause_panel->active_self());
    EXPECT_FLOAT_EQ(eng::time().scale, 1);
    gm.pause();
    gm.restart();
    EXPECT_FLOAT_EQ(eng::time().scale, 1);
    EXPECT_FALSE(gm.pause_panel->active_self());
    EXPECT_EQ(e.scene().name, "main  menu");  // not reloaded
}

// Neither levels nor a pause panel is assigned, and set-up must still finish without errors. With
// a single robot and a single paint, the garage counter has to be 0 here.
TEST_F(SingleTrack, WithoutLevelsTheSetUpSkipsThem) {
    PaintedVehicle v = vehicle();
    auto& gm = dormant<game::game_play_manager>("manager");
    gm.ambulance = v.root;
    gm.robo_B.push_back(&obj("robot", false));
    gm.ambu_m.push_back(&paints[0]);
    gm.levelNo = &label("caption");
    gm.object().set_active(true);
    EXPECT_EQ(gm.levelNo->text, " level# 1");
    EXPECT_EQ(errors(), 0);
}

// This component is given the painted objects directly as a list instead of finding them under a
// root, and it takes the paint index from the ambulance carousel's counter.
TEST_F(SingleTrack, PaintFromTheAmbulanceCarouselAndTheButtonsOfTheScene) {
    game::ambulance_selection::counter = 1;
    PaintedVehicle v = vehicle();
    auto& paint = dormant<game::ambulance_Select>("paint");
    for (auto* p : v.parts) paint.ambulance.push_back(&p->object());
    for (auto& m : paints) paint.ambMat.push_back(&m);
    paint.object().set_active(true);
    for (auto* p : v.parts) EXPECT_EQ(p->material, &paints[1]);

    auto& gm = dormant<game::game_manager>("buttons");
    gm.object().set_active(true);
    EXPECT_EQ(game::game_manager::level1.get(), &gm);
    // Nothing hands the robot to the manager, so pick_anim has to find it in the scene. It
    // therefore needs its tag and animator before the call.
    eng::Object& robot = obj("robot");
    robot.tag = "Player";
    eng::Animator& anim = robot.add_component<eng::Animator>();
    gm.pick_anim();
    EXPECT_TRUE(anim.get_bool("pickpatient"));
    gm.load_level("level2");
    frames(1);
    EXPECT_EQ(e.scene().name, "level2");
    gm.restart_();
    frames(1);
    EXPECT_EQ(e.scene().index, 0);
}

}  // namespace
