#pragma once
// The vehicle carousel's steps, shared by its two twins: each twin keeps its own class, keys,
// `counter` and `instance`; only the code is one.
#include <string>

#include "engine/interface.hpp"

namespace game {

template <class Self>
class carousel : public eng::Behaviour {
public:
    eng::Ref<eng::Object> loading;
    eng::Ref<eng::Object> coins;
    eng::Ref<eng::Object> select_btn;
    eng::Ref<eng::Object> buy_btn;
    eng::List<eng::Ref<eng::Object>> vehicles;
    eng::List<int> price;
    eng::Ref<eng::Text> prices;
    eng::Ref<eng::Object> loadinf;

    void when_enabled() override;
    void every_frame() override;

    void right();
    void left();
    void buy_vehicle();
    void Select();
    void back_btn();
    void unlock_all();
    void check_locked();
    void show_details();

    template <class T>
    static void register_fields(T& builder);

protected:
    eng::Seq ad_wait();
    eng::Seq ad_wait_back();

    // "vehicle3", "ambulance0": the ownership key of item i.
    static std::string key(int i) { return Self::key_prefix + std::to_string(i); }
};

}  // namespace game
