/*
 * Runs the robot car garage and, in the gameplay scene, paints the ambulance. The static `counter`
 * says which item is on show; right and left change it and show_item redraws from it. Purchases go
 * to the preferences, and every_frame reads them back to offer owned items for selection. The two
 * scene changes first show a loading object and follow a moment later.
 */
#include "game/garage/car_selection.hpp"

#include <charconv>
#include <string>

#include "engine/mesh.hpp"
#include "engine/registry.hpp"
#include "game/core/Data_Handler.hpp"
#include "game/core/labels.hpp"
#include "game/core/need.hpp"
#include "game/garage/ambulance_selection.hpp"

namespace game {

namespace {

// The garage's labels hold plain decimal integers; anything else is a fault of the scene.
int label_number(const eng::Text& label) {
    const std::string& t = label.text;
    int v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // from_chars would read "12a" as 12, so the end pointer must also have reached the end of the
    // text. A number too large for int comes back as an error code.
    if (ec != std::errc{} || end != t.data() + t.size() || t.empty())
        eng::setup_error(label.object().path() + " should hold a whole number, not \"" + t + "\"");
    return v;
}

struct Purchase {
    int item;
    const char* key;
};
// Item 0 has no entry because it is never for sale. The key's number is one above the item's
// index.
constexpr Purchase kPurchases[] = {{1, "Vehicle2"}, {2, "Vehicle3"}, {3, "Vehicle4"}};

}  // namespace

void car_selection::show_item() {
    // The four parents are indexed alike, so child i of each must belong to the same car.
    eng::Object* parts[] = {&*rikssha_modles, &*ambulnce, &*specification, &*price_robot};
    for (int i = 0; i < rikssha_modles->child_count(); ++i) {
        for (eng::Object* p : parts) p->child(i).set_active(false);
        // Inside the loop because the line above may just have hidden the current item: with
        // counter 2, the third pass hides child 2 and this shows it again.
        for (eng::Object* p : parts) p->child(counter).set_active(true);
    }
    // Ownership isn't looked up here; every_frame swaps the buttons back for an item already
    // bought.
    bool for_sale = counter >= 1;
    buy_btn->set_active(for_sale);
    sel_btn->set_active(!for_sale);
}

void car_selection::right() {
    if (counter < rikssha_modles->child_count() - 1) {
        ++counter;
        eng::log("counter values" + std::to_string(counter));
    } else {
        counter = 0;
    }
    show_item();
}

void car_selection::left() {
    if (counter <= 0) counter = rikssha_modles->child_count() - 1;
    else --counter;
    show_item();
}

void car_selection::buyfun() {
    int b0 = label_number(need<eng::Text>(*coins_));
    // price[0] is not read, but the list still needs four entries for the indexes to fit.
    int p[4] = {0, label_number(*price[1]), label_number(*price[2]), label_number(*price[3])};
    eng::log(std::to_string(p[3]));
    eng::log(std::to_string(b0));
    eng::log("counter values" + std::to_string(counter));
    for (const Purchase& buy : kPurchases) {
        // The balance comes from the label that every_frame fills. With 500 coins, a price of 300
        // and counter 2, "Vehicle3" is set and 200 coins remain.
        if (b0 >= p[buy.item] && counter == buy.item) {
            eng::prefs().set(buy.key, 1);
            // Widened before the minus sign, since negating the lowest int would overflow.
            eng::prefs().set("total_coins", saturating_add(b0, -static_cast<std::int64_t>(p[buy.item])));
            buy_btn->set_active(false);
            sel_btn->set_active(true);
            return;
        }
    }
    eng::log("not enough price");
}

void car_selection::nextbtn() {
    loading->set_active(true);
    // Names the method by string, so a rename has to reach this call and the op below. The delay
    // follows the loading object being shown.
    invoke("select_btn", 0.1f);
}

void car_selection::select_btn() { eng::engine().load_scene("level2"); }

void car_selection::back_btn() {
    loading->set_active(true);
    invoke("goto_main_menu", 0.1f);
}

// The double space is part of the scene's name.
void car_selection::goto_main_menu() { eng::engine().load_scene("main  menu"); }

void car_selection::every_frame() {
    show_number(*coins_, eng::prefs().get("total_coins"));
    if (eng::input().key_down("Escape")) back_loading->set_active(true);
    for (const Purchase& buy : kPurchases)
        if (eng::prefs().get(buy.key) >= 1 && counter == buy.item) {
            buy_btn->set_active(false);
            sel_btn->set_active(true);
        }
}

void ambulance_Select::when_enabled() {
    // The static choice outlives the garage scene. ambMat needs a material for each index that
    // carousel can reach.
    for (auto& part : ambulance) need<eng::MeshRenderer>(*part).material = ambMat[ambulance_selection::counter];
}

void register_car_selection() {
    using C = car_selection;
    eng::register_class<C>("car_selection")
        .field("rikssha_modles", &C::rikssha_modles)
        .field("ambulnce", &C::ambulnce)
        .field("loading", &C::loading)
        .field("sel_btn", &C::sel_btn)
        .field("buy_btn", &C::buy_btn)
        .field("back_loading", &C::back_loading)
        .field("specification", &C::specification)
        .field("price_robot", &C::price_robot)
        .field("coins_", &C::coins_)
        .field("price", &C::price)
        .op("right", &C::right)
        .op("left", &C::left)
        .op("buyfun", &C::buyfun)
        .op("nextbtn", &C::nextbtn)
        .op("select_btn", &C::select_btn)
        .op("back_btn", &C::back_btn)
        .op("goto_main_menu", &C::goto_main_menu)
        .static_field("counter", &C::counter)
        .static_field("pressed", &C::pressed);
    using A = ambulance_Select;
    eng::register_class<A>("ambulance_Select").field("ambulance", &A::ambulance).field("ambMat", &A::ambMat);
}

}  // namespace game
