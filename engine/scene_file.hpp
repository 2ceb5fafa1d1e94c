#pragma once
// Scene files: the scene list, scene files with prefabs and materials (docs/scene-format.md).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"

namespace eng {

// Reads `<assets_dir>/scenes.json`. Each problem is one error line naming the file and the
// reason; the entries that could be read are returned, ordered by index.
std::vector<SceneEntry> load_scene_list(const std::string& assets_dir, Log& log);

// Builds scenes from `<assets_dir>/<entry.file>`. The objects come back constructed but not
// yet part of any running scene: inactive in the hierarchy, no moment has run. It touches
// nothing of the running scene, so a background load runs it on its worker, and it reports its
// progress through load_checkpoint.
SceneBuilder make_file_scene_builder(std::string assets_dir);

// Points the engine at an assets folder: its scene list and a builder reading its scene files.
void use_assets(Engine& e, const std::string& assets_dir);

// Same as the builder, from scene text already in memory; `entry.file` names it in messages
// and prefabs and materials.json are still read from `assets_dir`.
std::unique_ptr<Scene> build_scene_from_text(const std::string& assets_dir, const SceneEntry& entry,
                                             std::string_view text, std::string& error);

// "line 3, column 14" for a byte offset (0-based) into `text`.
std::string text_position(std::string_view text, size_t offset);

}  // namespace eng
