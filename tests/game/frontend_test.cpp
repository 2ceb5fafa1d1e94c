// Level selection and unlocking on both tracks, the loading screens, the main menu and the
// privacy gates.
#include "game/frontend/MainMenu_Manager.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/frontend/level_selection.hpp"
#include "game/frontend/level_unlocking.hpp"
#include "game/frontend/loading_with_scene.hpp"
#include "game/frontend/menu_focus.hpp"
#include "game/frontend/privacy_manager.hpp"
#include "game/core/need.hpp"
#include "menu_fixture.hpp"

namespace {

using game::level_manager;
using game::MainMenu_Manager;

// Checks the menu side of the game: which levels open for a stored progress value, how winning
// raises it, how the loading screens time themselves, and how the main menu, the privacy gates and
// the keyboard highlight react. Each fixture builds its screen switched off or wires its
// references first, and showing the object then starts the behaviour under test. Stored
// preferences and static values such as the mode number and current level carry data between
// screens, so tests set them before showing a panel. Time is moved by whole frames where a delay
// has to be hit exactly.
class LevelSelect : public menu_test::MenuTest {
protected:
    LevelSelect() {
        loading = &obj("loading", false);
        panel = &dormant<level_manager>("levels panel");
        panel->loading = loading;
        for (int i = 0; i < 4; ++i) {
            eng::Button& b = button("level " + std::to_string(i), false, &panel->object());
            // The lock has to be the button's first child, since pressable() and the reset in the
            // tests reach it as child 0.
            obj("lock", true, &b.object());
            panel->levels.push_back(&b.object());
        }
    }
    // Counts the open buttons and, on the way, checks that lock and button agree: an open button
    // has its lock hidden, a closed one shows it.
    int pressable() const {
        int n = 0;
        for (auto& l : panel->levels) {
            bool open = game::need<eng::Button>(*l).interactable;
            EXPECT_EQ(open, !l->child(0).active_self()) << l->name;  // a lock on every closed button only
            n += open;
        }
        return n;
    }
    eng::Object* loading = nullptr;
    level_manager* panel = nullptr;
};

TEST_F(LevelSelect, EachModeUnlocksUpToItsOwnProgress) {
    struct Case {
        int mode;
        const char* key;
        int stored;
        int pressable;
    };
    // Progress counts from 0, so a stored 0 opens one level and a stored 2 opens three. A value
    // beyond the list, 9, opens just the four there are, and -1 opens none.
    for (Case c : {Case{0, "levels_unlocked1", 0, 1}, Case{1, "levels_unlocked2", 2, 3}, Case{2, "levels_unlocked3", 9, 4},
                   Case{2, "levels_unlocked3", -1, 0}}) {
        eng::prefs().clear();
        // The same panel serves every case, so all levels are locked again; otherwise a button
        // opened earlier would be counted in a later case.
        for (auto& l : panel->levels) {
            game::need<eng::Button>(*l).interactable = false;
            l->child(0).set_active(true);
        }
        // Mode and stored progress have to be set before the panel is shown, as showing it is what
        // reads them.
        MainMenu_Manager::mode_number = c.mode;
        eng::prefs().set(c.key, c.stored);
        show(panel->object());
        EXPECT_EQ(pressable(), c.pressable) << c.key << " " << c.stored;
        // The number is kept as stored, even where it lies outside the list, as with 9 or -1.
        EXPECT_EQ(panel->level_number, c.stored);
    }
    EXPECT_TRUE(logged("2"));
}

TEST_F(LevelSelect, ChoosingALevelRecordsItAndShowsTheLoadingScreen) {
    show(panel->object());
    panel->level_load(3);
    EXPECT_EQ(level_manager::current_level, 3);
    EXPECT_TRUE(loading->active_self());
}

TEST_F(LevelSelect, WinningTheFurthestLevelRaisesOnlyThatModesProgress) {
    auto& won = dormant<game::level_unlocking>("complete panel");
    MainMenu_Manager::mode_number = 1;
    eng::prefs().set("levels_unlocked2", 2);
    // The level just won equals the stored progress, which makes it the furthest one: both the
    // progress and the current level go from 2 to 3.
    level_manager::current_level = 2;
    show(won.object());
    EXPECT_TRUE(logged("new level unlock"));
    EXPECT_EQ(eng::prefs().get("levels_unlocked2"), 3);
    // The other modes' keys must not even be created, which a check for a value of 0 could not
    // tell.
    EXPECT_FALSE(eng::prefs().has("levels_unlocked1"));
    EXPECT_FALSE(eng::prefs().has("levels_unlocked3"));
    EXPECT_EQ(level_manager::current_level, 3);

    // A replay of level 0 moves on without touching the progress.
    level_manager::current_level = 0;
    show(won.object());
    EXPECT_TRUE(logged("no need to unlock level"));
    EXPECT_EQ(eng::prefs().get("levels_unlocked2"), 3);
    EXPECT_EQ(level_manager::current_level, 1);
}

TEST_F(LevelSelect, SingleTrackUnlocksUpToSevenAndGoesBackWithEscape) {
    auto& screen = dormant<game::level_selection>("single track");
    screen.coins = &label("coins", &screen.object()).object();
    screen.level_locks = &obj("locks", true, &screen.object());
    screen.levels = &obj("buttons", true, &screen.object());
    screen.back_loading = &obj("back", false);
    for (int i = 0; i < 10; ++i) {
        // Locks and buttons are two separate lists here, matched by their position: lock i belongs
        // to button i.
        obj("lock", true, &*screen.level_locks);
        button("level", false, &*screen.levels);
    }
    struct Case {
        int unlock;
        int open;
    };
    // Past the eighth level every level opens (as written every button stayed locked).
    for (Case c : {Case{0, 1}, Case{5, 6}, Case{7, 8}, Case{8, 10}, Case{12, 10}, Case{-1, 0}}) {
        for (int i = 0; i < 10; ++i) {
            screen.level_locks->child(i).set_active(true);
            game::need<eng::Button>(screen.levels->child(i)).interactable = false;
        }
        eng::prefs().set("for_level_unlock", c.unlock);
        show(screen.object());
        EXPECT_TRUE(logged("level_unlocked" + std::to_string(c.unlock)));
        int open = 0;
        for (int i = 0; i < 10; ++i) {
            bool b = game::need<eng::Button>(screen.levels->child(i)).interactable;
            EXPECT_EQ(b, !screen.level_locks->child(i).active_self());
            open += b;
        }
        EXPECT_EQ(open, c.open) << c.unlock;
    }
    screen.load_level(4);
    EXPECT_EQ(game::level_selection::level_number, 4);
    // The chosen level goes into a key of its own, apart from for_level_unlock, which holds the
    // progress.
    EXPECT_EQ(eng::prefs().get("level_unlocked"), 4);

    eng::prefs().set("total_coins", 700);
    // The balance was changed after the screen came up, so the label must be refreshed while the
    // screen is showing.
    frames(1);
    EXPECT_EQ(game::need<eng::Text>(*screen.coins).text, "700");
    EXPECT_FALSE(screen.back_loading->active_self());
    press("Escape");
    frames(1);
    EXPECT_TRUE(screen.back_loading->active_self());
}

class Loading : public menu_test::MenuTest {
protected:
    Loading() {
        screen = &dormant<game::loading_with_scene>("loading");
        screen->slider_ = &bar("bar", &screen->object()).object();
        screen->fillcounter = &label("percent", &screen->object());
        screen->scene_number = 2;
    }
    // Reads the bar's image, which moves independently of the percentage label.
    float fill() const { return game::need<eng::Image>(*screen->slider_).fill_amount(); }
    game::loading_with_scene* screen = nullptr;
};

TEST_F(Loading, SceneLoadWaitsFiveSecondsOfGameTimeThenFollowsTheLoadUpToNinety) {
    screen->load_scene = true;
    screen->sync_load = true;
    eng::time().scale = 0.01f;  // shown over a finished level
    screen->object().set_active(true);
    // At a scale of 0.01 five seconds of game time would last 500 real ones, so showing the screen
    // has to put the scale back to 1 at once.
    EXPECT_FLOAT_EQ(eng::time().scale, 1);
    // One frame short of the five seconds: nothing may have started yet.
    frames(n(5) - 1);
    EXPECT_FLOAT_EQ(fill(), 0);
    EXPECT_FALSE(e.scene_switch_pending());
    std::string highest;
    int shown = 0;
    for (int i = 0; i < 200 && e.scene().name != "gameplay"; ++i) {
        frames(1);
        // The screen belongs to the scene being left, so its label is not read once the switch has
        // happened.
        if (e.scene().name == "gameplay") break;
        const std::string& t = screen->fillcounter->text;
        // The label can still be empty, and std::stoi throws on an empty string. The largest
        // number is kept because the last one shown is gone with the scene.
        if (!t.empty()) shown = std::max(shown, std::stoi(t));
        EXPECT_LE(fill(), 0.9f + 1e-6f);
    }
    EXPECT_EQ(e.scene().name, "gameplay");
    EXPECT_GT(shown, 50);  // the bar moved in front of the player
    EXPECT_LE(shown, 90);
}

TEST_F(Loading, SimulatedBarStopsAtNinetyEightAndTheSceneStillSwitches) {
    screen->load_scene = true;
    screen->dummy_bar_factor = 0.5f;
    screen->object().set_active(true);
    frames(n(1));
    // A factor of 0.5 fills half the bar per second. The margin of 0.011 leaves room for a frame
    // more or less.
    EXPECT_NEAR(fill(), 0.5f, 0.011f);
    // After four seconds in all the plain product would be 2, so this shows the bar held just
    // above 0.98.
    frames(n(3));
    EXPECT_GE(fill(), 0.98f);
    EXPECT_LT(fill(), 0.99f);
    // With sync_load left off, the percentage label is never written.
    EXPECT_TRUE(screen->fillcounter->text.empty());
    // Brings the total to eight seconds, past the five-second wait and the load after it.
    run(4);
    EXPECT_EQ(e.scene().name, "gameplay");
}

TEST_F(Loading, HiddenWithinFiveSecondsTheLoadNeverStarts) {
    screen->load_scene = true;
    screen->object().set_active(true);
    frames(n(4.9));
    screen->object().set_active(false);
    // Far longer than the 0.1 s that was left, so a wait that survived the hiding would have run
    // out by now.
    run(10);
    EXPECT_EQ(e.scene().name, "main  menu");
    EXPECT_FALSE(e.scene_switch_pending());
}

TEST_F(Loading, AnUnknownSceneLeavesTheScreenWhereItIs) {
    screen->load_scene = true;
    screen->scene_number = 42;
    screen->object().set_active(true);
    // Beyond the five seconds, so the load has been tried and has failed by the time of the
    // checks.
    run(7);
    EXPECT_EQ(e.scene().name, "main  menu");
    EXPECT_TRUE(screen->object().active_self());
    EXPECT_TRUE(logged_part("42"));
}

TEST_F(Loading, OverlaysHideAfterFiveRealSecondsAndOnlyThePausedKindKeepsTheTimeScale) {
    struct Case {
        bool pause_load;
        bool sync_load;
        float factor;
        float scale_after;
        float fill_at_end;
    };
    // Without pause_load the scale returns to 1; with it the 0.1 stays. The bar ends at 0.7 when
    // sync_load is set, while the simulated one at 0.5 per second has had time to fill up to 1.
    for (Case c : {Case{false, true, 0, 1, 0.7f}, Case{true, true, 0, 0.1f, 0.7f}, Case{true, false, 0.5f, 0.1f, 1}}) {
        screen->pause_load = c.pause_load;
        screen->sync_load = c.sync_load;
        screen->dummy_bar_factor = c.factor;
        // Set before the screen is shown, since showing it is the moment the scale is either reset
        // or kept.
        eng::time().scale = 0.1f;
        screen->object().set_active(true);
        EXPECT_FLOAT_EQ(eng::time().scale, c.scale_after);
        frames(n(5) - 1);
        EXPECT_TRUE(screen->object().active_self());
        EXPECT_NEAR(fill(), c.fill_at_end, 0.01f);
        // This frame completes the five seconds. In the cases that keep the scale at 0.1 it would
        // take fifty if game time were counted.
        frames(1);
        EXPECT_FALSE(screen->object().active_self());
        EXPECT_FLOAT_EQ(eng::time().scale, c.scale_after);
        // Shown again, it starts afresh.
        screen->object().set_active(true);
        // Read before any frame has run, so the reset must happen on showing.
        EXPECT_FLOAT_EQ(fill(), 0);
        // Hides the screen again so that the next case's set_active(true) counts as a new showing.
        screen->object().set_active(false);
    }
}

class Menu : public menu_test::MenuTest {
protected:
    Menu() {
        mm = &dormant<MainMenu_Manager>("menu manager");
        mm->mainmenu = &obj("main menu");
        mm->mode_selection = &obj("modes");
        mm->Vehicle_Selection = &obj("garage", false);
        mm->loading_for_panel = &obj("panel loading", false);
        mm->coins = &label("coins");
        mm->mu_on = &obj("mu_on");
        mm->mu_off = &obj("mu_off", false);
        mm->s_on = &obj("s_on");
        mm->s_off = &obj("s_off", false);
        // Switched on only after all its references are set, as its first run may already need
        // them.
        mm->object().set_active(true);
        m = &dormant<game::main_menu_manager>("menu keys");
        m->coins = &label("total").object();
        m->quit_panel = &obj("quit", false);
        m->setting = &obj("settings", false);
        m->object().set_active(true);
    }
    // The cast is to a reference, so it throws if the test runs with another kind of app, and a
    // wrong setup cannot pass as "not quit".
    bool quit() const { return dynamic_cast<eng::HeadlessApp&>(eng::app()).quit_requested; }
    MainMenu_Manager* mm = nullptr;
    game::main_menu_manager* m = nullptr;
};

TEST_F(Menu, ModeChoiceBringsUpTheGarageBehindItsOverlay) {
    mm->play_btn();
    EXPECT_FALSE(mm->mainmenu->active_self());
    EXPECT_TRUE(mm->mode_selection->active_self());
    mm->ModeSelection(2);
    EXPECT_EQ(MainMenu_Manager::mode_number, 2);
    // The overlay is up at the same time as the garage, which is switched on behind it already.
    EXPECT_TRUE(mm->loading_for_panel->active_self());
    EXPECT_FALSE(mm->mode_selection->active_self());
    EXPECT_TRUE(mm->Vehicle_Selection->active_self());
}

TEST_F(Menu, BothTogglesWorkTheOneVolumeWithTheirOwnIcons) {
    mm->setting_btn(1);  // music off: all sound off, the sound icon still on
    EXPECT_FLOAT_EQ(e.listener_volume, 0);
    EXPECT_FALSE(mm->mu_on->active_self());
    EXPECT_TRUE(mm->mu_off->active_self());
    EXPECT_TRUE(mm->s_on->active_self());
    // The sound toggle looks at the shared volume, which the music toggle has just set to 0, so it
    // turns the volume on and its own icon stays as it was.
    mm->setting_btn(0);
    EXPECT_FLOAT_EQ(e.listener_volume, 1);
    EXPECT_TRUE(mm->s_on->active_self());
    e.listener_volume = 0.5f;  // anything but exactly 1 turns it on
    mm->setting_btn(0);
    EXPECT_FLOAT_EQ(e.listener_volume, 1);
    // A number that belongs to neither toggle leaves the volume alone.
    mm->setting_btn(7);
    EXPECT_FLOAT_EQ(e.listener_volume, 1);
    m->sound_off();
    EXPECT_FLOAT_EQ(e.listener_volume, 0);
    m->sound_on();
    EXPECT_FLOAT_EQ(e.listener_volume, 1);
}

TEST_F(Menu, EscapeClosesSettingsThenAsksThenQuits) {
    // With the settings open the first Escape is used up by closing them, so it takes three
    // presses to quit and each needs a frame of its own.
    m->setting->set_active(true);
    press("Escape");
    frames(1);
    EXPECT_FALSE(m->setting->active_self());
    EXPECT_FALSE(m->quit_panel->active_self());
    press("Escape");
    frames(1);
    EXPECT_TRUE(m->quit_panel->active_self());
    EXPECT_FALSE(quit());
    press("Escape");
    frames(1);
    EXPECT_TRUE(quit());
}

TEST_F(Menu, TheTwoBalancesShowTheirOwnKeys) {
    // Different amounts under the two keys, so a label reading the wrong one would be noticed.
    eng::prefs().set("coins", 350);
    eng::prefs().set("total_coins", 100);
    frames(1);
    EXPECT_EQ(mm->coins->text, "350");
    EXPECT_EQ(game::need<eng::Text>(*m->coins).text, "100");
    mm->open_link("https://example.org/more");
    m->open_link("ftp://example.org");
    // Both menus were asked to open an address, but just the https one reaches the app; the ftp
    // one leaves no entry.
    EXPECT_EQ(dynamic_cast<eng::HeadlessApp&>(eng::app()).opened, std::vector<std::string>{"https://example.org/more"});
}

TEST_F(Menu, MenuVehicleAnimations) {
    eng::Object& car = obj("menu car", false);
    eng::Animator& anim = car.add_component<eng::Animator>();
    auto& am = car.add_component<game::animator_manager>();
    auto& after = car.add_component<game::main_after_anim>();
    // The state that change_anim switches to must exist in the controller by this exact name.
    anim.controller.states = {{"idle", "", 1, true}, {"after anim play btn anim", "", 1, true}};
    car.set_active(true);
    am.enter_();
    EXPECT_TRUE(logged("menu car"));
    EXPECT_TRUE(anim.get_bool("enter_car"));
    frames(n(1));
    am.enter_();  // the first delayed end clears the second press's flag early
    // This point is 2.5 s after the first press but only 1.5 s after the second.
    frames(n(1.5));
    EXPECT_FALSE(anim.get_bool("enter_car"));
    am.exit_();
    EXPECT_TRUE(anim.get_bool("exit"));
    frames(n(2.5));
    EXPECT_FALSE(anim.get_bool("exit"));
    am.on_press();
    EXPECT_TRUE(logged("abc"));
    EXPECT_TRUE(logged("1.5"));
    am.off_press();
    EXPECT_FLOAT_EQ(anim.speed, 0);
    after.change_anim();
    EXPECT_EQ(anim.current_state(), "after anim play btn anim");
}

class Privacy : public menu_test::MenuTest {};

TEST_F(Privacy, FirstStartShowsThePanelAndSetsTheStartingBalance) {
    struct Case {
        int stored;
        bool panel;
    };
    // Only a stored 1 counts as accepted: 2 brings up the panel just as 0 does.
    for (Case c : {Case{0, true}, Case{2, true}, Case{1, false}}) {
        eng::prefs().clear();
        // A balance other than the starting 100, so that it shows whether the gate overwrote it or
        // left it alone.
        eng::prefs().set("total_coins", 555);
        // The two gates keep their answers under different keys; both get the same value so one
        // table serves them both.
        eng::prefs().set("PrivacyAccepted", c.stored);
        eng::prefs().set("privacy", c.stored);

        auto& gate = dormant<game::PrivacyManager>("gate");
        gate.loading = &obj("loading", false);
        gate.privacy_panel = &obj("panel", false);
        gate.object().set_active(true);
        // The first gate is checked after a frame, whereas the second one below has to be right as
        // soon as it is switched on.
        frames(1);
        EXPECT_EQ(gate.privacy_panel->active_self(), c.panel);
        EXPECT_EQ(gate.loading->active_self(), !c.panel);
        EXPECT_EQ(eng::prefs().get("total_coins"), c.panel ? 100 : 555);
        EXPECT_FALSE(dynamic_cast<eng::HeadlessApp&>(eng::app()).screen_sleep);

        auto& other = dormant<game::privacy_manager>("other gate");
        other.privacyPanal = &obj("panel 2", false);
        // Starts out visible, so the cases that show the privacy panel prove that the loading
        // panel is actively hidden.
        other.loadingPanal = &obj("loading 2", true);
        other.object().set_active(true);
        EXPECT_EQ(other.privacyPanal->active_self(), c.panel);
        EXPECT_EQ(other.loadingPanal->active_self(), !c.panel);
    }
}

TEST_F(Privacy, AcceptingStoresTheKeyAndShowsTheLoadingScreen) {
    auto& gate = dormant<game::PrivacyManager>("gate");
    gate.loading = &obj("loading", false);
    gate.privacy_panel = &obj("panel", false);
    gate.object().set_active(true);
    frames(1);
    gate.Accept();
    EXPECT_EQ(eng::prefs().get("PrivacyAccepted"), 1);
    EXPECT_TRUE(gate.loading->active_self());
    EXPECT_TRUE(gate.privacy_panel->active_self());  // covered, not hidden

    auto& other = dormant<game::privacy_manager>("other gate");
    other.privacyPanal = &obj("panel 2", false);
    other.loadingPanal = &obj("loading 2", false);
    other.object().set_active(true);
    other.AcceptPrivacy();
    EXPECT_EQ(eng::prefs().get("privacy"), 1);
    // Unlike the first gate, this one does hide its panel when accepted.
    EXPECT_FALSE(other.privacyPanal->active_self());
    EXPECT_TRUE(other.loadingPanal->active_self());
    other.LoadMenuScene();
    // The scene change takes effect during a frame and not inside the call, so one has to pass
    // before the index is read.
    frames(1);
    EXPECT_EQ(e.scene().index, 1);
}

}  // namespace

namespace {

// Sets up a canvas with a panel of three buttons and a hidden dialogue with a fourth, and lets
// menu_focus move its highlight frame between them. The vector keeps creation order: 0 to 2 are on
// the panel, 3 is the dialogue's.
class Focus : public menu_test::MenuTest {
protected:
    Focus() {
        eng::Object& cv = obj("canvas");
        cv.add_component<eng::Canvas>();
        nav = &cv.add_component<game::menu_focus>();
        nav->frame = &obj("frame", false, &cv);
        panel = &obj("panel", true, &cv);
        dialog = &obj("dialog", false, &cv);
        // One button on the left, one on the right and one below the middle, so each arrow key has
        // a clear neighbour to go to.
        const float spots[][2] = {{-200, 0}, {200, 0}, {0, -150}};
        for (auto& p : spots) {
            eng::Button& b = button("b", true, panel);
            b.object().add_component<eng::RectTransform>().offset = {p[0], p[1]};
            buttons.push_back(&b);
        }
        // Shows the dialogue, as a scene's "Object.set_active" binding does.
        buttons[2]->on_click.bindings.push_back(eng::Binding{eng::Ref<eng::Object>(dialog), nullptr, nullptr, eng::Arg(true)});
        eng::Button& ok = button("ok", true, dialog);
        ok.object().add_component<eng::RectTransform>();
        buttons.push_back(&ok);
    }
    // The key is handled while a frame runs, so the focus can be checked directly after this call.
    void key(const char* k) {
        press(k);
        frames(1);
    }
    game::menu_focus* nav = nullptr;
    eng::Object* panel = nullptr;
    eng::Object* dialog = nullptr;
    std::vector<eng::Button*> buttons;
};

TEST_F(Focus, ArrowsMoveOverTheFrontPanelAndEnterPresses) {
    key("right");  // the first key only puts the highlight on the first button
    EXPECT_EQ(nav->focused(), buttons[0]);
    // The highlight is a single object that moves under the focused button, so its parent tells
    // where it is.
    EXPECT_EQ(nav->frame->parent(), &buttons[0]->object());
    EXPECT_TRUE(nav->frame->active_in_hierarchy());
    key("right");
    EXPECT_EQ(nav->focused(), buttons[1]);
    key("right");  // nothing further right
    EXPECT_EQ(nav->focused(), buttons[1]);
    key("down");
    EXPECT_EQ(nav->focused(), buttons[2]);
    // Seen from the lower button, left and right are equally far, 200 across and 150 up. With the
    // left one disabled the right one is the only choice.
    buttons[0]->interactable = false;
    key("up");  // a button that cannot be pressed is passed over
    EXPECT_EQ(nav->focused(), buttons[1]);
    key("down");
    // Focus is on the lower button again, and pressing it runs the binding that shows the
    // dialogue.
    key("return");
    EXPECT_TRUE(dialog->active_self());
    // The dialogue is in front now: its button takes the keys.
    key("left");
    // The arrow's direction does not matter here: the old focus lies on the panel behind, so the
    // key moves it to the dialogue's only button.
    EXPECT_EQ(nav->focused(), buttons[3]);
}

}  // namespace
