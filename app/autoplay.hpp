#pragma once
// The automatic player: plays the current level of the gameplay scene as a person would. It
// presses the buttons where they are drawn, drives with the "Horizontal" and "Vertical" axes while
// the driving controls are on screen, walks the robot with the on-screen joystick, and heads for
// what a player sees: the shown markers, switch points and patient points.
#include <cstdio>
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
    std::vector<eng::Canvas*> scratch_;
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

// Opens the gameplay scene on that level (index from 0); 0, or 2 when there is no such level.
int open_level(eng::Engine& e, int level_index, std::FILE* out);

// Plays the level in the gameplay scene headless until it is won or lost; the exit code: 0 won,
// 1 lost (the reason is printed), 2 no such level.
int autoplay_level(eng::Engine& e, float dt, int level_index, std::FILE* out);

}  // namespace app
