#pragma once
// Log, input state, preferences store and application services.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.hpp"

namespace eng {

// ---- log ----
enum class LogLevel { Info, Error };
struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    void info(std::string_view text);
    void error(std::string_view text);
    const std::deque<LogLine>& lines() const { return lines_; }
    bool has(std::string_view exact) const;      // a line equal to it
    bool has_part(std::string_view part) const;  // a line containing it
    int count(std::string_view exact) const;
    void clear() { lines_.clear(); }
    bool echo = true;  // also print to stdout / stderr
    size_t capacity = 200000;

private:
    void add(LogLevel level, std::string_view text);
    std::deque<LogLine> lines_;
};

// Console and error log of the running engine.
void log(std::string_view text);
void log_error(std::string_view text);

// ---- input ----
struct ButtonState {
    bool held = false;
    bool down = false;  // pressed this frame
    bool up = false;    // released this frame
    bool tap = false;   // released at the end of the frame that saw it pressed
    bool neutral = false;  // reads as not held (see carriers below)
};
struct AxisState {
    float value = 0;
    float raw = 0;
    bool neutral = false;  // reads as 0 (see carriers below)
};

class Input {
public:
    float axis(std::string_view name) const;
    float axis_raw(std::string_view name) const;
    bool button(std::string_view name) const { return read(buttons_, name).held; }
    bool button_down(std::string_view name) const { return read(buttons_, name).down; }
    bool button_up(std::string_view name) const { return read(buttons_, name).up; }
    // Keys by name: "Escape", "space", "tab", "left shift", "mouse 0", letters "a".."z".
    bool key(std::string_view name) const { return read(keys_, name).held; }
    bool key_down(std::string_view name) const { return read(keys_, name).down; }
    bool key_up(std::string_view name) const { return read(keys_, name).up; }
    bool mouse(int b) const { return key(mouse_name(b)); }
    bool mouse_down(int b) const { return key_down(mouse_name(b)); }
    bool mouse_up(int b) const { return key_up(mouse_name(b)); }

    // Writers: devices, touch controls and scenarios.
    void set_axis(std::string_view name, float value, float raw);
    void set_axis(std::string_view name, float v) { set_axis(name, v, v); }
    void press(std::string_view name) { press_in(buttons_, name); }
    void release(std::string_view name) { release_in(buttons_, name); }
    void press_key(std::string_view name) { press_in(keys_, name); }
    void release_key(std::string_view name) { release_in(keys_, name); }
    void tap_key(std::string_view name);  // down for one frame, released after it
    void end_frame();                     // clears this frame's edges
    void clear();                         // every state; not the carriers below

    // Names carried by on-screen controls. While controls that carry a name exist but none of
    // them is on, the name reads neutral (0, not held) whatever writes it: keyboard, gamepad and
    // scenarios stop with the controls (a cut scene that hides them stops the player too).
    void add_carrier(std::string_view name);     // a control carrying `name` came into use
    void remove_carrier(std::string_view name);  // ... is gone
    void carrier_on(std::string_view name, bool on);
    bool neutral(std::string_view name) const;

    Vec2 pointer;  // pointer position in canvas units (the 1280x720 reference canvas)

private:
    using Buttons = std::map<std::string, ButtonState, std::less<>>;
    static const ButtonState& get(const Buttons& m, std::string_view n);
    static void press_in(Buttons& m, std::string_view n);
    static void release_in(Buttons& m, std::string_view n);
    static std::string_view mouse_name(int b) { return b == 0 ? "mouse 0" : b == 1 ? "mouse 1" : "mouse 2"; }
    struct Carried {
        int controls = 0;  // controls that carry the name
        int on = 0;        // of them, those on
        bool neutral() const { return controls > 0 && on == 0; }
    };
    void change_carrier(std::string_view name, int controls, int on);
    // The flag lives on the states themselves, so a read costs no extra lookup.
    void mark_neutral(std::string_view name, bool neutral);
    static const ButtonState& read(const Buttons& m, std::string_view n);
    std::map<std::string, Carried, std::less<>> carried_;
    std::map<std::string, AxisState, std::less<>> axes_;
    Buttons buttons_;
    Buttons keys_;
};

// ---- preferences store ----
// Persistent signed 32-bit integers under case-sensitive keys. A value is on disk once set returns.
class Prefs {
public:
    virtual ~Prefs() = default;
    virtual bool has(std::string_view key) const = 0;
    virtual int get(std::string_view key) const = 0;  // 0 when absent
    virtual void set(std::string_view key, int value) = 0;
    virtual void clear() = 0;  // tests and scenarios only; the game never deletes
};

// Memory-only store for tests.
class MemoryPrefs : public Prefs {
public:
    bool has(std::string_view key) const override { return values_.find(key) != values_.end(); }
    int get(std::string_view key) const override {
        auto it = values_.find(key);
        return it == values_.end() ? 0 : it->second;
    }
    void set(std::string_view key, int value) override { values_[std::string(key)] = value; }
    void clear() override { values_.clear(); }

private:
    std::map<std::string, int, std::less<>> values_;
};

// SQLite file store. A damaged file is moved aside (logged) and an empty store starts.
std::unique_ptr<Prefs> open_prefs_file(const std::string& path, Log& log);

// Where saves live: $XDG_DATA_HOME/medibot, else ~/.local/share/medibot.
std::string default_data_dir();

// ---- random numbers ----
// One sequence per engine, the same on every run unless reseeded, so headless runs repeat.
class Random {
public:
    void seed(uint64_t s) { state_ = s; }
    float value();  // from 0 to 1, both included

private:
    uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// ---- application services ----
class AppServices {
public:
    virtual ~AppServices() = default;
    virtual void quit() = 0;
    // Only http and https addresses are opened; returns false for anything else.
    virtual bool open_url(const std::string& url) = 0;
    virtual bool internet_reachable() const = 0;
    virtual void set_screen_sleep(bool allowed) = 0;
    virtual void set_cursor_lock(bool locked) = 0;
    virtual void set_target_frame_rate(int fps) = 0;
};

bool is_web_address(std::string_view url);  // http:// or https:// with a host, no control characters
// Why an address is refused (scheme, spaces, control characters, host), or empty when it is not.
std::string_view web_address_refusal(std::string_view url);

// Records what the game asked for; opens nothing.
class HeadlessApp : public AppServices {
public:
    void quit() override { quit_requested = true; }
    bool open_url(const std::string& url) override;
    bool internet_reachable() const override { return reachable; }
    void set_screen_sleep(bool allowed) override { screen_sleep = allowed; }
    void set_cursor_lock(bool locked) override { cursor_locked = locked; }
    void set_target_frame_rate(int fps) override { target_frame_rate = fps; }

    bool quit_requested = false;
    bool reachable = true;
    bool screen_sleep = true;
    bool cursor_locked = false;
    int target_frame_rate = -1;
    std::vector<std::string> opened;
};

// Desktop: hands addresses to xdg-open as one argument, without a shell.
class DesktopApp : public HeadlessApp {
public:
    bool open_url(const std::string& url) override;
};

}  // namespace eng
