/*
 * Asks the player about personalised ads, keeps the answer and tells callers which ads may be
 * requested. A caller first updates the consent information, which sets the status and whether a
 * form is available; then the form is opened, through a loaded ConsentForm or the combined call.
 * While it is up, tick() reads keys and stick and holds time and sound at zero, until
 * answer_form() stores the answer, closes the form and posts the waiting callback. The session
 * state lives in g.
 */
#include "packages/consent/consent.hpp"

#include <utility>

#include <fmt/format.h>

#include "engine/registry.hpp"
#include "packages/ads/house.hpp"

namespace pkg::consent {
namespace {

using house::post;

struct State {
    Status status = Status::Unknown;
    bool under_age = false;
    bool form_available = false;
    bool updating = false;
    eng::Ref<eng::Object> form;  // the modal, while shown
    DoneCallback form_done;
    float saved_scale = 1;  // the form stops the game behind it and gives its time back
    float saved_volume = 1;
    int focus = 0;        // 0 consent, 1 do not consent
    float last_axis = 0;  // stick and arrows move the focus on their edges
};
State g;
Settings g_settings;

// The settings and the stored answer lie outside g and survive this. A waiting form_done is
// dropped without being called.
void reset() { g = State{}; }

void tick(eng::Engine& e);
bool modal() { return static_cast<bool>(g.form); }

void attach() {
    house::add_client({&tick, &modal, &reset});
    house::attach(eng::engine());
}

// Numbers other than 1 and 2 read as no answer. The two values must match the Answer enum, which
// answer_form() writes as an int.
Answer stored_answer() {
    int v = eng::prefs().get(kAnswerKey);
    return v == 1 ? Answer::Consented : v == 2 ? Answer::Declined : Answer::None;
}

FormError unreachable() { return {2, "The consent service cannot be reached: the device is offline"}; }

// Posts the callback instead of calling it, so it does not run inside show() or answer_form(). The
// error is copied into the closure, and the pointer handed on is good only during that call.
void deliver(const DoneCallback& done, std::optional<FormError> err) {
    if (!done) return;
    post([done, err] { done(err ? &*err : nullptr); });
}

const eng::Color kFocused{0.16f, 0.55f, 0.95f, 1};
const eng::Color kPlain{0.30f, 0.36f, 0.46f, 1};

void paint_focus() {
    if (!g.form) return;
    // The paths repeat the names given in open_form(); rename a button there and it no longer gets
    // its focus colour.
    eng::Object* yes = g.form->find_path("Card/Consent");
    eng::Object* no = g.form->find_path("Card/Do not consent");
    if (yes) yes->get_component<eng::Image>()->color = g.focus == 0 ? kFocused : kPlain;
    if (no) no->get_component<eng::Image>()->color = g.focus == 1 ? kFocused : kPlain;
}

void open_form(DoneCallback done) {
    using house::place;
    eng::Object& root = house::overlay_root("Consent Form", 20000);
    // Covers the game and takes every press that is not on one of its buttons.
    eng::Object& shade = house::panel(root, "Shade", {0, 0, 0, 0.72f});
    place(shade, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    shade.add_component<eng::PointerEvents>();
    eng::Object& card = house::panel(root, "Card", {0.96f, 0.97f, 0.99f, 1});
    place(card, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {820, 470});
    eng::Text& title = house::label(card, "Title", "Your privacy and the ads in Medibot", 34,
                                    {0.08f, 0.12f, 0.2f, 1}, eng::TextAlign::UpperCenter);
    place(title.object(), {0, 1}, {1, 1}, {0, -50}, {-60, 60});
    eng::Text& body = house::label(
        card, "Text",
        "Medibot is free and shows ads between levels and on its menus.\n"
        "May we use what you do in the game to choose ads that suit you\n"
        "(personalised ads)? If you do not consent, you still see ads,\n"
        "but they are not chosen for you.\n\n"
        "The ads are the game's own. Nothing you do leaves this device.",
        22, {0.15f, 0.18f, 0.25f, 1}, eng::TextAlign::UpperLeft);
    place(body.object(), {0, 1}, {1, 1}, {0, -200}, {-80, 200});
    eng::Object& yes = house::button(card, "Consent", "Consent", [] { answer_form(true); });
    place(yes, {0.5f, 0}, {0.5f, 0}, {-190, 70}, {320, 72});
    eng::Object& no = house::button(card, "Do not consent", "Do not consent", [] { answer_form(false); });
    place(no, {0.5f, 0}, {0.5f, 0}, {190, 70}, {320, 72});
    eng::Text& hint = house::label(card, "Keys", "Arrow keys or stick to choose, Enter or A to confirm", 16,
                                   {0.4f, 0.43f, 0.5f, 1}, eng::TextAlign::MiddleCenter);
    place(hint.object(), {0, 0}, {1, 0}, {0, 18}, {0, 24});
    g.form = eng::Ref<eng::Object>(&root);
    g.form_done = std::move(done);
    eng::Engine& e = eng::engine();
    g.saved_scale = e.time.scale;
    g.saved_volume = e.listener_volume;
    e.time.scale = 0;
    e.listener_volume = 0;
    g.focus = 0;
    g.last_axis = 0;
    paint_focus();
    eng::log("Consent: the consent form is shown");
}

void tick(eng::Engine& e) {
    if (!g.form) return;
    // What the game sets meanwhile is what answering gives back; the form holds it until then.
    if (e.time.scale != 0) g.saved_scale = std::exchange(e.time.scale, 0.0f);
    // If the game sets the volume to 0.5 behind the form, saved_volume becomes 0.5 and the live
    // value goes back to 0 in the same step.
    if (e.listener_volume != 0) g.saved_volume = std::exchange(e.listener_volume, 0.0f);
    eng::Input& in = e.input;
    float axis = in.axis_raw("Horizontal");
    // The stick counts only as it crosses half way: going from -0.3 to -0.7 moves the focus once,
    // and staying there does nothing more. last_axis is updated after both tests, which need the
    // previous value.
    bool left = in.key_down("left") || (axis < -0.5f && g.last_axis >= -0.5f);
    bool right = in.key_down("right") || in.key_down("tab") || (axis > 0.5f && g.last_axis <= 0.5f);
    g.last_axis = axis;
    if (left) g.focus = 0;
    if (right) g.focus = in.key_down("tab") ? 1 - g.focus : 1;
    if (left || right) paint_focus();
    if (in.key_down("return") || in.key_down("space")) answer_form(g.focus == 0);
}

}  // namespace

Settings& settings() { return g_settings; }

bool set_region(std::string_view value, std::string& error) {
    if (value == "required") g_settings.required = true;
    else if (value == "not-required") g_settings.required = false;
    else {
        error = fmt::format("consent region \"{}\": expected required or not-required", value);
        return false;
    }
    return true;
}

// Callers may pass no callback; the layer then just does the work.
DoneCallback or_nothing(DoneCallback done) {
    return done ? std::move(done) : [](const FormError*) {};
}

void request_consent_info_update(const RequestParameters& params, DoneCallback done) {
    attach();
    done = or_nothing(std::move(done));
    // Takes effect at once, before the latency has passed and even if the update then fails.
    g.under_age = params.tag_for_under_age_of_consent;
    g.updating = true;
    house::after(g_settings.latency, [done = std::move(done)] {
        g.updating = false;
        // Both failures return before status and form_available are touched, so an earlier
        // successful update stays in force.
        if (!eng::app().internet_reachable()) {
            FormError err = unreachable();
            return done(&err);
        }
        if (g_settings.fail_update) {
            FormError err{1, "Consent information update failed (forced by the consent settings)"};
            return done(&err);
        }
        // Follows the region alone, so a player who has already answered can still load the form
        // and change the answer.
        g.form_available = g_settings.required;
        g.status = !g_settings.required ? Status::NotRequired
                   : stored_answer() != Answer::None ? Status::Obtained
                                                     : Status::Required;
        done(nullptr);
    });
}

bool is_consent_form_available() { return g.form_available; }

void load_consent_form(FormCallback done) {
    attach();
    if (!done) done = [](std::shared_ptr<ConsentForm>, const FormError*) {};
    house::after(g_settings.latency, [done = std::move(done)] {
        // The checks run after the delay, on the state of that moment; being offline wins over a
        // forced failure. err is a local, so a callback must copy what it wants to keep.
        FormError err;
        if (!eng::app().internet_reachable()) err = unreachable();
        else if (g_settings.fail_form) err = {4, "Consent form could not be loaded (forced by the consent settings)"};
        else if (!g.form_available) err = {3, "No consent form is available: update the consent information first"};
        else return done(std::make_shared<ConsentForm>(), nullptr);
        done(nullptr, &err);
    });
}

void ConsentForm::show(DoneCallback done) {
    attach();
    if (g.form) return deliver(done, FormError{5, "The consent form is already shown"});
    open_form(std::move(done));
}

void load_and_show_consent_form_if_required(DoneCallback done) {
    attach();
    done = or_nothing(std::move(done));
    // mutable lets the last line move done into open_form(), where it waits for the answer; the
    // other paths call it right here.
    house::after(g_settings.latency, [done = std::move(done)]() mutable {
        if (g.status == Status::Unknown) {
            FormError err{6, "The consent information has not been updated"};
            return done(&err);
        }
        if (g_settings.fail_form) {
            FormError err{4, "Consent form could not be loaded (forced by the consent settings)"};
            return done(&err);
        }
        // Tested before the network, so a player who has answered or need not be asked gets
        // through offline as well.
        if (g.status != Status::Required) return done(nullptr);
        if (!eng::app().internet_reachable()) {
            FormError err = unreachable();
            return done(&err);
        }
        if (g.form) {
            FormError err{5, "The consent form is already shown"};
            return done(&err);
        }
        open_form(std::move(done));
    });
}

void answer_form(bool consent) {
    // The buttons and the keys both end up here; once the form is gone, a second answer in the
    // same frame does nothing.
    if (!g.form) return;
    eng::prefs().set(kAnswerKey, static_cast<int>(consent ? Answer::Consented : Answer::Declined));
    // Obtained means that an answer exists, not that it was yes; a refusal shows only in the
    // stored answer.
    g.status = Status::Obtained;
    eng::log(consent ? "Consent: the player consented to personalised ads"
                     : "Consent: the player declined; ads are requested as non-personalised only");
    eng::Engine& e = eng::engine();
    g.form->set_active(false);
    e.destroy(*g.form);
    // Once this is empty tick() no longer forces the scale and volume to zero, so the values
    // restored below stay.
    g.form.reset();
    e.time.scale = g.saved_scale;
    e.listener_volume = g.saved_volume;
    deliver(g.form_done, std::nullopt);
    g.form_done = nullptr;
}

bool can_request_ads() {
    // Before this session's update, an answer from an earlier session is enough. A refusal counts
    // too, since ads may then still be requested without personalising.
    if (g.status == Status::Unknown) return stored_answer() != Answer::None;
    return g.status == Status::NotRequired || g.status == Status::Obtained;
}

Status status() { return g.status; }
Answer answer() { return stored_answer(); }
bool form_shown() { return static_cast<bool>(g.form); }

bool personalised_ads_allowed() {
    // The order decides: the under-age tag beats a stored consent, and a stored refusal holds even
    // where the region requires no answer.
    if (g.under_age) return false;
    if (stored_answer() == Answer::Declined) return false;
    if (stored_answer() == Answer::Consented) return true;
    return g.status == Status::NotRequired;
}

void register_consent() { house::register_house(); }

}  // namespace pkg::consent
