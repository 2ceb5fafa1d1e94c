#pragma once
// The automatic player: plays the current level of the gameplay scene as a person would. It
// presses the buttons where they are drawn, drives with the "Horizontal" and "Vertical" axes while
// the driving controls are on screen, walks the robot with the on-screen joystick, and heads for
// what a player sees: the shown markers, switch points and patient points.
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/engine.hpp"
#include "engine/interface.hpp"

namespace app {

class Autoplay {
public:
    enum class Result { Playing, Won, Lost };

    Autoplay(eng::Engine& e, std::FILE* out);
    // Looks at the scene and sets this frame's input; call before each frame.
    Result step(float dt);
    const std::string& reason() const { return reason_; }

private:
    enum class Mode { None, Car, Robot };
    struct Target {
        eng::Object* object = nullptr;
        eng::Vec3 at;
    };

    bool press_buttons();
    void drive(const Target& t, float dt);
    void walk(const Target& t);
    void release();
    Target choose(Mode m, const eng::Vec3& from);
    void note_progress(const Target& t, const eng::Vec3& from, float dt);
    void say(const std::string& line);
    std::string clock() const;

    eng::Engine& e_;
    std::FILE* out_;
    std::string reason_;
    Mode mode_ = Mode::None;
    std::unordered_set<const eng::Object*> visited_;
    std::unordered_set<const eng::Object*> pressed_;
    eng::Object* target_ = nullptr;
    float best_ = 0;           // closest the current target has been
    float since_better_ = 0;   // seconds without getting closer
    float press_wait_ = 0;     // a player's pause between two presses
    float slow_for_ = 0;       // seconds the car has barely moved while told to go
    float reverse_for_ = 0;    // seconds left of backing out of a stuck place
    float reverse_steer_ = 0;
    bool turning_ = false;     // backing round to face a target behind
    float turn_sign_ = 1;
    float turn_for_ = 0;
    float forward_for_ = 0;    // seconds of driving forwards out of a turn
    bool joystick_held_ = false;
    eng::Object* joystick_ = nullptr;
};

// The whole game from its first scene on a fresh save: the privacy screen, the main menu, mode 0,
// the carousels' current choices, level 1, then every level by the complete panel's next button
// until the last is won. step() returns -1 while playing, else the exit code (0: all won).
class Road {
public:
    Road(eng::Engine& e, std::FILE* out) : e_(e), out_(out) {}
    int step(float dt);

private:
    bool press(const char* path);  // true once pressed
    eng::Engine& e_;
    std::FILE* out_;
    std::unique_ptr<Autoplay> level_;
    const void* manager_ = nullptr;  // the level manager the current player plays under
    size_t menu_step_ = 0;
    int won_ = 0;
    int coins_before_ = 0;
    float wait_ = 0;
};

// Plays the road above headless; the exit code.
int autoplay_all(eng::Engine& e, float dt, std::FILE* out);

// Opens the gameplay scene on that level (index from 0); 0, or 2 when there is no such level.
int open_level(eng::Engine& e, int level_index, std::FILE* out);

// Plays the level in the gameplay scene headless until it is won or lost; the exit code: 0 won,
// 1 lost (the reason is printed), 2 no such level.
int autoplay_level(eng::Engine& e, float dt, int level_index, std::FILE* out);

}  // namespace app
