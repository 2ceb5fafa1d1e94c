// The two results panels: the mode-based one credits "coins", the single-track one "total_coins".
#include <limits>

#include "game/level/level_plus.hpp"
#include "game/level/text_handler.hpp"
#include "level_fixture.hpp"

namespace {

using game::TimeController;

// Both panels do their work when they are enabled, so every test prepares the saved values and the
// clock first and calls show() last.
class Results : public level_test::LevelTest {
protected:
    // The clock is woken and given a frame before the panels are built, because the won panel
    // reads it. The limits are 90 s for level indices 0 and 1 and 40 s for index 2; tests
    // overwrite the time left.
    Results() {
        clock = &dormant<TimeController>("clock");
        clock->timeTM = &label("clock display");
        clock->level_time.items = {90, 90, 40};
        clock->object().set_active(true);
        frames(1);

        handler = &dormant<game::text_handler>("won panel");
        handler->total_earn = &label("earned", &handler->object());
        handler->total_coins = &label("balance", &handler->object());
        handler->total_time = &label("time taken", &handler->object());
        handler->total_reward = &label("reward", &handler->object());
        handler->win = true;

        plus = &dormant<game::level_plus>("single-track panel");
        plus->total_coins = &label("total", &plus->object()).object();
        plus->get_coins = &label("got", &plus->object()).object();
        plus->reward_total = &label("reward total", &plus->object()).object();
    }

    // Only the change from inactive to active triggers a panel. Switching it off first makes a
    // repeated call count again; on the first call the panel is already off.
    void show(eng::Behaviour& panel) {
        panel.object().set_active(false);
        panel.object().set_active(true);
    }
    // level_plus refers to label objects while text_handler refers to the texts themselves, so its
    // labels need this lookup. The object must carry an eng::Text, and the result is valid only as
    // long as it does.
    static const std::string& text(const eng::Ref<eng::Object>& o) { return o->get_component<eng::Text>()->text; }

    TimeController* clock = nullptr;
    game::text_handler* handler = nullptr;
    game::level_plus* plus = nullptr;
};

// The balance goes from 50 to 50 + 200 = 250. The time taken is the limit minus the time left, 90
// - 30.5 = 59.5, shown as 60.
TEST_F(Results, WonLevelCreditsTwoHundredCoinsAndShowsTheTimeTaken) {
    eng::prefs().set("coins", 50);
    clock->timeToCompleteLevel = 30.5f;
    TimeController::isGamePaused = false;
    show(*handler);
    EXPECT_TRUE(TimeController::isGamePaused);
    EXPECT_EQ(eng::prefs().get("coins"), 250);
    EXPECT_TRUE(logged("coins250"));
    EXPECT_EQ(handler->total_coins->text, "250");
    EXPECT_EQ(handler->total_earn->text, "200");
    EXPECT_EQ(handler->total_time->text, "60 /sec");
    EXPECT_EQ(handler->total_reward->text, "200");
    EXPECT_FALSE(eng::prefs().has("total_coins"));

    show(*handler);  // shown again: credited again
    EXPECT_EQ(eng::prefs().get("coins"), 450);
}

TEST_F(Results, TimeTakenRoundsHalvesToEven) {
    struct Case {
        int level;
        float left;
        const char* shown;
    };
    // Halves go to the even neighbour: 90 - 31.5 = 58.5 gives 58, 40 - 27.5 = 12.5 gives 12 and 40
    // - 26.5 = 13.5 gives 14. The last two rows, 13.6 and 13.4, round to the nearest as usual.
    for (Case c : {Case{0, 30.5f, "60 /sec"}, Case{0, 31.5f, "58 /sec"}, Case{2, 27.5f, "12 /sec"},
                   Case{2, 26.5f, "14 /sec"}, Case{2, 26.4f, "14 /sec"}, Case{2, 26.6f, "13 /sec"}}) {
        game::level_manager::current_level = c.level;
        clock->timeToCompleteLevel = c.left;
        show(*handler);
        EXPECT_EQ(handler->total_time->text, c.shown) << c.left;
    }
}

// The balance label stays empty because a lost level does not even display the coins; only the
// pause is shared with the won panel.
TEST_F(Results, FailPanelStopsTheClockAndCreditsNothing) {
    handler->win = false;
    TimeController::isGamePaused = false;
    eng::prefs().set("coins", 70);
    show(*handler);
    EXPECT_TRUE(TimeController::isGamePaused);
    EXPECT_EQ(eng::prefs().get("coins"), 70);
    EXPECT_TRUE(handler->total_coins->text.empty());
}

TEST_F(Results, WonPanelWithoutAClockIsASetupError) {
    // A missing "coins" key counts as 0, so the credit gives 200. The missing clock then stops the
    // panel before it writes its labels.
    TimeController::instance.reset();  // a gameplay scene without the level clock
    show(*handler);
    EXPECT_TRUE(logged_part("Setup error in text_handler on /won panel (when enabled)"));
    EXPECT_EQ(eng::prefs().get("coins"), 200);  // credited before the time was needed
    EXPECT_TRUE(handler->total_coins->text.empty());
}

TEST_F(Results, SingleTrackAdvancesOnlyFromTheFurthestLevel) {
    struct Case {
        const char* what;
        int unlocked, unlock, coins;               // before; -1: key absent
        int unlocked_after, unlock_after, credit;  // "for_level_checking" ends as `unlocked`
    };
    // A level counts as the furthest when "level_unlocked" equals "for_level_unlock"; then both go
    // up by one. The credit is 200 times the resulting "level_unlocked": 3 becomes 4 and pays 800,
    // a replay at 2 pays 400, and a replay at 0 pays nothing.
    for (Case c : {Case{"fresh install", -1, -1, -1, 1, 1, 200}, Case{"furthest level 0", 0, 0, 0, 1, 1, 200},
                   Case{"furthest level 3", 3, 3, 100, 4, 4, 800}, Case{"replay of level 2", 2, 5, 100, 2, 5, 400},
                   Case{"replay of the first level", 0, 3, 10, 0, 3, 0}}) {
        SCOPED_TRACE(c.what);
        // Clearing matters for the rows with -1, which need the keys to be absent and not left
        // over from the row before.
        e.prefs->clear();
        if (c.unlocked >= 0) eng::prefs().set("level_unlocked", c.unlocked);
        if (c.unlock >= 0) eng::prefs().set("for_level_unlock", c.unlock);
        if (c.coins >= 0) eng::prefs().set("total_coins", c.coins);
        show(*plus);
        EXPECT_EQ(eng::prefs().get("for_level_checking"), std::max(c.unlocked, 0));
        EXPECT_EQ(eng::prefs().get("level_unlocked"), c.unlocked_after);
        EXPECT_EQ(eng::prefs().get("for_level_unlock"), c.unlock_after);
        EXPECT_EQ(eng::prefs().get("total_coins"), std::max(c.coins, 0) + c.credit);
        EXPECT_EQ(text(plus->get_coins), std::to_string(c.credit));
        EXPECT_EQ(text(plus->reward_total), std::to_string(c.credit));
        EXPECT_EQ(text(plus->total_coins), std::to_string(std::max(c.coins, 0) + c.credit));
        EXPECT_FALSE(eng::prefs().has("coins"));
    }
}

// Every sum and product here would overflow an int: the limit - 100 + 200, the level number + 1,
// that level times 200, and the credit added to the limit - 5. Each one has to stop at the limit
// and not wrap to a negative balance.
TEST_F(Results, BalancesNearTheLimitStayAtTheLimit) {
    constexpr int kMax = std::numeric_limits<int>::max();
    eng::prefs().set("coins", kMax - 100);
    show(*handler);
    EXPECT_EQ(eng::prefs().get("coins"), kMax);

    eng::prefs().set("level_unlocked", kMax);
    eng::prefs().set("for_level_unlock", kMax);
    eng::prefs().set("total_coins", kMax - 5);
    show(*plus);
    EXPECT_EQ(eng::prefs().get("level_unlocked"), kMax);
    EXPECT_EQ(text(plus->get_coins), std::to_string(kMax));
    EXPECT_EQ(eng::prefs().get("total_coins"), kMax);
}

}  // namespace
