/*
 * Lists places the assets may be, starting from the program's own location, and picks the first
 * that holds scenes.json.
 */
#include "platform/asset_folder.hpp"

#include <SDL.h>

#include <filesystem>
#include <system_error>

namespace plat {

std::string program_folder() {
    char* base = SDL_GetBasePath();  // needs no SDL_Init
    if (!base) return {};
    std::string dir = base;
    SDL_free(base);
    return dir;
}

std::vector<std::string> asset_folder_candidates(const std::string& program_dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    // With no known program folder, the current folder is the sole candidate.
    if (!program_dir.empty()) {
        fs::path p(program_dir);
        out.push_back((p / "assets").lexically_normal().string());
        out.push_back((p / ".." / "share" / "medibot" / "assets").lexically_normal().string());
    }
    out.push_back("./assets");
    return out;
}

std::string find_asset_folder(const std::vector<std::string>& candidates) {
    // Passing an error_code makes an absent or unreadable path count as no match instead of
    // throwing.
    std::error_code ec;
    for (const std::string& c : candidates)
        if (std::filesystem::is_regular_file(std::filesystem::path(c) / "scenes.json", ec)) return c;
    return {};
}

}  // namespace plat
