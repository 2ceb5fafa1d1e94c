// Where the program looks for its assets when no folder is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/asset_folder.hpp"

namespace {

namespace fs = std::filesystem;

TEST(AssetFolder, BesideTheProgramThenInstalledThenTheCurrentFolder) {
    fs::path root = fs::temp_directory_path() / ("medibot_assets_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // Clears what an earlier run with the same seed may have left, since a stray scenes.json would
    // change which folder is found.
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "share/medibot/assets");
    // The installed folder is looked for next to the program's own: for root/bin/ it is
    // root/share/medibot/assets.
    auto c = plat::asset_folder_candidates((root / "bin").string() + "/");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], (root / "bin/assets").string());
    EXPECT_EQ(c[1], (root / "share/medibot/assets").string());
    EXPECT_EQ(c[2], "./assets");
    EXPECT_EQ(plat::find_asset_folder({c[0], c[1]}), "") << "a folder without a scene list is not the assets";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // search.
    std::ofstream(root / "share/medibot/assets/scenes.json") << "[]";
    EXPECT_EQ(plat::find_asset_folder({c[0], c[1]}), c[1]);
    fs::create_directories(root / "bin/assets");
    std::ofstream(root / "bin/assets/scenes.json") << "[]";
    EXPECT_EQ(plat::find_asset_folder({c[0], c[1]}), c[0]) << "the copy beside the program wins";
    // With no program folder to build on, a single candidate remains.
    EXPECT_EQ(plat::asset_folder_candidates("").size(), 1u);
    fs::remove_all(root);
}

}  // namespace
