// The scene-file loader: the input is a scene file's text, then (after a NUL byte, when there
// is one) the text of the prefab "prefabs/fuzz.json". The game's own prefabs and materials are
// there too. A scene that loads runs for 40 frames with every class of the game registered.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/register_all.hpp"
#include "engine/engine.hpp"
#include "engine/scene_file.hpp"
#include "fuzz_support.hpp"

namespace {

// The scratch assets folder: links to the game's prefabs and materials, and the fuzzed prefab.
const std::filesystem::path& assets() {
    static const std::filesystem::path dir = [] {
        namespace fs = std::filesystem;
        const fs::path game = fs::path(MEDIBOT_SOURCE_DIR) / "assets";
        const fs::path a = fuzz::scratch() / "assets";
        fs::create_directories(a / "prefabs");
        fs::create_directories(a / "scenes");
        fs::create_symlink(game / "materials.json", a / "materials.json");
        for (const auto& p : fs::directory_iterator(game / "prefabs"))
            fs::create_symlink(p.path(), a / "prefabs" / p.path().filename());
        return a;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        app::register_all();
        return true;
    }();
    (void)registered;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    size_t cut = in.find('\0');
    std::string_view scene = in.substr(0, cut);
    std::string_view prefab = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
    fuzz::write_file(assets() / "prefabs" / "fuzz.json", prefab);

    eng::Engine e;
    e.log.echo = false;
    e.assets_dir = assets().string();
    e.builder = eng::make_file_scene_builder(e.assets_dir);
    eng::SceneEntry entry{0, "fuzz", "scenes/fuzz.json"};
    std::string error;
    auto built = eng::build_scene_from_text(e.assets_dir, entry, scene, error);
    if (!built) return 0;
    e.install_scene(std::move(built));
    for (int i = 0; i < 40; ++i) e.frame(0.02f);
    return 0;
}
