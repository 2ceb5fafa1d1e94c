/*
 * Starts one endless scale tween on the first frame and leaves the running of it to the tween
 * library.
 */
#include "game/presentation/anim_by_ostra.hpp"

namespace game {

void anim_by_ostra::first_frame() {
    pkg::ScaleToOptions o;
    o.x = 1.1f;
    o.y = 1.1f;
    // Copied once, so changing time_ or easetype later does not alter the running tween.
    o.time = time_;
    o.easetype = easetype;
    o.looptype = pkg::LoopType::PingPong;
    pkg::scale_to(object(), o);
}

void register_anim_by_ostra() {
    eng::register_class<anim_by_ostra>("anim_by_ostra")
        .field("easetype", &anim_by_ostra::easetype)
        .field("time_", &anim_by_ostra::time_)
        .field("shake", &anim_by_ostra::shake);
}

}  // namespace game
