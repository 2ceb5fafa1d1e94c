/*
 * Serves house ads without a network. A load request is logged, waits out the configured latency
 * and gets either an error or a creative from answer. A full-screen ad is then handed to the
 * caller, who shows it, while a banner fills its own surface. One full-screen ad at most is up,
 * held in g.showing; tick keeps the game frozen and muted until close_showing gives the time scale
 * and volume back. Show, close, click and impression events go through post, not straight to their
 * handlers.
 */
#include "packages/ads/ads.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <utility>

#include <fmt/format.h>

#include "engine/registry.hpp"
#include "packages/ads/house.hpp"
#include "packages/consent/consent.hpp"

namespace pkg::ads {
namespace {

using house::place;
using house::post;

constexpr int kBannerLayer = 15000;     // above the game's canvases
constexpr int kFullScreenLayer = 16000;  // above the banners; the consent form sits higher still

// A non-null ad means a full-screen ad is up; modal, tick, can_show and close_showing go by it.
struct Showing {
    std::shared_ptr<FullScreenAd> ad;
    eng::Ref<eng::Object> overlay;
    double opened_at = 0;
    float saved_scale = 1;
    float saved_volume = 1;
    int shown_seconds = -1;  // the countdown's last figure, so its text changes only when it moves
};

// What belongs to one engine: reset swaps the whole struct for a new one, so listeners, counts,
// serials and the creative source start over.
struct State {
    bool main_thread_events = false;
    CreativeSource creatives;
    // Indexed by the integer value of Format, so a further format needs a larger array.
    int counters[3] = {0, 0, 0};  // requests per format
    int serial = 0;
    std::vector<Requested> requests;
    Showing showing;
    eng::Ref<eng::Object> banner_root;
    AppState app_state = AppState::Foreground;
    std::vector<std::pair<int, std::function<void(AppState)>>> listeners;
    int next_listener = 1;
};
State g;
// Kept outside State, so options already set survive reset.
Settings g_settings;
std::vector<BannerView*> g_banners;  // views belong to their owners, not to an engine

void tick(eng::Engine& e);
bool modal() { return g.showing.ad != nullptr; }
void reset() {
    g = State{};
    // Views made for an engine that is gone have no surface any more.
}

// Entry points that load, show or add listeners call this before they touch g, so that house knows
// tick, modal and reset for the current engine.
void attach() {
    house::add_client({&tick, &modal, &reset});
    house::attach(eng::engine());
}

// A word in the fail setting matches a format name such as app-open, which hits that whole format,
// or one exact unit identifier. The word "show" is looked up separately in FullScreenAd::show.
bool forced_failure(Format f, const std::string& unit) {
    for (const std::string& w : g_settings.fail)
        if (w == format_name(f) || w == unit) return true;
    return false;
}

Creative plain_creative(Format f, int serial) {
    static const Creative kPlain[] = {
        {"Medibot Garage", "New rescue vehicles are waiting for you", "Open the garage", {0.1f, 0.35f, 0.7f, 1}},
        {"The next rescue", "A patient needs you: play the next level", "Play now", {0.7f, 0.18f, 0.18f, 1}},
    };
    (void)f;
    // Serials start at 1, so the first filled request gets entry 1, the second entry 0, and so on
    // in turn.
    return kPlain[static_cast<size_t>(serial) % 2];
}

Creative creative_for(Format f, int serial) {
    return g.creatives ? g.creatives(f, serial) : plain_creative(f, serial);
}

// The answer to one request: an error, or the serial of the house ad that fills it.
struct Answer {
    bool ok = false;
    AdError error;
    int serial = 0;
    bool npa = false;
};

Answer answer(Format f, const std::string& unit) {
    Answer a;
    // Counted before the tests, so refused requests advance the count too. With fill_every at 3,
    // requests 3, 6 and 9 of a format pass the last test; at 0 none do. The test banner unit skips
    // that test but can still fail as offline or forced. The first test that applies decides the
    // code.
    int n = ++g.counters[static_cast<int>(f)];
    if (unit.empty()) a.error = {1, "Invalid request: the ad unit identifier is empty"};
    else if (!eng::app().internet_reachable()) a.error = {2, "Network error: the device is offline"};
    else if (forced_failure(f, unit)) a.error = {0, "Internal error: the request failed (forced by the ads settings)"};
    else if (unit != kTestBannerUnit && (g_settings.fill_every <= 0 || n % g_settings.fill_every != 0))
        a.error = {3, "No fill: the house ad server had no ad for this request"};
    else {
        a.ok = true;
        // Taken only when a request is filled, and shared by the formats, so a serial names one ad
        // until reset.
        a.serial = ++g.serial;
    }
    return a;
}

// Logs and records a request as it goes out; consent decides whether it may be personalised.
bool send(Format f, const std::string& unit) {
    // Consent is read when the request goes out; a change during the latency does not alter the ad
    // that comes back.
    bool npa = !consent::personalised_ads_allowed();
    g.requests.push_back(Requested{f, unit, npa});
    eng::log(fmt::format("House ads: {} request for \"{}\" ({})", format_name(f), unit,
                         npa ? "non-personalised" : "personalised"));
    return npa;
}

// After the latency, done gets either an ad or an error, with null for the other. Whether the
// device is online is judged at that time, not when the load is called.
template <class Ad>
void load_full_screen(Format f, const std::string& unit, std::function<void(std::shared_ptr<Ad>, const AdError*)> done) {
    attach();
    bool npa = send(f, unit);
    house::after(g_settings.latency, [f, unit, npa, done = std::move(done)] {
        Answer a = answer(f, unit);
        if (!a.ok) {
            // The error lives in this lambda's Answer, so a callback that wants it later must copy
            // it.
            if (done) done(nullptr, &a.error);
            return;
        }
        // show calls shared_from_this, so the ad has to be owned by a shared_ptr.
        auto ad = std::make_shared<Ad>(f, unit, npa, creative_for(f, a.serial), a.serial);
        if (done) done(std::move(ad), nullptr);
    });
}

// Runs an event of an ad on the main thread, unless the ad has been destroyed by then.
template <class Fn, class... A>
void raise(const std::shared_ptr<FullScreenAd>& ad, Fn FullScreenAd::*event, A... args) {
    // The queued function holds a shared_ptr, so the ad stays alive until the event has run. The
    // handler is read at that time too, so one assigned after the event was queued is still found.
    post([ad, event, args...] {
        if (!ad->destroyed() && ad.get()->*event) (ad.get()->*event)(args...);
    });
}

// ---- the full-screen surface ----

void paint_countdown() {
    Showing& s = g.showing;
    if (!s.overlay) return;
    // Real time is needed because the time scale is 0 while the ad is up. With close_after at 5,
    // 1.2 seconds in leaves 3.8 and shows 4; at 5 seconds it shows 0. Subtracting 1e-6 keeps
    // rounding noise just above a whole number from showing one second too many.
    double left = g_settings.close_after - (eng::time().real_time - s.opened_at);
    int secs = left > 0 ? static_cast<int>(std::ceil(left - 1e-6)) : 0;
    if (secs == s.shown_seconds) return;
    s.shown_seconds = secs;
    // These paths must match the names given in build_full_screen. Countdown and Close share the
    // card's top right corner, so one is switched off when the other is on.
    eng::Object* count = s.overlay->find_path("Card/Countdown");
    eng::Object* close = s.overlay->find_path("Card/Close");
    if (count) {
        count->get_component<eng::Text>()->text = fmt::format("Close in {}", secs);
        count->set_active(secs > 0);
    }
    if (close) close->set_active(secs <= 0);
}

// Needs g.showing.ad for the click handler and opened_at for the first countdown, so show sets
// both before calling this.
void build_full_screen(const FullScreenAd& ad) {
    eng::Object& root = house::overlay_root("House Ad", kFullScreenLayer);
    eng::Object& shade = house::panel(root, "Shade", {0.02f, 0.03f, 0.06f, 0.94f});
    place(shade, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    shade.add_component<eng::PointerEvents>();  // every press lands on the ad
    const Creative& c = ad.creative();
    eng::Object& card = house::panel(root, "Card", c.color);
    place(card, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1080, 600});
    eng::Object& badge = house::panel(card, "Badge", {0.98f, 0.8f, 0.15f, 1});
    place(badge, {0, 1}, {0, 1}, {50, -30}, {60, 32});
    place(house::label(badge, "Text", "Ad", 20, {0.1f, 0.1f, 0.1f, 1}, eng::TextAlign::MiddleCenter).object(),
          {0, 0}, {1, 1}, {0, 0}, {0, 0});
    eng::Text& kind = house::label(card, "Kind",
                                   ad.format() == Format::AppOpen ? "Welcome back to Medibot" : "Medibot",
                                   22, {1, 1, 1, 0.8f}, eng::TextAlign::MiddleLeft);
    place(kind.object(), {0, 1}, {0, 1}, {300, -30}, {400, 32});
    eng::Text& head = house::label(card, "Headline", c.headline, 64, {1, 1, 1, 1}, eng::TextAlign::MiddleCenter);
    place(head.object(), {0, 0.5f}, {1, 0.5f}, {0, 110}, {-80, 90});
    eng::Text& line = house::label(card, "Line", c.line, 30, {1, 1, 1, 0.92f}, eng::TextAlign::MiddleCenter);
    place(line.object(), {0, 0.5f}, {1, 0.5f}, {0, 20}, {-80, 50});
    // The button holds a weak pointer so that the overlay does not keep the ad alive; a press
    // after the ad is gone does nothing.
    std::weak_ptr<FullScreenAd> weak = g.showing.ad;
    eng::Object& act = house::button(card, "Action", c.action, [weak] {
        if (auto a = weak.lock()) raise(a, &FullScreenAd::on_clicked);
    });
    place(act, {0.5f, 0}, {0.5f, 0}, {0, 150}, {360, 80});
    act.get_component<eng::Image>()->color = {1, 1, 1, 0.95f};
    act.find_child("Caption")->get_component<eng::Text>()->color = c.color;
    std::string note = ad.non_personalised() ? "Non-personalised ad" : "Personalised ad";
    note += " \xc2\xb7 the game's own house ad: nothing leaves this device";
    eng::Text& foot = house::label(card, "Note", note, 18, {1, 1, 1, 0.7f}, eng::TextAlign::MiddleCenter);
    place(foot.object(), {0, 0}, {1, 0}, {0, 40}, {0, 30});
    eng::Text& count = house::label(card, "Countdown", "", 24, {1, 1, 1, 0.85f}, eng::TextAlign::MiddleRight);
    place(count.object(), {1, 1}, {1, 1}, {-110, -32}, {180, 40});
    // close_showing checks the elapsed time itself, so the button needs no test of its own.
    eng::Object& close = house::button(card, "Close", "Close \xc3\x97", [] { close_showing(); });
    place(close, {1, 1}, {1, 1}, {-95, -34}, {150, 48});
    close.get_component<eng::Image>()->color = {0.08f, 0.08f, 0.1f, 0.85f};
    g.showing.overlay = eng::Ref<eng::Object>(&root);
    // No real figure is -1, so the first paint is sure to write the text and choose between
    // Countdown and Close.
    g.showing.shown_seconds = -1;
    paint_countdown();
}

void tick(eng::Engine& e) {
    if (!g.showing.ad) return;
    // The game may set its time scale or volume while the ad is up (a panel that came with it):
    // that is what closing gives back, and the ad keeps holding the game until then.
    if (e.time.scale != 0) g.showing.saved_scale = std::exchange(e.time.scale, 0.0f);
    // If the game sets the volume to 0.5 during the ad, 0.5 becomes the figure to restore and the
    // volume drops to 0 again. A 0 is taken for the ad's own hold and leaves the saved figure
    // alone.
    if (e.listener_volume != 0) g.showing.saved_volume = std::exchange(e.listener_volume, 0.0f);
    // Painted before the key test, which relies on shown_seconds being current for this frame.
    paint_countdown();
    // Escape (the phone's back key, the pad's Start), Enter and space (the pad's A) close it.
    if (g.showing.shown_seconds <= 0 &&
        (e.input.key_down("Escape") || e.input.key_down("return") || e.input.key_down("space")))
        close_showing();
}

// Made at first need and shared by the banners; reset clears the reference, so the next banner
// builds a new root.
eng::Object& banner_root() {
    if (!g.banner_root) g.banner_root = eng::Ref<eng::Object>(&house::overlay_root("House Banners", kBannerLayer));
    return *g.banner_root;
}

// The whole text must be a number: "12x" stops early and is refused. By then out may have been
// written, so set_option parses into a local.
int parse_count(std::string_view v, int& out) {
    auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    return r.ec == std::errc{} && r.ptr == v.data() + v.size();
}

// strtod needs a terminated string, hence the copy. Empty text is tested apart because strtod
// would stop at its end and seem to succeed. The range test is written as a negation so that NaN
// fails too, and out is untouched on failure.
bool parse_seconds(std::string_view v, float lo, float hi, float& out) {
    std::string s(v);
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !(d >= lo && d <= hi)) return false;
    out = static_cast<float>(d);
    return true;
}

}  // namespace

// forced_failure compares these names with the fail setting, so changing one changes what that
// setting accepts.
std::string_view format_name(Format f) {
    switch (f) {
        case Format::Interstitial: return "interstitial";
        case Format::AppOpen: return "app-open";
        case Format::Banner: return "banner";
    }
    return "?";
}

std::string AdError::text() const { return fmt::format("Code {}: {}", code, message); }

// An empty source brings plain_creative back.
void set_creatives(CreativeSource source) {
    attach();
    g.creatives = std::move(source);
}

void initialize(std::function<void(const InitStatus&)> done) {
    attach();
    house::after(0, [done = std::move(done)] {
        if (done) done(InitStatus{"House ads ready (no network)"});
    });
}

void set_raise_events_on_main_thread(bool on) {
    attach();
    g.main_thread_events = on;
}
bool raise_events_on_main_thread() { return g.main_thread_events; }

// ---- full-screen ads ----

FullScreenAd::FullScreenAd(Format f, std::string unit, bool npa, Creative c, int serial)
    : format_(f), unit_(std::move(unit)), non_personalised_(npa), creative_(std::move(c)), serial_(serial) {}

// shown_ is not cleared on closing, so an ad is good for one showing and the next needs a new
// load.
bool FullScreenAd::can_show() const { return !shown_ && !destroyed_ && !g.showing.ad; }

std::string FullScreenAd::response_info() const {
    return fmt::format("house ad #{} for \"{}\" ({}, {})", serial_, unit_, format_name(format_),
                       non_personalised_ ? "non-personalised" : "personalised");
}

// Sets a flag that makes raise drop queued and later events. An overlay already up stays until
// close_showing, which then restores the game without on_closed reaching a handler.
void FullScreenAd::destroy() { destroyed_ = true; }

void FullScreenAd::show() {
    attach();
    std::shared_ptr<FullScreenAd> self = shared_from_this();
    // Code 4 marks a failure to show; answer uses 0 to 3 for failed requests.
    auto fail = [&](std::string why) { raise(self, &FullScreenAd::on_failed_to_show, AdError{4, std::move(why)}); };
    if (destroyed_) return;  // a destroyed ad raises nothing
    if (shown_) return fail("The ad has already been shown");
    if (g.showing.ad) return fail("Another full-screen ad is showing");
    // Set before the forced failure, so an ad that fails there is used up as well, and a second
    // show reports that it has already been shown.
    shown_ = true;
    if (std::find(g_settings.fail.begin(), g_settings.fail.end(), "show") != g_settings.fail.end())
        return fail("The ad could not be shown (forced by the ads settings)");
    eng::Engine& e = eng::engine();
    Showing& s = g.showing;
    s.ad = self;
    s.opened_at = e.time.real_time;
    // Saved before the zeros below, or closing would give back a frozen, silent game.
    s.saved_scale = e.time.scale;
    s.saved_volume = e.listener_volume;
    e.time.scale = 0;
    e.listener_volume = 0;
    build_full_screen(*this);
    raise(self, &FullScreenAd::on_opened);
    raise(self, &FullScreenAd::on_impression);
    raise(self, &FullScreenAd::on_paid, AdValue{format_ == Format::AppOpen ? 4000 : 8000, "USD"});
}

const FullScreenAd* showing() { return g.showing.ad.get(); }

bool close_showing() {
    Showing& s = g.showing;
    if (!s.ad) return false;
    // An ad opened at 100 with close_after at 5 cannot be closed until 105. The tolerance is the
    // same as in paint_countdown, so a visible Close button is not refused over rounding.
    if (eng::time().real_time - s.opened_at + 1e-6 < g_settings.close_after) return false;
    // Moved out because the reset of Showing below would drop it, and on_closed still needs it.
    // g.showing is free before that event is queued, so its handler may show the next ad.
    std::shared_ptr<FullScreenAd> ad = std::move(s.ad);
    if (s.overlay) {
        s.overlay->set_active(false);  // off the screen now, gone at the end of the frame
        eng::engine().destroy(*s.overlay);
    }
    eng::Engine& e = eng::engine();
    e.time.scale = s.saved_scale;
    e.listener_volume = s.saved_volume;
    s = Showing{};
    raise(ad, &FullScreenAd::on_closed);
    return true;
}

void load_interstitial(const std::string& unit, const AdRequest&,
                       std::function<void(std::shared_ptr<InterstitialAd>, const AdError*)> done) {
    load_full_screen<InterstitialAd>(Format::Interstitial, unit, std::move(done));
}

void load_app_open(const std::string& unit, const AdRequest&,
                   std::function<void(std::shared_ptr<AppOpenAd>, const AdError*)> done) {
    load_full_screen<AppOpenAd>(Format::AppOpen, unit, std::move(done));
}

// ---- banners ----

BannerView::BannerView(std::string unit, AdSize size, AdPosition position)
    : unit_(std::move(unit)), size_(size), position_(position) {
    attach();
    // A raw pointer, so the view has to stay at this address until its destructor takes it off the
    // list.
    g_banners.push_back(this);
    eng::Object& o = banner_root().add_child(fmt::format("Banner {}x{}", size.width, size.height));
    o.set_active(false);
    // Positions other than Top and TopLeft end up at the bottom centre.
    eng::Vec2 anchor = position == AdPosition::Top       ? eng::Vec2{0.5f, 1}
                       : position == AdPosition::TopLeft ? eng::Vec2{0, 1}
                                                         : eng::Vec2{0.5f, 0};
    eng::Vec2 wh{size.width * kCanvasPerDp, size.height * kCanvasPerDp};
    auto& rt = place(o, anchor, anchor, {0, 0}, wh);
    // With the pivot on the anchor, an offset of 0 puts the banner's edge on the screen's edge; a
    // centred pivot would leave part of it outside.
    rt.pivot = anchor;
    o.add_component<eng::Image>().color = {0.1f, 0.35f, 0.7f, 1};
    o.add_component<eng::PointerEvents>();  // a press on the banner does not reach the game below
    surface_ = eng::Ref<eng::Object>(&o);
}

BannerView::~BannerView() {
    destroy();
    g_banners.erase(std::remove(g_banners.begin(), g_banners.end(), this), g_banners.end());
}

void BannerView::load(const AdRequest&) {
    if (destroyed_) return;
    attach();
    bool npa = send(Format::Banner, unit_);
    // The latest load wins. If a second load starts during the latency, the first finds
    // load_ticket_ at 2 instead of 1 and ends without a callback or a count in answer.
    int ticket = ++load_ticket_;
    std::weak_ptr<bool> alive = alive_;
    house::after(g_settings.latency, [this, alive, ticket, npa] {
        // The lambda holds a bare this, so alive has to be tested first: the members may be read
        // only while the view exists.
        if (alive.expired() || destroyed_ || ticket != load_ticket_) return;
        Answer a = answer(Format::Banner, unit_);
        if (!a.ok) {
            if (on_failed) on_failed(a.error);
            return;
        }
        fill(creative_for(Format::Banner, a.serial), npa, a.serial);
        // Called before refresh, so a view already asked to show reports its load before its
        // impression is queued.
        if (on_loaded) on_loaded();
        refresh();
    });
}

void BannerView::fill(const Creative& c, bool npa, int serial) {
    // Recorded before the surface test, so response_info describes the new ad even when there is
    // no surface to draw on.
    loaded_ = true;
    non_personalised_ = npa;
    serial_ = serial;
    if (!surface_) return;
    eng::Object& o = *surface_;
    while (o.child_count() > 0) {
        // A new creative replaces the old one.
        eng::Object& old = o.child(0);
        // Detaching is what lowers child_count at once. Destruction waits for the end of the
        // frame, so without this line the loop would keep finding the same child.
        old.set_parent(nullptr, false);
        eng::engine().destroy(old);
    }
    o.get_component<eng::Image>()->color = c.color;
    // A height of 250 gets the stacked layout with larger type, a height of 50 the single row.
    bool big = size_.height > 100;
    float w = size_.width * kCanvasPerDp;
    eng::Object& badge = house::panel(o, "Badge", {0.98f, 0.8f, 0.15f, 1});
    place(badge, {0, 1}, {0, 1}, {28, -16}, {44, 24});
    place(house::label(badge, "Text", "Ad", 16, {0.1f, 0.1f, 0.1f, 1}, eng::TextAlign::MiddleCenter).object(),
          {0, 0}, {1, 1}, {0, 0}, {0, 0});
    eng::Text& head = house::label(o, "Headline", c.headline, big ? 44 : 28, {1, 1, 1, 1},
                                   big ? eng::TextAlign::MiddleCenter : eng::TextAlign::MiddleLeft);
    eng::Text& line = house::label(o, "Line", c.line, big ? 26 : 18, {1, 1, 1, 0.9f},
                                   big ? eng::TextAlign::MiddleCenter : eng::TextAlign::MiddleLeft);
    // A non-personalised test ad reads "Test ad · non-personalised", another non-personalised ad
    // "Non-personalised ad", and a personalised ad outside the test unit has an empty note.
    std::string note = unit_ == kTestBannerUnit ? "Test ad" : "";
    if (npa) note += note.empty() ? "Non-personalised ad" : " \xc2\xb7 non-personalised";
    eng::Text& foot = house::label(o, "Note", note, 14, {1, 1, 1, 0.75f},
                                   big ? eng::TextAlign::MiddleCenter : eng::TextAlign::MiddleRight);
    std::weak_ptr<bool> alive = alive_;
    eng::Object& act = house::button(o, "Action", c.action, [this, alive] {
        // Tested at the press and again when the posted call runs, since the view may be destroyed
        // or its handler cleared in between.
        if (!alive.expired() && on_clicked) post([this, alive] {
            if (!alive.expired() && on_clicked) on_clicked();
        });
    });
    act.get_component<eng::Image>()->color = {1, 1, 1, 0.95f};
    act.find_child("Caption")->get_component<eng::Text>()->color = c.color;
    act.find_child("Caption")->get_component<eng::Text>()->font_size = big ? 26 : 18;
    if (big) {
        place(head.object(), {0, 0.5f}, {1, 0.5f}, {0, 120}, {-40, 60});
        place(line.object(), {0, 0.5f}, {1, 0.5f}, {0, 40}, {-40, 80});
        place(act, {0.5f, 0}, {0.5f, 0}, {0, 110}, {300, 64});
        place(foot.object(), {0, 0}, {1, 0}, {0, 30}, {0, 24});
    } else {
        // Taking positions as centres, the text runs from 100 to w - 180. That leaves the right
        // end to the button, whose 170 width centred 95 from the edge reaches 180 inwards.
        place(head.object(), {0, 0.5f}, {0, 0.5f}, {w * 0.5f - 40, 18}, {w - 280, 36});
        place(line.object(), {0, 0.5f}, {0, 0.5f}, {w * 0.5f - 40, -18}, {w - 280, 30});
        place(act, {1, 0.5f}, {1, 0.5f}, {-95, 8}, {170, 52});
        place(foot.object(), {1, 0}, {1, 0}, {-95, 12}, {170, 18});
    }
}

// May come before a load has been answered: the load calls refresh again once the creative is in.
void BannerView::show() {
    if (destroyed_) return;
    shown_ = true;
    refresh();
}

void BannerView::hide() {
    if (destroyed_) return;
    shown_ = false;
    refresh();
}

void BannerView::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // Expires the weak pointers held by pending loads, clicks and impressions, so they return
    // without touching this view.
    alive_.reset();
    // A view can outlive the engine, in which case there is nothing left to destroy the surface
    // with and the reference is simply dropped.
    if (surface_ && eng::Engine::maybe()) eng::engine().destroy(*surface_);
    surface_.reset();
}

void BannerView::refresh() {
    bool on = on_screen();
    if (surface_ && surface_->active_self() != on) surface_->set_active(on);
    // hide and fill leave seen_ set, so showing the view again or loading a new creative does not
    // queue another impression and payment.
    if (on && !seen_) {
        seen_ = true;
        std::weak_ptr<bool> alive = alive_;
        post([this, alive] {
            if (alive.expired()) return;
            if (on_impression) on_impression();
            if (on_paid) on_paid(AdValue{1000, "USD"});
        });
    }
}

// Empty until the first fill. A later failed load leaves the details of the ad that is still in
// place.
std::string BannerView::response_info() const {
    return loaded_ ? fmt::format("house ad #{} for \"{}\" (banner {}x{}, {})", serial_, unit_, size_.width,
                                 size_.height, non_personalised_ ? "non-personalised" : "personalised")
                   : std::string();
}

const std::vector<BannerView*>& banners() { return g_banners; }

// ---- application state ----

std::string_view app_state_name(AppState s) { return s == AppState::Foreground ? "Foreground" : "Background"; }

void set_app_state(AppState s) {
    attach();
    if (g.app_state == s) return;
    g.app_state = s;
    for (auto& [id, fn] : g.listeners) {
        int who = id;
        // Carries the listener's id, not its function, so one removed before the call runs is
        // skipped. The return right after the call matters: the listener may change the list, and
        // the loop must not go on over it.
        post([who, s] {
            for (auto& [lid, lfn] : g.listeners)
                if (lid == who && lfn) return lfn(s);
        });
    }
}

AppState app_state() { return g.app_state; }

int add_app_state_listener(std::function<void(AppState)> listener) {
    attach();
    g.listeners.emplace_back(g.next_listener, std::move(listener));
    return g.next_listener++;
}

// An id that is not in the list removes nothing.
void remove_app_state_listener(int id) {
    std::erase_if(g.listeners, [id](const auto& l) { return l.first == id; });
}

// ---- settings ----

Settings& settings() { return g_settings; }

// On an unknown name or a bad value, error is filled, false is returned and the settings keep
// their values.
bool set_option(std::string_view name, std::string_view value, std::string& error) {
    if (name == "fill") {
        int n = 0;
        // "always" and 1 mean the same, while a plain 0 is refused because "never" is the word for
        // it.
        if (value == "always") g_settings.fill_every = 1;
        else if (value == "never") g_settings.fill_every = 0;
        else if (parse_count(value, n) && n >= 1 && n <= 1000) g_settings.fill_every = n;
        else {
            error = fmt::format("ads fill \"{}\": expected always, never or a whole number from 1 to 1000 "
                                "(every n-th request)", value);
            return false;
        }
        return true;
    }
    if (name == "latency") {
        if (!parse_seconds(value, 0, 60, g_settings.latency)) {
            error = fmt::format("ads latency \"{}\": expected seconds from 0 to 60", value);
            return false;
        }
        return true;
    }
    if (name == "close-after") {
        if (!parse_seconds(value, 0, 30, g_settings.close_after)) {
            error = fmt::format("ads close-after \"{}\": expected seconds from 0 to 30", value);
            return false;
        }
        return true;
    }
    if (name == "fail") {
        std::vector<std::string> words;
        size_t at = 0;
        // The bound includes the size so that empty text and a trailing comma end in one empty
        // word, which is skipped. "banner,,show" gives two words, and "none" gives an empty list.
        while (at <= value.size()) {
            size_t comma = value.find(',', at);
            std::string_view w = value.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
            if (!w.empty() && w != "none") words.emplace_back(w);
            if (comma == std::string_view::npos) break;
            at = comma + 1;
        }
        // Replaces the earlier list instead of adding to it.
        g_settings.fail = std::move(words);
        return true;
    }
    error = fmt::format("unknown ads setting \"{}\" (expected fill, latency, fail or close-after)", name);
    return false;
}

// Stops at the first bad line and reports its number; settings from the lines above it stay
// applied.
bool load_options_file(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = fmt::format("{}: cannot be read", path);
        return false;
    }
    std::string line;
    int number = 0;
    // The carriage return is trimmed at the end so that files with Windows line endings read the
    // same.
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
        return s;
    };
    while (std::getline(in, line)) {
        ++number;
        std::string_view l = line;
        // Cut before the line is split, so a value cannot contain a #.
        if (auto hash = l.find('#'); hash != std::string_view::npos) l = l.substr(0, hash);
        l = trim(l);
        if (l.empty()) continue;
        // Splits at the first equals sign, so a value may contain more of them.
        size_t eq = l.find('=');
        std::string why;
        if (eq == std::string_view::npos) why = "expected name = value";
        else {
            std::string_view name = trim(l.substr(0, eq)), value = trim(l.substr(eq + 1));
            if (name == "consent-region") consent::set_region(value, why);
            else if (name == "offline") {
                why = "offline is a setting of the application (--offline)";
            } else
                set_option(name, value, why);
        }
        // why doubles as the failure flag, which is how set_option's result can be ignored above;
        // a setter that fails has to leave text in it.
        if (!why.empty()) {
            error = fmt::format("{}:{}: {}", path, number, why);
            return false;
        }
    }
    return true;
}

const std::vector<Requested>& requests() { return g.requests; }

// The ad surfaces are built in code, so this call passes straight on to the consent package.
void register_ads() {
    consent::register_consent();
}

}  // namespace pkg::ads
