#pragma once
// Our own ads layer: house ads for the game's own garage and levels, drawn as interface objects
// over the game. There is no ad network: requests are answered on this machine after a set
// latency, filled or not as the settings say (docs/ads.md), and nothing leaves it.
//
// Every callback and event runs on the main thread at the start of a frame, whichever thread
// raised it and whether or not the main-thread option is on (packages/ads/house.hpp).
//
// Banner views stay hidden until show(); a view draws once it is both shown and loaded.
// A full-screen ad (interstitial, app-open) takes all input while it is up, stops game time and
// mutes the game; closing it gives back the time scale and volume it found.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"

namespace pkg::ads {

// The published test banner unit: a banner view for it always fills and is marked as a test ad.
inline constexpr const char* kTestBannerUnit = "house-test/banner";

enum class Format { Interstitial, AppOpen, Banner };
std::string_view format_name(Format f);  // "interstitial", "app-open", "banner"

struct AdRequest {};  // the layer adds what consent allows when the request goes out

struct AdError {
    int code = 0;  // 0 internal, 1 invalid request, 2 network, 3 no fill, 4 show failure
    std::string message;
    std::string text() const;  // "Code 3: No fill ..."
};

struct AdValue {
    long long micros = 0;
    std::string currency_code = "USD";
};

struct InitStatus {
    std::string description;
};

// What a house ad says; chosen when a request is filled.
struct Creative {
    std::string headline;
    std::string line;
    std::string action;  // the call to action on the ad
    eng::Color color{0.1f, 0.35f, 0.7f, 1};
};
using CreativeSource = std::function<Creative(Format, int serial)>;
void set_creatives(CreativeSource source);  // empty: the layer's own plain ads

// ---- initialisation ----
void initialize(std::function<void(const InitStatus&)> done);
void set_raise_events_on_main_thread(bool on);
bool raise_events_on_main_thread();

// ---- full-screen ads ----
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
public:
    virtual ~FullScreenAd() = default;
    bool can_show() const;
    void show();
    void destroy();
    std::string response_info() const;
    const std::string& unit() const { return unit_; }
    Format format() const { return format_; }
    bool non_personalised() const { return non_personalised_; }
    bool shown() const { return shown_; }
    bool destroyed() const { return destroyed_; }

    std::function<void(const AdValue&)> on_paid;
    std::function<void()> on_impression;
    std::function<void()> on_clicked;
    std::function<void()> on_opened;
    std::function<void()> on_closed;
    std::function<void(const AdError&)> on_failed_to_show;

    // The layer's own.
    FullScreenAd(Format f, std::string unit, bool npa, Creative c, int serial);
    const Creative& creative() const { return creative_; }

private:
    Format format_;
    std::string unit_;
    bool non_personalised_;
    Creative creative_;
    int serial_;
    bool shown_ = false;
    bool destroyed_ = false;
};

class InterstitialAd : public FullScreenAd {
    using FullScreenAd::FullScreenAd;
};
class AppOpenAd : public FullScreenAd {
    using FullScreenAd::FullScreenAd;
};

void load_interstitial(const std::string& unit, const AdRequest& request,
                       std::function<void(std::shared_ptr<InterstitialAd>, const AdError*)> done);
void load_app_open(const std::string& unit, const AdRequest& request,
                   std::function<void(std::shared_ptr<AppOpenAd>, const AdError*)> done);

// The full-screen ad on screen, or null.
const FullScreenAd* showing();
// Presses its close button (once the countdown allows); false when there is nothing to close.
bool close_showing();

// ---- banners ----
struct AdSize {
    int width = 320;  // density-independent units
    int height = 50;
    friend bool operator==(const AdSize&, const AdSize&) = default;
};
inline constexpr AdSize kBanner{320, 50};
inline constexpr AdSize kMediumRectangle{300, 250};
enum class AdPosition { Top, TopLeft, Bottom };
// Canvas units per density-independent unit: the 720-unit canvas is a 360-unit tall phone.
inline constexpr float kCanvasPerDp = 2;

class BannerView {
public:
    BannerView(std::string unit, AdSize size, AdPosition position);
    ~BannerView();
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;

    void load(const AdRequest& request);
    void show();
    void hide();
    void destroy();

    const std::string& unit() const { return unit_; }
    AdSize size() const { return size_; }
    AdPosition position() const { return position_; }
    bool loaded() const { return loaded_; }
    bool shown() const { return shown_; }
    bool on_screen() const { return loaded_ && shown_ && !destroyed_; }
    bool destroyed() const { return destroyed_; }
    bool non_personalised() const { return non_personalised_; }
    std::string response_info() const;
    eng::Object* surface() const { return surface_.get(); }

    std::function<void()> on_loaded;
    std::function<void(const AdError&)> on_failed;
    std::function<void()> on_impression;
    std::function<void()> on_clicked;
    std::function<void(const AdValue&)> on_paid;

private:
    void refresh();
    void fill(const Creative& c, bool npa, int serial);
    std::string unit_;
    AdSize size_;
    AdPosition position_;
    bool loaded_ = false;
    bool shown_ = false;
    bool destroyed_ = false;
    bool seen_ = false;
    bool non_personalised_ = false;
    int serial_ = 0;
    int load_ticket_ = 0;  // answers of an older load are dropped
    eng::Ref<eng::Object> surface_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Live banner views, in creation order.
const std::vector<BannerView*>& banners();

// ---- application state ----
enum class AppState { Foreground, Background };
std::string_view app_state_name(AppState s);  // "Foreground", "Background"
// From the window (focus and minimise) or a scenario; listeners hear changes only.
void set_app_state(AppState s);
AppState app_state();
int add_app_state_listener(std::function<void(AppState)> listener);
void remove_app_state_listener(int id);

// ---- settings (docs/ads.md) ----
struct Settings {
    float latency = 0.3f;  // real seconds from a request to its answer
    int fill_every = 1;    // every n-th request of a format is filled; 0 none, 1 all
    std::vector<std::string> fail;  // formats ("interstitial", "app-open", "banner", "show") or unit identifiers
    float close_after = 3;  // real seconds before a full-screen ad can be closed
};
Settings& settings();
// One setting by name ("fill", "latency", "fail", "close-after"); false with the reason.
bool set_option(std::string_view name, std::string_view value, std::string& error);
// Lines of "name = value"; "#" starts a comment. False with "FILE:LINE: reason".
bool load_options_file(const std::string& path, std::string& error);

// What went out, for checks: format, unit and whether it was non-personalised.
struct Requested {
    Format format;
    std::string unit;
    bool non_personalised;
};
const std::vector<Requested>& requests();

void register_ads();

}  // namespace pkg::ads
