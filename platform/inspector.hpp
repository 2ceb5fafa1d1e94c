#pragma once
// The developer's inspector, shown and hidden with F1: the scene tree with active flags, the chosen
// object's components and fields (numbers and flags editable), animation parameters, the time
// scale, the frame read-out and the last log lines. Built on Dear ImGui the first time it is
// shown; while hidden it costs one key test per event.
#include <memory>
#include <string>

#include "engine/engine.hpp"

namespace plat {

class SceneRenderer;
class Window;

struct InspectorFrame {
    double frame_ms = 0;            // the last frame, from input to the swap
    const SceneRenderer* scene = nullptr;
};

class Inspector {
public:
    Inspector();
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    // Takes the window's raw events: F1 shows and hides; while shown, the presses and keys the
    // inspector uses do not reach the game.
    void attach(Window& w);
    void show(bool on) { visible_ = on; }
    bool visible() const { return visible_; }
    // Draws over the frame when shown; nothing at all when hidden.
    void draw(eng::Engine& e, const InspectorFrame& f, int width, int height);
    void shutdown();

private:
    struct Impl;
    static bool hook(void* self, const void* sdl_event);
    Window* window_ = nullptr;
    bool visible_ = false;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat
