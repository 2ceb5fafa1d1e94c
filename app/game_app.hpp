#pragma once
#include <string>
#include <utility>
#include <vector>

namespace app {

struct Options {
    bool headless = false;
    std::string data_dir;     // empty: the user's data directory
    std::string assets_dir = "assets";
    double frame_time = 0.02;  // headless: fixed seconds per frame
    std::string scenario;
    long frames = 0;           // frames to run, then quit (0: until the game or the player quits)
    bool fresh = false;        // memory-only preferences: nothing read or written
    std::string scene;         // scene to start in, by name or build index (empty: index 0)
    int window_width = 1280;   // windowed runs
    int window_height = 720;
    bool fullscreen = false;
    std::string screenshot;    // windowed: PNG of the last frame, then quit
    std::string autoplay;      // "N" or "all": the automatic player plays (empty: a person does)
    int level = 0;             // with autoplay: the level to play, 1..10 (0: the next unlocked)
    std::string quality;       // windowed: "low", "medium" or "high" (empty: saved, else measured)
    long bench_frames = 0;     // windowed: then time this many frames, print the figures and quit
    bool gles = false;         // windowed: OpenGL ES 3.0 instead of desktop OpenGL
    bool inspector = false;    // windowed: start with the inspector shown
    bool offline = false;      // the device has no internet access
    std::string ads_options;   // house-ads and consent settings file (docs/ads.md)
    std::vector<std::pair<std::string, std::string>> ads_settings;  // --ads-fill and the like, by name
    std::string consent_region;  // "required" / "not-required"; empty: the settings' own
};

// The largest --frames: about 23 days of play at 50 frames a second.
constexpr long kMaxFrames = 100'000'000;

// Reads the command line into `o`. Returns -1 to go on; else the exit code, with the help,
// the version or the error already printed.
int parse_command_line(int argc, const char* const* argv, Options& o);
// The --help text.
std::string command_line_help();
// Applies the ads and consent settings of the options; false with the reason.
bool apply_ads_settings(const Options& o, std::string& error);

// Runs the game; returns the process exit code.
int run(const Options& o);

}  // namespace app
