/*
 * Saves the chosen picture-quality tier and passes it on through the static requested. The set and
 * step operations all end in set_quality, which checks the tier before storing it and refreshes
 * the label. automatic rewrites the preference alone, so it leaves the label and any pending
 * request as they are.
 */
#include "platform/graphics_quality.hpp"

#include "engine/registry.hpp"

namespace plat {

namespace {
constexpr const char* kKey = "quality";
constexpr const char* kNames[] = {"low", "medium", "high"};
}  // namespace

int graphics_quality::current = 2;
int graphics_quality::requested = -1;

void graphics_quality::when_enabled() { show(); }

void graphics_quality::every_frame() { show(); }  // the measured tier may land after the panel opens

void graphics_quality::set_low() { set_quality(0); }
void graphics_quality::set_medium() { set_quality(1); }
void graphics_quality::set_high() { set_quality(2); }

void graphics_quality::set_quality(int tier) {
    if (tier < 0 || tier > 2) throw std::out_of_range("graphics_quality: tier " + std::to_string(tier) + " is not 0..2");
    eng::prefs().set(kKey, tier);
    requested = tier;
    show();
}

void graphics_quality::next_quality() {
    // A pending choice counts first, so two quick presses advance two steps. With 2 drawn and
    // nothing pending, (2 + 1) % 3 gives 0, low.
    int from = requested >= 0 ? requested : current;
    set_quality((from + 1) % 3);
}

void graphics_quality::automatic() {
    // The store has no removal for the game; -1 reads as "measure at the next start".
    eng::prefs().set(kKey, -1);
}

void graphics_quality::show() {
    int tier = requested >= 0 ? requested : current;
    // Runs each frame, so the text is written only when it differs; an unset label is skipped.
    if (eng::Text* t = label.get(); t && tier >= 0 && tier <= 2 && t->text != kNames[tier]) t->text = kNames[tier];
}

void register_graphics_quality() {
    using G = graphics_quality;
    eng::register_class<G>("graphics_quality")
        .field("label", &G::label)
        .op("set_low", &G::set_low)
        .op("set_medium", &G::set_medium)
        .op("set_high", &G::set_high)
        .op("set_quality", &G::set_quality)
        .op("next_quality", &G::next_quality)
        .op("automatic", &G::automatic)
        .static_field("current", &G::current)
        .static_field("requested", &G::requested);
}

}  // namespace plat
