// Scenario rows that live in other files register here (see the top of app/scenario.hpp).
#include "app/scenario.hpp"

namespace app {

void register_ads_scenario();  // app/scenario_ads.cpp

void register_scenario_extensions() { register_ads_scenario(); }

}  // namespace app
