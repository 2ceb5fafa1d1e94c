#pragma once
// Keeps one app-open ad loaded and shows it when the game comes back to the foreground.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/object.hpp"
#include "packages/ads/ads.hpp"

namespace game {

class AppOpenAdController : public eng::Behaviour {
public:
    using Clock = std::chrono::system_clock;

    eng::Ref<eng::Object> AdLoadedStatus;
    // The scene's app-open unit, copied into _adUnitId when created.
    std::string adUnitId;

    static inline eng::Instance<AppOpenAdController> _ins;
    static inline bool isShown = false;
    static inline std::string _adUnitId;
    const Clock::duration TIMEOUT = std::chrono::hours(4);

    // Where "now" comes from; tests and scenarios move it.
    static inline std::function<Clock::time_point()> clock;
    static Clock::time_point now() { return clock ? clock() : Clock::now(); }

    void when_created() override;
    void when_destroyed() override;

    void LoadAd();
    void ShowAd();
    void DestroyAd();
    void LogResponseInfo();

    bool holds_ad() const { return _appOpenAd != nullptr; }
    Clock::time_point expire_time() const { return _expireTime; }

private:
    void OnAppStateChanged(pkg::ads::AppState state);
    void attach_handlers();
    void show_status(bool on);

    Clock::time_point _expireTime{};
    std::shared_ptr<pkg::ads::AppOpenAd> _appOpenAd;
    int listener_ = 0;
};

void register_AppOpenAdController();

}  // namespace game
