#pragma once
// The game window: SDL2 with an OpenGL 3.3 core or OpenGL ES 3.0 context (through epoxy), its input
// events in the engine's own key names, the first game controller, and screenshots. The drawing
// surface has no multisampling of its own: the renderer smooths edges where its tier asks.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct WindowConfig {
    std::string title = "Medibot";
    int width = 1280;  // window size in screen points
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool gles = false;  // OpenGL ES 3.0, as phones have, instead of desktop OpenGL 3.3
};

// Background / Foreground: the window lost or regained focus, was minimised or restored (the
// desktop's counterpart of a phone app leaving and coming back).
enum class EventKind { Quit, KeyDown, KeyUp, PointerDown, PointerMove, PointerUp, MouseMotion, Wheel, Background, Foreground };

struct Event {
    EventKind kind = EventKind::Quit;
    const char* key = nullptr;  // KeyDown / KeyUp: eng::Input's name ("a", "space", "Escape", "mouse 0")
    int pointer = 0;            // Pointer*: 0 the mouse, 1.. touch fingers
    float x = 0, y = 0;         // Pointer*: 0..1 across and down the window
    float dx = 0, dy = 0;       // MouseMotion: pixels (y down); Wheel: notches (dy away from the user)
};

// SDL's game-controller layout: axes left x, left y, right x, right y, left trigger, right
// trigger (sticks -1..1, triggers 0..1); buttons in SDL_GameControllerButton order.
struct PadState {
    bool connected = false;
    std::array<float, 6> axes{};
    std::array<bool, 15> buttons{};
};

// SDL key code to eng::Input's key name; null for keys the game has no name for.
const char* key_name(int32_t sdl_keycode);

class Window {
public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool open(const WindowConfig& c, std::string& error);
    void close();
    // Appends the events since the last call.
    void poll(std::vector<Event>& out);
    PadState pad() const;
    // Size of the drawing surface in pixels (larger than the window on high-density screens).
    void drawable_size(int& w, int& h) const;
    void swap();
    // Waits until the GPU has done everything asked of it (a frame clock stops after this: with
    // the offscreen driver a swap returns at once).
    void finish();
    // What has been drawn this frame (before swap): RGBA rows from the top, opaque.
    bool read_pixels(std::vector<unsigned char>& out, int& w, int& h) const;
    // Writes what has been drawn this frame (before swap) to a PNG file.
    bool save_png(const std::string& path, std::string& error) const;
    void set_mouse_captured(bool on);
    void set_screen_saver(bool allowed);
    // SDL's window and context, for Dear ImGui's back ends; null until open.
    void* sdl_window() const;
    void* gl_context() const;
    // Every raw SDL event goes to `hook` first (the inspector); when it returns true the game
    // does not see the event.
    using RawHook = bool (*)(void* user, const void* sdl_event);
    void set_raw_hook(RawHook hook, void* user);
    // Seconds from a steady clock.
    double seconds() const;

private:
    struct Impl;
    Impl* impl_ = nullptr;
};

}  // namespace plat
