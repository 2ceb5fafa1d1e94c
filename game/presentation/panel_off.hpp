#pragma once
// A panel that switches itself off 2 s of real time after each activation.
#include "engine/engine.hpp"

namespace game {

class panel_off : public eng::Behaviour {
public:
    void when_enabled() override;

private:
    eng::Seq off_();
};

void register_panel_off();

}  // namespace game
