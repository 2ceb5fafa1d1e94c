#pragma once
// The coin balance "coins" and the per-mode level progress, kept in the preferences store.
#include <cstdint>
#include <string_view>

#include "engine/object.hpp"

namespace game {

class Data_Handler : public eng::Behaviour {
public:
    static int get_coins();
    static void set_coins(int coins);
    static void set_level(int level);
    static int get_level();
};

// Stored values are 32-bit; a balance near the limit (or a doctored save) must not wrap
// round to a negative number when credited.
int saturating_add(int a, std::int64_t b);

void register_Data_Handler();

}  // namespace game
