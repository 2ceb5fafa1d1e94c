#pragma once
// The consent step at the start of the app: brings the player's consent up to date, lets the
// consent form ask when it must, then moves on to the main menu (build index 1).
#include <memory>

#include "engine/object.hpp"
#include "packages/consent/consent.hpp"

namespace game {

class ConsentEnabler : public eng::Behaviour {
public:
    eng::Ref<eng::Object> AdsObj;
    eng::Ref<eng::Object> canvasmy;

    void first_frame() override;

    bool holds_form() const { return _consentForm != nullptr; }

private:
    void info_updated(const pkg::consent::FormError* error);
    void load_form();
    void flow_over(const pkg::consent::FormError* error);

    std::shared_ptr<pkg::consent::ConsentForm> _consentForm;
};

void register_ConsentEnabler();

}  // namespace game
