#pragma once
// Where the game finds its assets when the command line names no folder: beside the program, then
// where an installation puts them, then the current folder.
#include <string>
#include <vector>

namespace plat {

// Folder of the running program, with a trailing separator; empty when the system cannot say.
std::string program_folder();

// The folders looked in, in order, for a program in `program_dir`: "assets" beside it,
// "../share/medibot/assets" from it, and "./assets" in the current folder.
std::vector<std::string> asset_folder_candidates(const std::string& program_dir);

// The first candidate holding a scene list (scenes.json); empty when none does.
std::string find_asset_folder(const std::vector<std::string>& candidates);

}  // namespace plat
