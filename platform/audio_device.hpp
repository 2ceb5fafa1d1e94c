#pragma once
// The sound card: SDL audio with the synth mixer in its callback. Without a device the game
// stays silent and runs on.
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "platform/synth.hpp"

namespace plat {

// What the scene's sources play this frame (active, enabled, playing), into `out` (cleared).
void collect_sources(eng::Engine& e, std::vector<SourceFeed>& out);

class AudioDevice {
public:
    AudioDevice();
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // False (with the reason) when there is no usable device; update() then does nothing.
    bool open(std::string& error);
    void close();
    bool is_open() const { return device_ != 0; }
    // Hands this frame's playing sources to the mixer.
    void update(eng::Engine& e);

private:
    static void callback(void* self, unsigned char* stream, int len);
    unsigned device_ = 0;
    std::unique_ptr<Mixer> mixer_;
    std::vector<SourceFeed> feeds_;
};

}  // namespace plat
