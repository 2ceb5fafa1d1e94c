/*
 * Sets an engine up as if it already stood in the menu: the constructor installs the scene list
 * and the builder, then labels the current scene as entry 1, and the helpers add buttons and
 * images for a test to show or press.
 */
#pragma once
// Menu screens built in code: a scene list whose scenes build empty, so loads can be followed.
#include <memory>
#include <string>

#include "engine/interface.hpp"
#include "level_fixture.hpp"

namespace menu_test {

class MenuTest : public level_test::LevelTest {
protected:
    MenuTest() {
        e.scene_list = {{0, "first", "first.json"}, {1, "main  menu", "main.json"}, {2, "gameplay", "g.json"},
                        {3, "garage", "garage.json"}, {4, "level2", "level2.json"}};
        e.builder = [](const eng::SceneEntry& en, std::string&) {
            auto s = std::make_unique<eng::Scene>();
            s->name = en.name;
            s->index = en.index;
            s->file = en.file;
            return s;
        };
        // The current scene is relabelled, not loaded, so index and name have to match entry 1
        // above, double space included.
        e.scene().index = 1;
        e.scene().name = "main  menu";
    }

    eng::Button& button(const std::string& name, bool interactable, eng::Object* parent = nullptr) {
        eng::Button& b = obj(name, true, parent).add_component<eng::Button>();
        b.interactable = interactable;
        return b;
    }
    eng::Image& bar(const std::string& name, eng::Object* parent = nullptr) {
        return obj(name, true, parent).add_component<eng::Image>();
    }
    // Switching off first gives an already active object a fresh activation.
    static void show(eng::Object& o) {
        o.set_active(false);
        o.set_active(true);
    }
    static void press(const char* key) { eng::input().tap_key(key); }
};

}  // namespace menu_test
