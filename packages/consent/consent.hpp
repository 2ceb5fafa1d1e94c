#pragma once
// Our own consent layer: whether the player has been asked about personalised ads, a real
// modal form that asks, and the answer kept in the save store under the layer's own keys
// ("consent.*", which no game key uses; the store stays one plain table).
//
// Every callback runs on the main thread at the start of a frame (see packages/ads/house.hpp).
// Whether consent is required is the region setting; an unreachable network fails the update.
// While the form is up it takes all input and holds the game: time scale 0, sound off; answering
// gives back what it found.
#include <functional>
#include <memory>
#include <string>

#include "engine/engine.hpp"

namespace pkg::consent {

struct RequestParameters {
    bool tag_for_under_age_of_consent = false;
};

struct FormError {
    int code = 0;
    std::string message;
};

enum class Status { Unknown, NotRequired, Required, Obtained };
// The stored answer.
enum class Answer { None = 0, Consented = 1, Declined = 2 };

using DoneCallback = std::function<void(const FormError*)>;  // null: no error

class ConsentForm {
public:
    // Shows the form; `done` runs once the player has answered (or with the error).
    void show(DoneCallback done);
};
using FormCallback = std::function<void(std::shared_ptr<ConsentForm>, const FormError*)>;

// Brings the consent information up to date (after the latency); an error when unreachable.
void request_consent_info_update(const RequestParameters& params, DoneCallback done);
bool is_consent_form_available();
void load_consent_form(FormCallback done);
// Loads and shows the form when the player's answer is required; `done` when the flow is over.
void load_and_show_consent_form_if_required(DoneCallback done);
bool can_request_ads();
Status status();
Answer answer();
// True when ads may be personalised: consent given, or not required and not under age.
bool personalised_ads_allowed();
bool form_shown();  // the modal form is on screen

// Its buttons, for players' keys and scenarios.
void answer_form(bool consent);

struct Settings {
    bool required = true;            // region setting: the player's answer is required here
    float latency = 0.2f;            // real seconds until the consent service answers
    bool fail_update = false;        // forced failures, for tests and scenarios
    bool fail_form = false;
};
Settings& settings();
// "required" / "not-required".
bool set_region(std::string_view value, std::string& error);

// Keys of the save store the layer owns.
inline constexpr const char* kAnswerKey = "consent.answer";

void register_consent();

}  // namespace pkg::consent
