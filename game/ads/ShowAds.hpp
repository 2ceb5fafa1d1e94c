#pragma once
// A placement on a panel: when the panel shows, a banner after a short real-time delay and
// the interstitials its flags ask for; when it goes, both banners are hidden.
#include "engine/object.hpp"
#include "engine/sequence.hpp"

namespace game {

class ShowAds : public eng::Behaviour {
public:
    bool banner = false;
    bool interstitial = false;
    bool main = false;
    bool panel = false;
    bool big_banner = false;
    bool banner_off = false;
    eng::Ref<eng::Object> banner_ads;

    static inline eng::Instance<ShowAds> instance;

    void when_created() override;
    void when_enabled() override;
    void when_disabled() override;
    void when_destroyed() override;

    void hide_banner();
    void hide_small_banner();
    void hide_big_banner();
    void show_Shota();
    void hide_Bra();
    void show_rewarded_video() {}
    void give_reward() {}

private:
    eng::Seq ads_after_delay();
};

void register_ShowAds();

}  // namespace game
