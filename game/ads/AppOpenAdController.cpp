/*
 * Loads one app-open ad at a time, stamps it with an expiry time and shows it when the app returns
 * to the foreground or when ShowAd is called directly. Closing the ad starts the next load, so the
 * cycle feeds itself. The optional AdLoadedStatus object is switched on when an ad arrives and off
 * when one opens or a show is attempted.
 */
#include "game/ads/AppOpenAdController.hpp"

#include <fmt/format.h>

#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "game/ads/ad_events.hpp"

namespace game {

using namespace pkg::ads;

void AppOpenAdController::when_created() {
    // AdsControl looks for the controller through this pointer in its first frame.
    _ins = this;
    // The copy must come before LoadAd, which reads the static _adUnitId and not the scene field.
    _adUnitId = adUnitId;
    eng::engine().keep_across_loads(object().root());
    LoadAd();
    eng::log("state");
    // The returned handle is kept so that when_destroyed can take the listener off again.
    listener_ = add_app_state_listener(ad_event(*this, [](AppOpenAdController& c, AppState s) { c.OnAppStateChanged(s); }));
    eng::log("state 1");
}

void AppOpenAdController::when_destroyed() {
    // Zero stands for no listener, and clearing the handle afterwards prevents a second removal.
    if (listener_) remove_app_state_listener(listener_);
    listener_ = 0;
}

// The held ad is given up before the new load starts, so until the callback delivers, ShowAd finds
// nothing to show.
void AppOpenAdController::LoadAd() {
    eng::log("Loading app open 1");
    if (_appOpenAd) DestroyAd();
    eng::log("Loading app open ad.");
    load_app_open(_adUnitId, AdRequest{},
                  ad_event(*this, [](AppOpenAdController& c, std::shared_ptr<AppOpenAd> ad, const AdError* error) {
                      if (error) {
                          eng::log_error("App open ad failed to load an ad with error : " + error->text());
                          return;
                      }
                      // Reached only without an error, so a null ad is reported separately and
                      // never stored.
                      if (!ad) {
                          eng::log_error("Unexpected error: App open ad load event fired with  null ad and null error.");
                          return;
                      }
                      eng::log("App open ad loaded with response : " + ad->response_info());
                      c._appOpenAd = std::move(ad);
                      // With the four-hour TIMEOUT, an ad loaded at 10:00 can be shown until just
                      // before 14:00; at 14:00 exactly, ShowAd refuses it.
                      c._expireTime = now() + c.TIMEOUT;
                      // Must follow the store into _appOpenAd, which attach_handlers dereferences
                      // without a check.
                      c.attach_handlers();
                      c.show_status(true);
                  }));
}

void AppOpenAdController::attach_handlers() {
    AppOpenAd& ad = *_appOpenAd;
    ad.on_paid = ad_event(*this, [](AppOpenAdController&, const AdValue& v) {
        eng::log(fmt::format("App open ad paid {0} {1}.", v.micros, v.currency_code));
    });
    ad.on_impression = ad_event(*this, [](AppOpenAdController&) { eng::log("App open ad recorded an impression."); });
    ad.on_clicked = ad_event(*this, [](AppOpenAdController&) { eng::log("App open ad was clicked."); });
    ad.on_opened = ad_event(*this, [](AppOpenAdController& c) {
        eng::log("App open ad full screen content opened.");
        c.show_status(false);
    });
    // LoadAd destroys the closed ad and requests its successor.
    ad.on_closed = ad_event(*this, [](AppOpenAdController& c) {
        eng::log("App open ad full screen content closed.");
        c.LoadAd();
    });
    ad.on_failed_to_show = ad_event(*this, [](AppOpenAdController&, const AdError& e) {
        eng::log_error("App open ad failed to open full screen content with error : " + e.text());
    });
}

void AppOpenAdController::ShowAd() {
    eng::log("Show Fun Called");
    // All three must hold: an ad is present, the package can show it, and it has not expired.
    if (_appOpenAd && _appOpenAd->can_show() && now() < _expireTime) {
        eng::log("Showing app open ad.");
        _appOpenAd->show();
        if (!isShown) isShown = true;
    } else {
        eng::log_error("App open ad is not ready yet.");
    }
    // Switched off on both paths, so a refused attempt clears the marker too.
    show_status(false);
}

void AppOpenAdController::DestroyAd() {
    if (!_appOpenAd) return;
    eng::log("Destroying app open ad.");
    _appOpenAd->destroy();
    _appOpenAd.reset();
}

void AppOpenAdController::LogResponseInfo() {
    if (_appOpenAd) eng::log(_appOpenAd->response_info());
}

void AppOpenAdController::OnAppStateChanged(AppState state) {
    eng::log(fmt::format("App State changed to : {}", app_state_name(state)));
    // Other state changes are only logged.
    if (state == AppState::Foreground) {
        eng::log("app is in fore");
        ShowAd();
    }
}

// The status object is optional; without one the call does nothing.
void AppOpenAdController::show_status(bool on) {
    if (AdLoadedStatus) AdLoadedStatus->set_active(on);
}

void register_AppOpenAdController() {
    using C = AppOpenAdController;
    eng::register_class<C>("AppOpenAdController")
        .field("AdLoadedStatus", &C::AdLoadedStatus)
        .field("adUnitId", &C::adUnitId)
        .static_field("_ins", &C::_ins)
        .static_field("isShown", &C::isShown)
        .static_field("_adUnitId", &C::_adUnitId)
        .op("LoadAd", &C::LoadAd)
        .op("ShowAd", &C::ShowAd)
        .op("DestroyAd", &C::DestroyAd)
        .op("LogResponseInfo", &C::LogResponseInfo);
}

}  // namespace game
