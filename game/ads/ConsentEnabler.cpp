/*
 * Walks through the consent step from the first frame: update the consent information, show the
 * form if one is required, then load scene 1. Being offline or getting an error at either stage
 * leads straight to scene 1, so a failure does not hold the player here. Each stage continues in a
 * callback bound to this behaviour.
 */
#include "game/ads/ConsentEnabler.hpp"

#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "game/ads/ad_events.hpp"
#include "packages/ads/ads.hpp"

namespace game {

using namespace pkg::consent;

void ConsentEnabler::first_frame() {
    if (!eng::app().internet_reachable()) {
        eng::engine().load_scene(1);
        return;
    }
    pkg::ads::set_raise_events_on_main_thread(true);
    RequestParameters params;
    params.tag_for_under_age_of_consent = false;
    request_consent_info_update(params, ad_event(*this, [](ConsentEnabler& g, const FormError* error) {
                                    g.info_updated(error);
                                }));
}

// A null error means the update succeeded.
void ConsentEnabler::info_updated(const FormError* error) {
    if (error) {
        eng::engine().load_scene(1);
        eng::log("error1");
        eng::log_error(error->message);
        return;
    }
    // This load only keeps a form in _consentForm. The call after it runs either way and decides
    // for itself whether a form must be shown.
    if (is_consent_form_available()) load_form();
    load_and_show_consent_form_if_required(ad_event(*this, [](ConsentEnabler& g, const FormError* e) {
        g.flow_over(e);
    }));
}

void ConsentEnabler::load_form() {
    load_consent_form(ad_event(*this, [](ConsentEnabler& g, std::shared_ptr<ConsentForm> form, const FormError* e) {
        if (e) eng::log_error(e->message);
        else g._consentForm = std::move(form);
    }));
    eng::prefs().set("OncePrivacy", 1);
}

void ConsentEnabler::flow_over(const FormError* error) {
    if (error) {
        eng::engine().load_scene(1);
        eng::log("error2");
        eng::log_error(error->message);
        return;
    }
    // A null error says only that the flow ended, so permission to request ads is asked for
    // separately.
    if (can_request_ads()) {
        eng::engine().load_scene(1);
        eng::log("error3");
        eng::prefs().set("OncePrivacy", 1);
    }
}

void register_ConsentEnabler() {
    using C = ConsentEnabler;
    eng::register_class<C>("ConsentEnabler").field("AdsObj", &C::AdsObj).field("canvasmy", &C::canvasmy);
}

}  // namespace game
