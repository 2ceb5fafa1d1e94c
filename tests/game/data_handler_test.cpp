// The coin balance and the per-mode level progress, and the shared statics by their scene names.
#include "game/core/Data_Handler.hpp"
#include "game/frontend/MainMenu_Manager.hpp"
#include "game/garage/ambulance_selection.hpp"
#include "game/garage/car_selection.hpp"
#include "level_fixture.hpp"

namespace {

using game::Data_Handler;
using game::MainMenu_Manager;
using level_test::LevelTest;

// A key that was never written counts as zero coins, so a new player needs no set-up step.
TEST_F(LevelTest, CoinsReadZeroUntilWritten) {
    EXPECT_EQ(Data_Handler::get_coins(), 0);
    Data_Handler::set_coins(340);
    EXPECT_EQ(eng::prefs().get("coins"), 340);
    EXPECT_EQ(Data_Handler::get_coins(), 340);
}

TEST_F(LevelTest, LevelProgressUsesTheKeyOfTheCurrentMode) {
    struct Case {
        int mode;
        const char* key;  // null: no key of its own
        const char* logged;
    };
    // The last entry is the fallback that is read in modes without a key of their own.
    const char* keys[] = {"levels_unlocked1", "levels_unlocked2", "levels_unlocked3", "levels_unlocked"};
    for (Case c : {Case{0, "levels_unlocked1", "0"}, Case{1, "levels_unlocked2", "1"}, Case{2, "levels_unlocked3", "2"},
                   Case{3, nullptr, nullptr}, Case{-1, nullptr, nullptr}}) {
        SCOPED_TRACE(c.mode);
        e.prefs->clear();
        e.log.clear();
        MainMenu_Manager::mode_number = c.mode;
        Data_Handler::set_level(4);
        // Writing must touch the mode's own key and no other. In modes 3 and -1 none of the four
        // may appear, so the level is not stored under any of them.
        for (const char* k : keys) EXPECT_EQ(eng::prefs().has(k), c.key && std::string(k) == c.key) << k;

        // A value other than 4 tells the two sources apart: modes 0 to 2 have to ignore it and
        // return the 4 written above, while the others return this 9.
        eng::prefs().set("levels_unlocked", 9);
        int expected = c.key ? 4 : 9;
        EXPECT_EQ(Data_Handler::get_level(), expected);
        // Read twice because each read logs the mode number. The count stays at two although
        // set_level ran as well, so writing does not log it.
        EXPECT_EQ(Data_Handler::get_level(), expected);
        if (c.logged)
            EXPECT_EQ(e.log.count(c.logged), 2);  // every call
        else
            EXPECT_TRUE(e.log.lines().empty());
    }
}

// Scenes find these statics by text, so the names must match letter for letter, including
// spellings such as intstance. A renamed static would otherwise go unnoticed until a scene asks
// for it.
TEST_F(LevelTest, SharedStaticsAreReachableByTheirSceneNames) {
    struct Case {
        const char* cls;
        const char* name;
    };
    auto& reg = eng::Registry::get();
    for (Case c :
         {Case{"level_manager", "current_level"}, Case{"MainMenu_Manager", "mode_number"},
          Case{"level_selection", "level_number"}, Case{"vehicles_selection", "counter"},
          Case{"ambulance_selection", "counter"}, Case{"car_selection", "counter"}, Case{"car_selection", "pressed"},
          Case{"TimeController", "isGamePaused"}, Case{"TimeController", "isTimeOver"},
          Case{"TimeController", "instance"}, Case{"Game_Manager_", "instance"}, Case{"EndScene", "instance"},
          Case{"EndScene", "counter"}, Case{"statment_typing", "instance"}, Case{"level_story_handler", "intstance"},
          Case{"level_manager", "instance"}, Case{"vehicles_selection", "instance"},
          Case{"ambulance_selection", "instance"}}) {
        const eng::ClassInfo* info = reg.find(c.cls);
        ASSERT_NE(info, nullptr) << c.cls;
        EXPECT_NE(info->static_field(c.name), nullptr) << c.cls << "." << c.name;
    }
    ASSERT_NE(reg.find("Data_Handler"), nullptr);
    EXPECT_TRUE(reg.find("BasicBehaviour")->field("sprint"));

    // Program start: everything at zero, false or empty.
    game::level_manager::current_level = 5;
    game::car_selection::pressed = true;
    reg.reset_statics();
    EXPECT_EQ(game::level_manager::current_level, 0);
    EXPECT_FALSE(game::car_selection::pressed);
}

// No frame runs between adding the components and the checks, so each screen has to set its
// instance while it is being added. Code that runs before the first frame can then already use it.
TEST_F(LevelTest, MenuScreensPublishThemselvesWhenCreated) {
    auto& levels = obj("level panel").add_component<game::level_manager>();
    auto& vehicles = obj("vehicle carousel").add_component<game::vehicles_selection>();
    auto& ambulances = obj("ambulance carousel").add_component<game::ambulance_selection>();
    EXPECT_EQ(game::level_manager::instance.get(), &levels);
    EXPECT_EQ(game::vehicles_selection::instance.get(), &vehicles);
    EXPECT_EQ(game::ambulance_selection::instance.get(), &ambulances);
}

}  // namespace
