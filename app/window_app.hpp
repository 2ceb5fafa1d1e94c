#pragma once
// The windowed game: a real window, the player's keyboard, mouse, touch and game controller,
// the scene drawn every frame, its interface on top, and its sounds.
#include <string>
#include <string_view>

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
};

// "1280x720" to its numbers; false for anything else or sizes outside 160x120..16384x16384.
bool parse_window_size(std::string_view text, int& width, int& height);

// Runs the opened scene in a window until it closes or the game quits; returns the exit code.
int run_window(eng::Engine& e, const WindowOptions& o);

}  // namespace app
