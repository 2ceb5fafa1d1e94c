// What the player sees of level 1: the camera a shot switches on, and full-screen panels that
// cover the interface and take the presses, played on the real gameplay scene.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/scenario.hpp"
#include "engine/builtins.hpp"
#include "engine/scene_file.hpp"
#include "platform/scene_view.hpp"
#include "platform/ui_layout.hpp"

namespace {

std::string shot(const std::string& name) {
    std::ifstream in(std::string(MEDIBOT_SOURCE_DIR) + "/tests/platform/shots/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Level1View : public ::testing::Test {
protected:
    Level1View() {
        e.log.echo = false;
        e.app = std::make_unique<eng::HeadlessApp>();
        eng::use_assets(e, std::string(MEDIBOT_SOURCE_DIR) + "/assets");
    }
    // Plays scenario text; "" when every line held.
    std::string play(const std::string& text) {
        app::Scenario s;
        std::string err;
        if (!app::parse_scenario_text("shot.scenario", text, s, err)) return err;
        app::ScenarioRunner r(e, 0.02f);
        return r.run(s) ? std::string() : r.failure();
    }
    eng::Object& at(const std::string& path) {
        eng::Object* o = e.find_path(path);
        if (!o) throw std::runtime_error("no object at " + path);
        return *o;
    }
    // Window point (0..1, y down) at the middle of an object's rectangle.
    eng::Vec2 centre(eng::Object& o) {
        eng::Rect r = o.get_component<eng::RectTransform>()->canvas_rect();
        eng::Canvas* c = nullptr;
        for (eng::Object* p = &o; p && !c; p = p->parent()) c = p->get_component<eng::Canvas>();
        return {(r.x + r.width / 2) / c->reference_size.x, 1 - (r.y + r.height / 2) / c->reference_size.y};
    }
    // A press and release through the same hit test as the window's mouse: the button under the
    // point, if any, is clicked. Returns what the press landed on.
    eng::Object* press(eng::Vec2 at_window) {
        plat::UiHit hit = plat::ui_hit(e, at_window, scratch);
        if (hit.handler)
            if (auto* b = hit.handler->get_component<eng::Button>()) b->click();
        return hit.graphic;
    }
    eng::Engine e;
    std::vector<eng::Canvas*> scratch;
};

TEST_F(Level1View, TheCheckupShotIsSeenThroughTheCheckupCamera) {
    ASSERT_EQ(play(shot("level1_checkup.scenario")), "");
    const eng::Camera* seen = plat::pick_camera(e);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->object().name, "checkup_cam");
    auto* follow = at("/Robot_parent/main_cam").get_component<eng::Camera>();
    EXPECT_TRUE(follow->enabled() && follow->object().active_in_hierarchy())
        << "the robot's follow camera stays on under the shot";
}

TEST_F(Level1View, TheBlackFlashCoversEveryPartOfTheInterface) {
    ASSERT_EQ(play(shot("level1_flash.scenario")), "");
    eng::Object& black = at("/Canvas/black_panel");
    ASSERT_TRUE(black.active_in_hierarchy());
    ASSERT_TRUE(at("/Car_parent/Driving Canvas").active_in_hierarchy()) << "the pedals are up under the flash";

    // Everything drawn after the black panel would show through it.
    std::vector<eng::Canvas*> canvases;
    plat::ui_canvases(e, canvases);
    bool after = false;
    std::vector<std::string> through;
    for (eng::Canvas* c : canvases)
        plat::ui_walk(*c, [&](eng::Object& o, const eng::Rect&) {
            if (&o == &black) after = true;
            else if (after && (o.get_component<eng::Image>() || o.get_component<eng::Text>())) through.push_back(o.name);
        });
    EXPECT_TRUE(after);
    EXPECT_TRUE(through.empty()) << "drawn over the flash: " << through.front();

    // And it takes the presses meant for what it hides.
    for (const char* p : {"/Car_parent/Driving Canvas/Accelerate", "/Car_parent/Driving Canvas/Left",
                          "/Canvas/HUD/pause_btn"})
        EXPECT_EQ(press(centre(at(p))), &black) << p;
    EXPECT_FALSE(at("/Canvas/pause_panel").active_self()) << "the pause button under the flash was not pressed";
}

TEST_F(Level1View, APressOnResumeReachesResumeOverTheDrivingControls) {
    std::string text = shot("level1_flash.scenario");
    text = text.substr(0, text.find("expect no-errors"));  // into the drive, the pedals up
    ASSERT_EQ(play(text), "");
    ASSERT_TRUE(at("/Car_parent/Driving Canvas").active_in_hierarchy());

    EXPECT_EQ(press(centre(at("/Canvas/HUD/pause_btn"))), &at("/Canvas/HUD/pause_btn"));
    eng::Object& panel = at("/Canvas/pause_panel");
    ASSERT_TRUE(panel.active_self());
    EXPECT_FLOAT_EQ(e.time.scale, 0.1f);
    EXPECT_EQ(press(centre(at("/Car_parent/Driving Canvas/Accelerate"))), &panel) << "the panel hides the pedals";
    EXPECT_EQ(press(centre(at("/Canvas/pause_panel/resume_btn"))), &at("/Canvas/pause_panel/resume_btn"));
    EXPECT_FALSE(panel.active_self());
    EXPECT_FLOAT_EQ(e.time.scale, 1.0f);
}

}  // namespace
