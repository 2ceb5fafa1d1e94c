#pragma once
// The privacy gates of the first scene. Each has its own key; they share nothing.
#include <string>

#include "engine/object.hpp"

namespace game {

// Checks "privacy" when created; loads the main menu from the loading screen.
class privacy_manager : public eng::Behaviour {
public:
    eng::Ref<eng::Object> privacyPanal;
    eng::Ref<eng::Object> loadingPanal;

    void when_created() override;

    void AcceptPrivacy();
    void LoadMenuScene();
};

// Checks "PrivacyAccepted" on its first frame and gives a new player the starting balance.
class PrivacyManager : public eng::Behaviour {
public:
    eng::Ref<eng::Object> loading;
    eng::Ref<eng::Object> privacy_panel;

    void first_frame() override;

    void Accept();
    void OpenPrivacy(std::string link_);
};

void register_privacy_manager();

}  // namespace game
