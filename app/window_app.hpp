#pragma once
// The windowed game: a real window, the player's keyboard, mouse, touch and game controller,
// the scene drawn every frame, its interface on top, and its sounds.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {
class Engine;
}

namespace app {

struct WindowOptions {
    int width = 1280;  // window size in screen points
    int height = 720;
    bool fullscreen = false;
    std::string screenshot;  // PNG written after `frames` frames, then the game ends
    long frames = -1;        // frames to run (-1: until the player or the game quits)
    float fixed_dt = 0;      // > 0: this many seconds per frame instead of the real clock
    std::string quality;     // "low", "medium", "high"; empty: the player's choice, else measured at start
    long bench_frames = 0;   // > 0: then draw this many frames, each finished, print their times and end
    bool gles = false;       // OpenGL ES 3.0 instead of desktop OpenGL 3.3
    bool inspector = false;  // start with the inspector shown (F1 shows and hides it)
    // Called before each frame with its time step (the automatic player); a result of 0 or more
    // ends the game with that exit code.
    std::function<int(float)> before_frame;
};

// Frame times in milliseconds to the read-out's figures (the list is sorted in place).
struct FrameTimes {
    double median = 0, p95 = 0, worst = 0;
};
FrameTimes summarise_frame_times(std::vector<double>& ms);

// "1280x720" to its numbers; false for anything else or sizes outside 160x120..16384x16384.
bool parse_window_size(std::string_view text, int& width, int& height);

// Runs the opened scene in a window until it closes or the game quits; returns the exit code.
int run_window(eng::Engine& e, const WindowOptions& o);

}  // namespace app
