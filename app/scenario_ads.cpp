// Scenario rows of the ads and consent paths: the application going to the background and back,
// internet access, the house-ads and consent settings, the consent answer, and checks of which
// banner is on screen, which full-screen ad is up and what was requested.
#include <chrono>
#include <fmt/format.h>

#include "app/scenario.hpp"
#include "engine/engine.hpp"
#include "game/ads/AppOpenAdController.hpp"
#include "packages/ads/ads.hpp"
#include "packages/consent/consent.hpp"

namespace app {
namespace {

using R = ScenarioRunner;
using L = ScenarioLine;
using V = ScenarioValue;

// Hours the app-open ad's clock runs ahead of the real one (`ads clock`).
std::chrono::system_clock::duration g_clock_shift{};

V text(std::string s) {
    V v;
    v.kind = V::Kind::Text;
    v.text = std::move(s);
    return v;
}

// Returns "" for an accepted word, which is the form a verb's read function must give. An index
// past the line's end is reported, not read.
std::string one_of(const L& l, size_t at, std::initializer_list<std::string_view> words) {
    if (l.words.size() <= at) return "missing word";
    for (std::string_view w : words)
        if (l.words[at] == w) return {};
    std::string list;
    for (std::string_view w : words) list += (list.empty() ? "" : ", ") + std::string(w);
    return fmt::format("\"{}\": expected one of {}", l.words[at], list);
}

bool app_run(R&, const L& l) {
    // The reader lets only the two words through, so whatever is not "background" is "foreground".
    pkg::ads::set_app_state(l.words[1] == "background" ? pkg::ads::AppState::Background
                                                       : pkg::ads::AppState::Foreground);
    return true;
}

bool internet_run(R& r, const L& l) {
    // The cast gives null for another kind of app and for no app at all, and both fail the line.
    auto* app = dynamic_cast<eng::HeadlessApp*>(r.engine().app.get());
    if (!app) return r.fail(l, "internet can be switched only in headless runs");
    app->reachable = l.words[1] == "on";
    return true;
}

std::string ads_read(const L& l) {
    // The verb's limits allow two or three words. Past this line there are three, so words[2] can
    // be read below.
    if (l.words.size() == 2) return l.words[1] == "close" ? "" : "ads takes close, or a setting and its value";
    if (l.words[1] == "clock") {
        double h = 0;
        // The upper limit is 8760 hours, one year of 365 days. Negative hours are refused, so the
        // clock is only moved ahead.
        return scenario_number(l.words[2], h) && h >= 0 && h <= 24 * 365 ? "" : "ads clock takes hours from 0";
    }
    std::string err;
    // set_option is used as the validator but can also change the settings, so they are copied
    // first and put back whether it succeeds or not. Otherwise ads lines would take effect while
    // the file is still being read.
    pkg::ads::Settings keep = pkg::ads::settings();
    bool ok = pkg::ads::set_option(l.words[1], l.words[2], err);
    pkg::ads::settings() = keep;  // reading only checks the line
    return ok ? "" : err;
}

bool ads_run(R& r, const L& l) {
    if (l.words[1] == "close") {
        // Closing can fail for two reasons; whether an ad is showing picks the message.
        if (!pkg::ads::close_showing())
            return r.fail(l, pkg::ads::showing() ? "the full-screen ad cannot be closed yet (countdown)"
                                                 : "no full-screen ad is up");
        return true;
    }
    if (l.words[1] == "clock") {
        double h = 0;
        scenario_number(l.words[2], h);
        // Shifts add up: "ads clock 4" twice puts the clock 8 hours ahead. Fractions count too, so
        // 1.5 becomes 5400 seconds.
        g_clock_shift += std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double, std::ratio<3600>>(h));
        // The lambda captures nothing and reads g_clock_shift at each call, so it follows later
        // shifts. It is not taken out again here, and neither is the shift.
        game::AppOpenAdController::clock = [] { return std::chrono::system_clock::now() + g_clock_shift; };
        return true;
    }
    std::string err;
    // fail() runs only when set_option refused the value, and its false becomes the result.
    return pkg::ads::set_option(l.words[1], l.words[2], err) || r.fail(l, err);
}

// The verb requires exactly three words, so both the subject and its value are there to index.
std::string consent_read(const L& l) {
    if (l.words[1] == "region") return one_of(l, 2, {"required", "not-required"});
    if (l.words[1] == "fail") return one_of(l, 2, {"update", "form", "none"});
    if (l.words[1] == "answer") return one_of(l, 2, {"consent", "decline"});
    return fmt::format("consent takes region, fail or answer, not \"{}\"", l.words[1]);
}

bool consent_run(R& r, const L& l) {
    const std::string& what = l.words[1];
    const std::string& v = l.words[2];
    auto& s = pkg::consent::settings();
    if (what == "region") s.required = v == "required";
    if (what == "fail") {
        // Both flags are written each time, so choosing one failure clears the other and "none"
        // clears both. After "fail update", fail_update is true and fail_form false.
        s.fail_update = v == "update";
        s.fail_form = v == "form";
    }
    if (what == "answer") {
        // The form has to be up when this line runs, so a scenario should first wait with the
        // consent-form check.
        if (!pkg::consent::form_shown()) return r.fail(l, "no consent form is shown");
        pkg::consent::answer_form(v == "consent");
    }
    return true;
}

std::string banner_on_screen() {
    // Two flags, not a count: several banners of the same kind still read as one, and their order
    // does not matter. Any size other than the medium rectangle counts as standard.
    bool standard = false, medium = false;
    for (const pkg::ads::BannerView* b : pkg::ads::banners()) {
        if (!b->on_screen()) continue;
        (b->size() == pkg::ads::kMediumRectangle ? medium : standard) = true;
    }
    return standard && medium ? "both" : standard ? "standard" : medium ? "medium" : "none";
}

}  // namespace

void register_ads_scenario() {
    // The fields are name, least and most words (verb included), usage, run handler and read
    // handler.
    add_scenario_verb({"app", 2, 2, "app background|foreground", app_run,
                       [](const L& l) { return one_of(l, 1, {"background", "foreground"}); }});
    add_scenario_verb({"internet", 2, 2, "internet on|off", internet_run,
                       [](const L& l) { return one_of(l, 1, {"on", "off"}); }});
    add_scenario_verb({"ads", 2, 3, "ads fill|latency|fail|close-after V | ads clock HOURS | ads close", ads_run, ads_read});
    add_scenario_verb({"consent", 3, 3, "consent region required|not-required | consent fail update|form|none | "
                                        "consent answer consent|decline",
                       consent_run, consent_read});

    // For checks the predicate comes before the value handler, so a nullptr ahead of the lambda
    // makes the row a value check. compare_value then tests what the lambda stored.
    add_scenario_check({"banner", 0, "banner [OP] standard|medium|both|none", nullptr,
                        [](R&, const L&, Words, V& v) {
                            v = text(banner_on_screen());
                            return true;
                        }});
    add_scenario_check({"full-screen-ad", 0, "full-screen-ad [OP] interstitial|app-open|none", nullptr,
                        [](R&, const L&, Words, V& v) {
                            const pkg::ads::FullScreenAd* ad = pkg::ads::showing();
                            // With no ad up the text is "none", so a scenario can compare against
                            // that word instead of needing "not".
                            v = text(ad ? std::string(pkg::ads::format_name(ad->format())) : "none");
                            return true;
                        }});
    add_scenario_check({"ads-requests", 2, "ads-requests FORMAT UNIT [OP] N", nullptr,
                        [](R&, const L&, Words a, V& v) {
                            int n = 0;
                            // Goes through the whole request list, so the number is a total and
                            // not what came since an earlier check. Both args are present because
                            // read_check requires them.
                            for (const auto& q : pkg::ads::requests())
                                n += pkg::ads::format_name(q.format) == a[0] && q.unit == a[1];
                            v.kind = V::Kind::Number;
                            v.number = n;
                            return true;
                        }});
    add_scenario_check({"ads-last-request", 0, "ads-last-request [OP] \"FORMAT UNIT personalised|non-personalised\"",
                        nullptr, [](R&, const L&, Words, V& v) {
                            const auto& all = pkg::ads::requests();
                            // back() on an empty list is undefined, so this case is answered
                            // first.
                            if (all.empty()) return (v = text("none")), true;
                            const auto& q = all.back();
                            // Format, unit and personalisation form one text with spaces, so the
                            // scenario has to quote the expected value to keep it a single word.
                            v = text(fmt::format("{} {} {}", pkg::ads::format_name(q.format), q.unit,
                                                 q.non_personalised ? "non-personalised" : "personalised"));
                            return true;
                        }});
    add_scenario_check({"ads-main-thread", 0, "ads-main-thread [OP] true|false", nullptr,
                        [](R&, const L&, Words, V& v) {
                            v = text(pkg::ads::raise_events_on_main_thread() ? "true" : "false");
                            return true;
                        }});
    // The one predicate here: it sets holds itself and takes no value to compare. The texts are
    // filled only on request, because until repeats the check before every frame.
    add_scenario_check({"consent-form", 0, "consent-form", [](R&, const L&, Words, CheckOutcome& out) {
                            out.holds = pkg::consent::form_shown();
                            if (out.detail) {
                                out.expected = "the consent form shown";
                                out.found = out.holds ? "it shown" : "no form";
                            }
                            return true;
                        }});
    add_scenario_check({"consent-answer", 0, "consent-answer [OP] none|consented|declined", nullptr,
                        [](R&, const L&, Words, V& v) {
                            auto a = pkg::consent::answer();
                            // An answer that is neither consented nor declined reads as "none".
                            v = text(a == pkg::consent::Answer::Consented  ? "consented"
                                     : a == pkg::consent::Answer::Declined ? "declined"
                                                                           : "none");
                            return true;
                        }});
}

}  // namespace app
