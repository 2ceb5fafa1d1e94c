#pragma once
// Draws the active canvases over the scene: images (with fills), texts and button states, through
// Dear ImGui's draw lists and a small OpenGL 3.3 back end of our own.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace plat {

// Button look the window loop knows about.
struct UiPointerState {
    const eng::Object* pressed = nullptr;  // handler held down by a pointer
    const eng::Object* hovered = nullptr;  // handler under the mouse
};

class UiRenderer {
public:
    UiRenderer();
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Needs a current OpenGL 3.3 context. `font_file` is a TTF with the game's characters; when it
    // cannot be read, ImGui's built-in font stands in (plain ASCII) and `note` says so.
    bool init(const std::string& font_file, const std::string& sprite_dir, std::string& error, std::string& note);
    void shutdown();
    void render(eng::Engine& e, int width, int height, const UiPointerState& pointer);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat
