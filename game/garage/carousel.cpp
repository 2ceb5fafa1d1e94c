/*
 * Holds the bodies of the carousel template and instantiates them for its two twins. A step
 * changes the twin's static `counter`, then check_locked sets the buttons from the stored
 * ownership key and show_details shows the vehicle. Buying writes that same key, and every_frame
 * takes its label from the button state. Leaving the garage goes through a sequence that waits
 * behind a loading object.
 */
#include "game/garage/carousel.hpp"

#include <fmt/format.h>

#include "engine/registry.hpp"
#include "game/core/Data_Handler.hpp"
#include "game/core/labels.hpp"
#include "game/garage/ambulance_selection.hpp"
#include "game/garage/vehicles_selection.hpp"

namespace game {

template <class Self>
void carousel<Self>::when_enabled() {
    // The first item is free: its key is written if missing, and a value already stored is kept.
    if (!eng::prefs().has(key(0))) eng::prefs().set(key(0), 1);
    show_details();
}

template <class Self>
void carousel<Self>::show_details() {
    // Hiding all of them first means the previous `counter` needn't be remembered. The list must
    // not be empty.
    for (auto& v : vehicles) v->set_active(false);
    vehicles[Self::counter]->set_active(true);
}

template <class Self>
void carousel<Self>::right() {
    int& counter = Self::counter;
    eng::log(fmt::format("counter{}", counter));
    // Wraps round: with four vehicles, index 3 goes to 0, and left takes 0 back to 3.
    if (counter >= vehicles.size() - 1) counter = 0;
    else ++counter;
    // Needs the new `counter`, as the ownership key is built from it.
    check_locked();
    show_details();
}

template <class Self>
void carousel<Self>::left() {
    int& counter = Self::counter;
    eng::log(fmt::format("counter{}", counter));
    if (counter <= 0) counter = vehicles.size() - 1;
    else --counter;
    check_locked();
    show_details();
}

template <class Self>
void carousel<Self>::check_locked() {
    std::string k = key(Self::counter);
    bool owned = eng::prefs().has(k) && eng::prefs().get(k) == 1;
    buy_btn->set_active(!owned);
    select_btn->set_active(owned);
}

template <class Self>
void carousel<Self>::buy_vehicle() {
    int p = price[Self::counter];
    int balance = Data_Handler::get_coins();
    // A balance equal to the price is enough: 300 coins buy an item at 300 and leave 0.
    if (balance < p) return;
    eng::log("purchased");
    // The price is widened before it is negated, so the minus sign can't overflow an int.
    Data_Handler::set_coins(saturating_add(balance, -static_cast<std::int64_t>(p)));
    std::string k = key(Self::counter);
    eng::prefs().set(k, 1);
    eng::log(k);
    select_btn->set_active(true);
    buy_btn->set_active(false);
}

template <class Self>
void carousel<Self>::Select() {
    loadinf->set_active(true);
    this->start_sequence(ad_wait(), "ad_wait");
}

template <class Self>
void carousel<Self>::back_btn() {
    loading->set_active(true);
    this->start_sequence(ad_wait_back(), "ad_wait_back");
}

template <class Self>
eng::Seq carousel<Self>::ad_wait() {
    co_await eng::wait(2);
    // Depends on the scene order: from index 3 this loads 4, and ad_wait_back loads 2.
    eng::engine().load_scene(eng::engine().scene().index + 1);
}

template <class Self>
eng::Seq carousel<Self>::ad_wait_back() {
    co_await eng::wait(2);
    eng::engine().load_scene(eng::engine().scene().index - 1);
}

template <class Self>
void carousel<Self>::unlock_all() {
    // Writes the keys only; the buttons follow at the next check_locked.
    for (int i = 0; i < vehicles.size(); ++i) eng::prefs().set(key(i), 1);
}

template <class Self>
void carousel<Self>::every_frame() {
    // The select button's own state stands for ownership here, so check_locked and buy_vehicle
    // must keep it right. The comparison below spares rewriting an unchanged text every frame.
    if (select_btn->active_self()) {
        if (prices->text != "owned") prices->text = "owned";
    } else {
        show_number(*prices, price[Self::counter], " ");
    }
    show_number(*coins, Data_Handler::get_coins(), " ");
}

template <class Self>
template <class T>
void carousel<Self>::register_fields(T& b) {
    // The shared members are listed once; the two statics at the end come from Self, so each twin
    // registers its own.
    b.field("loading", &carousel::loading)
        .field("coins", &carousel::coins)
        .field("select_btn", &carousel::select_btn)
        .field("buy_btn", &carousel::buy_btn)
        .field("vehicles", &carousel::vehicles)
        .field("price", &carousel::price)
        .field("prices", &carousel::prices)
        .field("loadinf", &carousel::loadinf)
        .op("right", &carousel::right)
        .op("left", &carousel::left)
        .op("buy_vehicle", &carousel::buy_vehicle)
        .op("Select", &carousel::Select)
        .op("back_btn", &carousel::back_btn)
        .op("unlock_all", &carousel::unlock_all)
        .op("check_locked", &carousel::check_locked)
        .op("show_details", &carousel::show_details)
        .static_field("counter", &Self::counter)
        .static_field("instance", &Self::instance);
}

// The bodies live in this source file, so other files can link only to the twins instantiated
// here. A further twin needs its own line.
template class carousel<vehicles_selection>;
template class carousel<ambulance_selection>;

void vehicles_selection::when_created() { instance = this; }
void ambulance_selection::when_created() { instance = this; }

void register_vehicles_selection() {
    auto b = eng::register_class<vehicles_selection>("vehicles_selection");
    // register_fields is a member template, which the explicit instantiations above don't cover;
    // this call instantiates it.
    vehicles_selection::register_fields(b);
}

void register_ambulance_selection() {
    auto b = eng::register_class<ambulance_selection>("ambulance_selection");
    ambulance_selection::register_fields(b);
}

}  // namespace game
