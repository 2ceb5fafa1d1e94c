// The preferences store opening whatever file it finds: the input is the whole prefs.db. A
// damaged file must be moved aside with one error and an empty store start; a sound one must
// read and take writes. Nothing may crash or leak either way.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "engine/services.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    const fs::path dir = fuzz::scratch();
    for (const auto& f : fs::directory_iterator(dir)) fs::remove_all(f.path());
    const fs::path db = dir / "prefs.db";
    fuzz::write_file(db, std::string_view(reinterpret_cast<const char*>(data), size));
    eng::Log log;
    log.echo = false;
    if (auto prefs = eng::open_prefs_file(db.string(), log)) {
        (void)prefs->has("coins");
        int coins = prefs->get("coins");
        prefs->set("coins", coins + 1);
        prefs->set("level", 3);
        (void)prefs->get("level");
    }
    return 0;
}
