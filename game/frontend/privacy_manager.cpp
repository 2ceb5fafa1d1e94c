/*
 * Holds two separate consent gates, each of which shows either its consent panel or its loading
 * object according to its own stored flag. Accepting stores a 1 and shows the loading object, so
 * later starts pass the gate directly.
 */
#include "game/frontend/privacy_manager.hpp"

#include "engine/engine.hpp"
#include "engine/registry.hpp"

namespace game {

void privacy_manager::when_created() {
    eng::app().set_cursor_lock(false);
    // Only an exact 1 counts as consent; with other values the panel is shown.
    if (eng::prefs().get("privacy") == 1) {
        loadingPanal->set_active(true);
        privacyPanal->set_active(false);
    } else {
        loadingPanal->set_active(false);
        privacyPanal->set_active(true);
    }
}

void privacy_manager::AcceptPrivacy() {
    eng::prefs().set("privacy", 1);
    loadingPanal->set_active(true);
    privacyPanal->set_active(false);
}

// Goes by scene index, so the menu has to stay at index 1.
void privacy_manager::LoadMenuScene() { eng::engine().load_scene(1); }

void PrivacyManager::first_frame() {
    eng::app().set_screen_sleep(false);
    if (eng::prefs().get("PrivacyAccepted") == 1) {
        privacy_panel->set_active(false);
        loading->set_active(true);
    } else {
        loading->set_active(false);
        privacy_panel->set_active(true);
        // Runs on each start until consent is stored. It sets the balance and doesn't add to it,
        // so two starts without accepting still leave 100.
        eng::prefs().set("total_coins", 100);
    }
}

void PrivacyManager::Accept() {
    eng::prefs().set("PrivacyAccepted", 1);
    loading->set_active(true);
}

void PrivacyManager::OpenPrivacy(std::string link_) { eng::app().open_url(link_); }

void register_privacy_manager() {
    using P = privacy_manager;
    eng::register_class<P>("privacy_manager")
        .field("privacyPanal", &P::privacyPanal)
        .field("loadingPanal", &P::loadingPanal)
        .op("AcceptPrivacy", &P::AcceptPrivacy)
        .op("LoadMenuScene", &P::LoadMenuScene);
    using Q = PrivacyManager;
    eng::register_class<Q>("PrivacyManager")
        .field("loading", &Q::loading)
        .field("privacy_panel", &Q::privacy_panel)
        .op("Accept", &Q::Accept)
        .op("OpenPrivacy", &Q::OpenPrivacy);
}

}  // namespace game
