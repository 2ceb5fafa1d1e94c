#pragma once
// The picture-quality choice as settings-panel buttons can bind it: `set_low`, `set_medium`,
// `set_high`, `next_quality`, and `automatic` to let the game measure again at the next start.
// The choice is kept in the preferences ("quality": 0 low, 1 medium, 2 high; absent: measured at
// start) and the window applies it from the next frame.
#include "engine/interface.hpp"

namespace plat {

class graphics_quality : public eng::Behaviour {
public:
    eng::Ref<eng::Text> label;  // optional: shows "low", "medium" or "high"

    static int current;    // the tier drawn now (0..2), kept by the window
    static int requested;  // a choice the window has not applied yet, else -1

    void when_enabled() override;
    void every_frame() override;
    void set_low();
    void set_medium();
    void set_high();
    void set_quality(int tier);  // outside 0..2: a setup error
    void next_quality();         // low, medium, high, low...
    void automatic();

private:
    void show();
};

void register_graphics_quality();

}  // namespace plat
