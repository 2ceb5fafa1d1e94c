#pragma once
// Robot car garage: four robot cars with their ambulance looks, specification panels and prices,
// bought with "total_coins"; goes on to "level2" or back to "main  menu".
#include "engine/interface.hpp"

namespace game {

class car_selection : public eng::Behaviour {
public:
    eng::Ref<eng::Object> rikssha_modles;
    eng::Ref<eng::Object> ambulnce;
    eng::Ref<eng::Object> loading;
    eng::Ref<eng::Object> sel_btn;
    eng::Ref<eng::Object> buy_btn;
    eng::Ref<eng::Object> back_loading;
    eng::Ref<eng::Object> specification;
    eng::Ref<eng::Object> price_robot;
    eng::Ref<eng::Object> coins_;
    eng::List<eng::Ref<eng::Text>> price;

    static inline int counter = 0;
    static inline bool pressed = false;

    void every_frame() override;

    void right();
    void left();
    void buyfun();
    void nextbtn();
    void select_btn();
    void back_btn();
    void goto_main_menu();

private:
    void show_item();
};

// In the gameplay scene: paints the ambulance with the paint chosen in the ambulance carousel.
class ambulance_Select : public eng::Behaviour {
public:
    eng::List<eng::Ref<eng::Object>> ambulance;
    eng::List<eng::Material*> ambMat;

    void when_enabled() override;
};

void register_car_selection();

}  // namespace game
