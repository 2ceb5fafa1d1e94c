// Each layer includes only itself and the layers below it, and the headers behaviours include
// stay free of the full JSON library (json_fwd is enough for them).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each source folder may include, besides the standard and system libraries.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"engine", {"engine"}},
    {"platform", {"engine", "platform"}},
    {"packages", {"engine", "packages"}},
    {"game", {"engine", "packages", "game"}},
    {"app", {"engine", "platform", "packages", "game", "app"}},
};
// Folders whose headers behaviours include.
const std::set<std::string> kJsonFreeHeaders = {"engine", "packages", "game"};

// One line per fault: "game/x.cpp:3: includes app/y.hpp".
std::vector<std::string> layer_faults(const fs::path& root) {
    std::vector<std::string> faults;
    // The group takes the first folder of a quoted path, so "game/core/x.hpp" gives "game". A path
    // without a slash does not match and can't become a fault.
    const std::regex quoted(R"(^\s*#\s*include\s*"([^"/]+)/[^"]*")");
    const std::regex full_json(R"(^\s*#\s*include\s*<nlohmann/json\.hpp>)");
    for (const auto& [layer, allowed] : kMayInclude) {
        // recursive_directory_iterator throws on a folder that does not exist, and the tree built
        // in the second test has no "packages".
        if (!fs::is_directory(root / layer)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
            auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
            std::string rel = fs::relative(entry.path(), root).generic_string();
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                std::smatch m;
                // The folder must itself be a layer, so a quoted include such as "support/x.hpp"
                // is passed over. In platform/, "packages/touch.hpp" is a fault: "packages" is a
                // key of kMayInclude but not in {"engine", "platform"}.
                if (std::regex_search(line, m, quoted) && kMayInclude.count(m[1]) && !allowed.count(m[1]))
                    faults.push_back(rel + ":" + std::to_string(n) + ": includes " + m[1].str() + "/");
                // Only headers are held to this; a .cpp in the same folder may include the full
                // library, as game/g.cpp does below.
                if (ext == ".hpp" && kJsonFreeHeaders.count(layer) && std::regex_search(line, full_json))
                    faults.push_back(rel + ":" + std::to_string(n) + ": a header includes nlohmann/json.hpp");
            }
        }
    }
    return faults;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (auto& f : v) s += f + "\n";
    return s;
}

TEST(Layering, EverySourceFileIncludesOnlyItsOwnLayerAndThoseBelow) {
    auto faults = layer_faults(MEDIBOT_SOURCE_DIR);
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST(Layering, TheCheckFindsAnUpwardInclude) {
    // The process id keeps two test runs at the same time out of each other's folder, and
    // remove_all clears what an earlier run with the same id may have left.
    fs::path root = fs::temp_directory_path() / ("medibot_layering_" + std::to_string(getpid()));
    fs::remove_all(root);
    auto write = [&](const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        // The stream is a temporary, so the file is closed and on disk before layer_faults reads
        // it.
        std::ofstream(root / rel) << text;
    };
    write("engine/a.cpp", "#include \"engine/b.hpp\"\n#include <vector>\n#include \"game/core/x.hpp\"\n");
    // The odd spacing checks that the pattern allows blanks around the hash sign.
    write("platform/p.hpp", "#include \"engine/engine.hpp\"\n  #  include \"packages/touch.hpp\"\n");
    write("game/g.hpp", "#include <nlohmann/json.hpp>\n");
    write("game/g.cpp", "#include <nlohmann/json.hpp>\n#include \"packages/ok.hpp\"\n");
    write("app/main.cpp", "#include \"game/g.hpp\"\n#include \"platform/p.hpp\"\n");
    auto faults = layer_faults(root);
    // Directory iteration has no fixed order, so the faults are sorted before they are compared.
    std::sort(faults.begin(), faults.end());
    EXPECT_EQ(faults, (std::vector<std::string>{"engine/a.cpp:3: includes game/",
                                                "game/g.hpp:1: a header includes nlohmann/json.hpp",
                                                "platform/p.hpp:2: includes packages/"}));
    fs::remove_all(root);
}

}  // namespace
