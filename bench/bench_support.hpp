#pragma once
// A headless engine on the game's own assets, with fresh statics, as each benchmark starts one.
#include <memory>
#include <string>

#include "app/register_all.hpp"
#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "engine/scene_file.hpp"

namespace bench {

inline const std::string kAssets = std::string(MEDIBOT_SOURCE_DIR) + "/assets";
constexpr float kFrame = 0.02f;

// Statics carry from one run to the next (a won level moves `current_level` on): each run starts clean.
inline std::unique_ptr<eng::Engine> game_engine() {
    app::register_all();
    eng::Registry::get().reset_statics();
    auto e = std::make_unique<eng::Engine>();
    e->log.echo = false;
    eng::use_assets(*e, kAssets);
    return e;
}

}  // namespace bench
