/*
 * Wraps one SDL window with its OpenGL context, input queue and first game controller behind the
 * engine's own event and state types. A successful open() comes before drawing or reading pixels,
 * and close() undoes as much of it as was reached. Each frame poll() drains SDL's queue, offers
 * every raw event to the hook, and turns what is left into Event values with key names and
 * positions from 0 to 1. Controller sticks and buttons are not queued: pad() samples them on
 * request. The handles and the finger table these calls share live in Impl.
 */
#include "platform/window.hpp"

#include "platform/quiet_stderr.hpp"

#include <SDL.h>
#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <vector>

namespace plat {

namespace {

// Event::key points straight into these tables or at other string literals, so a key name stays
// valid after poll() returns and nobody frees it.
const char* const kLetters[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                  "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
const char* const kFunction[12] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"};
// Indexed by SDL's button number minus one. The engine's names swap the last two: SDL's right
// button, 3, reads entry 2 and becomes "mouse 1".
const char* const kMouse[3] = {"mouse 0", "mouse 2", "mouse 1"};  // SDL: left, middle, right

constexpr int kMaxFingers = 10;

}  // namespace

// The three range checks rely on SDL numbering letters, digits and F1 to F12 consecutively:
// SDLK_F3 - SDLK_F1 is 2, which picks "f3". Keys outside the ranges go through the switch, where
// two codes may share a name, as both enter keys do.
const char* key_name(int32_t k) {
    if (k >= SDLK_a && k <= SDLK_z) return kLetters[k - SDLK_a];
    if (k >= SDLK_0 && k <= SDLK_9) return kDigits[k - SDLK_0];
    if (k >= SDLK_F1 && k <= SDLK_F12) return kFunction[k - SDLK_F1];
    switch (k) {
        case SDLK_SPACE: return "space";
        case SDLK_TAB: return "tab";
        case SDLK_LSHIFT: return "left shift";
        case SDLK_RSHIFT: return "right shift";
        case SDLK_LCTRL: return "left ctrl";
        case SDLK_RCTRL: return "right ctrl";
        case SDLK_LALT: return "left alt";
        case SDLK_RALT: return "right alt";
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return "Escape";  // the phone's back key
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return "return";
        case SDLK_BACKSPACE: return "backspace";
        case SDLK_DELETE: return "delete";
        case SDLK_UP: return "up";
        case SDLK_DOWN: return "down";
        case SDLK_LEFT: return "left";
        case SDLK_RIGHT: return "right";
        case SDLK_HOME: return "home";
        case SDLK_END: return "end";
        case SDLK_PAGEUP: return "page up";
        case SDLK_PAGEDOWN: return "page down";
        default: return nullptr;
    }
}

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    SDL_GameController* pad = nullptr;
    // An entry means something only while its finger_used flag is set, so a finger whose id
    // happens to be 0 does not match the zeroes in unused entries.
    SDL_FingerID fingers[kMaxFingers] = {};
    bool finger_used[kMaxFingers] = {};
    bool sdl_started = false;
    Window::RawHook hook = nullptr;
    void* hook_user = nullptr;

    // Looks for the finger among the used slots first, then, if `make` is set, claims the lowest
    // free one. A finger keeps its slot until it lifts: with A in 0 and B in 1, lifting A and
    // touching with C puts C in 0 while B stays in 1. Gives -1 for an unknown finger without
    // `make`, or when all ten slots are taken.
    int finger_slot(SDL_FingerID id, bool make) {
        for (int i = 0; i < kMaxFingers; ++i)
            if (finger_used[i] && fingers[i] == id) return i;
        if (!make) return -1;
        for (int i = 0; i < kMaxFingers; ++i)
            if (!finger_used[i]) {
                finger_used[i] = true;
                fingers[i] = id;
                return i;
            }
        return -1;
    }
    // Does nothing while a controller is open, so it can be called on every device event. One that
    // fails to open leaves `pad` null and the loop tries the next.
    void open_first_pad() {
        if (pad || !SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_IsGameController(i) && (pad = SDL_GameControllerOpen(i))) return;
    }
    // SDL reports the mouse in window points, so this divides by the window size and not the
    // drawable size: x 320 in a 1280 wide window gives 0.25. The clamp holds positions outside the
    // window at its edge, and max() keeps a zero size from dividing by zero.
    void window_point(int x, int y, float& nx, float& ny) const {
        int w = 1, h = 1;
        SDL_GetWindowSize(window, &w, &h);
        nx = std::clamp(static_cast<float>(x) / static_cast<float>(std::max(w, 1)), 0.0f, 1.0f);
        ny = std::clamp(static_cast<float>(y) / static_cast<float>(std::max(h, 1)), 0.0f, 1.0f);
    }
};

Window::Window() : impl_(new Impl) {}
// Impl has no destructor of its own to release the SDL handles, so close() must run before the
// delete.
Window::~Window() {
    close();
    delete impl_;
}

bool Window::open(const WindowConfig& c, std::string& error) {
    Impl& m = *impl_;
    // Touches also arrive as mouse events, which the hook can see but poll() drops by their
    // SDL_TOUCH_MOUSEID. The mouse makes no touch events, so a click does not count as a finger
    // too.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    int started;
    {
        QuietStderr quiet;  // the display drivers' probes
        started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    if (started != 0) {
        error = std::string("no display: ") + SDL_GetError();
        return false;
    }
    m.sdl_started = true;
    // Without a display SDL falls back to drivers that show nothing; use them only when asked
    // for by name (SDL_VIDEODRIVER), never as a silent stand-in for a window.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !SDL_getenv("SDL_VIDEODRIVER")) {
        error = "no display (neither DISPLAY nor WAYLAND_DISPLAY leads to one)";
        close();
        return false;
    }
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // a machine without one plays on

    // SDL reads these attributes when it creates the window and context, so they have to be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, c.gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, c.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (c.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Keeps odd sizes usable: a width of 0 becomes 160 and 20000 becomes 16384.
    int w = std::clamp(c.width, 160, 16384), h = std::clamp(c.height, 120, 16384);
    const char* wanted = c.gles ? "OpenGL ES 3.0" : "OpenGL 3.3";
    m.window = SDL_CreateWindow(c.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (m.window) m.gl = SDL_GL_CreateContext(m.window);
    if (!m.window || !m.gl) {
        // The message is built before close(), whose own SDL calls could replace the error text.
        error = std::string("no ") + wanted + " window: " + SDL_GetError();
        close();
        return false;
    }
    // epoxy's version queries below read the current context, so it has to be made current first.
    SDL_GL_MakeCurrent(m.window, m.gl);
    bool desktop = epoxy_is_desktop_gl();
    int version = epoxy_gl_version();
    // The first test is true when the wrong kind of OpenGL came back: desktop while ES was asked
    // for, or ES while desktop was. The version is major times ten plus minor, so 4.6 reads as 46
    // and passes the 33 limit.
    if (desktop == c.gles || version < (c.gles ? 30 : 33)) {
        error = std::string("the driver offers ") + (desktop ? "OpenGL " : "OpenGL ES ") + std::to_string(version / 10) +
                "." + std::to_string(version % 10) + "; " + wanted + " is needed";
        close();
        return false;
    }
    // Interval -1 asks for adaptive sync, which lets a late frame through at once. Drivers without
    // it return an error, and plain sync is used instead.
    if (c.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!c.vsync) SDL_GL_SetSwapInterval(0);
    m.open_first_pad();
    return true;
}

// Releases in reverse order of creation: the context before its window, and SDL itself last. Each
// handle is cleared afterwards, so open() can call this from a half-finished start and a second
// call does nothing.
void Window::close() {
    Impl& m = *impl_;
    if (m.pad) SDL_GameControllerClose(m.pad);
    m.pad = nullptr;
    if (m.gl) SDL_GL_DeleteContext(m.gl);
    m.gl = nullptr;
    if (m.window) SDL_DestroyWindow(m.window);
    m.window = nullptr;
    if (m.sdl_started) SDL_Quit();
    m.sdl_started = false;
}

void Window::poll(std::vector<Event>& out) {
    Impl& m = *impl_;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        // A true result from the hook hides the event from the game, except SDL_QUIT, which always
        // gets through.
        if (m.hook && m.hook(m.hook_user, &ev) && ev.type != SDL_QUIT) continue;
        Event e;
        switch (ev.type) {
            case SDL_QUIT:
                e.kind = EventKind::Quit;
                out.push_back(e);
                break;
            case SDL_WINDOWEVENT:
                // SDL also sends SDL_QUIT once the last window is closed, so one click on the
                // close button can yield two Quit events.
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
                    e.kind = EventKind::Quit;
                    out.push_back(e);
                } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST || ev.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                    e.kind = EventKind::Background;
                    out.push_back(e);
                } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || ev.window.event == SDL_WINDOWEVENT_RESTORED) {
                    e.kind = EventKind::Foreground;
                    out.push_back(e);
                }
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                e.kind = EventKind::Background;
                out.push_back(e);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                e.kind = EventKind::Foreground;
                out.push_back(e);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // Auto-repeat is dropped, so a held key gives one KeyDown until its KeyUp.
                if (ev.key.repeat) break;
                e.key = key_name(ev.key.keysym.sym);
                if (!e.key) break;
                e.kind = ev.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
                out.push_back(e);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (ev.button.which == SDL_TOUCH_MOUSEID) break;  // fingers come as touch events
                bool down = ev.type == SDL_MOUSEBUTTONDOWN;
                if (ev.button.button >= 1 && ev.button.button <= 3) {
                    e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
                    e.key = kMouse[ev.button.button - 1];
                    out.push_back(e);
                }
                // The left button is reported twice: as the key "mouse 0" above, then as pointer 0
                // with a position.
                if (ev.button.button == SDL_BUTTON_LEFT) {
                    Event p;
                    p.kind = down ? EventKind::PointerDown : EventKind::PointerUp;
                    p.pointer = 0;
                    m.window_point(ev.button.x, ev.button.y, p.x, p.y);
                    out.push_back(p);
                }
                break;
            }
            case SDL_MOUSEMOTION: {
                if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
                // One movement gives two events: the relative step in pixels, then the new
                // position as pointer 0.
                e.kind = EventKind::MouseMotion;
                e.dx = static_cast<float>(ev.motion.xrel);
                e.dy = static_cast<float>(ev.motion.yrel);
                out.push_back(e);
                Event p;
                p.kind = EventKind::PointerMove;
                p.pointer = 0;
                m.window_point(ev.motion.x, ev.motion.y, p.x, p.y);
                out.push_back(p);
                break;
            }
            case SDL_MOUSEWHEEL:
                if (ev.wheel.which == SDL_TOUCH_MOUSEID) break;
                e.kind = EventKind::Wheel;
                // With reversed ("natural") scrolling SDL flips the sign; negating it back keeps
                // positive dy pointing away from the user.
                e.dy = static_cast<float>(ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y);
                out.push_back(e);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Only a touch-down may claim a slot. An eleventh finger gets none, and its later
                // moves and lift are ignored as well.
                int slot = m.finger_slot(ev.tfinger.fingerId, ev.type == SDL_FINGERDOWN);
                if (slot < 0) break;
                e.kind = ev.type == SDL_FINGERDOWN   ? EventKind::PointerDown
                         : ev.type == SDL_FINGERUP ? EventKind::PointerUp
                                                   : EventKind::PointerMove;
                // Pointer 0 belongs to the mouse, so slots 0 to 9 become pointers 1 to 10.
                e.pointer = slot + 1;
                e.x = std::clamp(ev.tfinger.x, 0.0f, 1.0f);
                e.y = std::clamp(ev.tfinger.y, 0.0f, 1.0f);
                // Freed only after its number has gone into the event; the next finger down may
                // get the same pointer number.
                if (ev.type == SDL_FINGERUP) m.finger_used[slot] = false;
                out.push_back(e);
                break;
            }
            case SDL_CONTROLLERDEVICEADDED: m.open_first_pad(); break;
            case SDL_CONTROLLERDEVICEREMOVED:
                // The device removed may be another one, so the open controller is dropped only if
                // it is itself detached. Any other that is still plugged in then takes its place.
                if (m.pad && !SDL_GameControllerGetAttached(m.pad)) {
                    SDL_GameControllerClose(m.pad);
                    m.pad = nullptr;
                    m.open_first_pad();
                }
                break;
            default: break;
        }
    }
}

// Without an attached controller this returns the default state: not connected, everything at
// rest. SDL refreshes the values while poll() pumps events, so call it after poll().
PadState Window::pad() const {
    PadState s;
    SDL_GameController* p = impl_->pad;
    if (!p || !SDL_GameControllerGetAttached(p)) return s;
    s.connected = true;
    for (int i = 0; i < 6; ++i) {
        // SDL's axes run from -32768 to 32767, so a full push left gives slightly less than -1 and
        // needs the clamp. Axes 4 and 5 are the triggers, which start at 0.
        float v = static_cast<float>(SDL_GameControllerGetAxis(p, static_cast<SDL_GameControllerAxis>(i))) / 32767.0f;
        s.axes[static_cast<size_t>(i)] = std::clamp(v, i >= 4 ? 0.0f : -1.0f, 1.0f);
    }
    for (int i = 0; i < 15; ++i)
        s.buttons[static_cast<size_t>(i)] =
            SDL_GameControllerGetButton(p, static_cast<SDL_GameControllerButton>(i)) != 0;
    return s;
}

void Window::drawable_size(int& w, int& h) const {
    // Without a window the size stays 0 by 0, which read_pixels() takes as failure.
    w = h = 0;
    if (impl_->window) SDL_GL_GetDrawableSize(impl_->window, &w, &h);
}

void Window::swap() {
    if (impl_->window) SDL_GL_SwapWindow(impl_->window);
}

void Window::finish() {
    if (impl_->gl) glFinish();
}

bool Window::read_pixels(std::vector<unsigned char>& out, int& w, int& h) const {
    drawable_size(w, h);
    if (w <= 0 || h <= 0) return false;
    std::vector<unsigned char> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // Drawing may have left another framebuffer bound, so the window's own is selected; its back
    // buffer holds the frame until swap(). These bindings are not restored afterwards.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Rows are packed without padding whatever was set before, matching the w * 4 bytes per row
    // used below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // OpenGL rows run bottom-up; pictures top-down. The picture is opaque.
    out.resize(px.size());
    const size_t row = static_cast<size_t>(w) * 4;
    // With h = 3, output row 0 comes from source row 2, row 1 from row 1 and row 2 from row 0.
    for (int y = 0; y < h; ++y)
        std::copy_n(&px[static_cast<size_t>(h - 1 - y) * row], row, &out[static_cast<size_t>(y) * row]);
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return true;
}

bool Window::save_png(const std::string& path, std::string& error) const {
    std::vector<unsigned char> px;
    int w = 0, h = 0;
    if (!read_pixels(px, w, h)) {
        error = "nothing drawn yet";
        return false;
    }
    if (!stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4)) {
        error = "could not write " + path;
        return false;
    }
    return true;
}

void* Window::sdl_window() const { return impl_->window; }
void* Window::gl_context() const { return impl_->gl; }
// Only the pointers are kept, so `user` has to stay valid while the hook is set. A null hook turns
// the filter off.
void Window::set_raw_hook(RawHook hook, void* user) {
    impl_->hook = hook;
    impl_->hook_user = user;
}

// In relative mode SDL hides the cursor and keeps reporting steps even when it would have hit the
// window's edge.
void Window::set_mouse_captured(bool on) { SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE); }

void Window::set_screen_saver(bool allowed) {
    if (allowed) SDL_EnableScreenSaver();
    else SDL_DisableScreenSaver();
}

// The counter starts at an arbitrary point, so only the difference between two calls means
// anything.
double Window::seconds() const {
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace plat
