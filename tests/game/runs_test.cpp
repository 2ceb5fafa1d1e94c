// Two runs of the game program on one data folder: the privacy answer is kept between them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// Runs the game binary headless through the shell, twice on one temporary data folder, so that
// what the first scenario saved is still on disk when the second starts; a status of 0 from
// std::system means the run exited normally.
int play(const std::string& data, const char* scenario) {
    std::string cmd = std::string("'") + MEDIBOT_BINARY + "' --headless --assets '" MEDIBOT_SOURCE_DIR "/assets'" +
                      " --data-dir '" + data + "' --scenario '" MEDIBOT_SOURCE_DIR "/tests/scenarios/runs/" + scenario +
                      "' > /dev/null";
    return std::system(cmd.c_str());
}

TEST(Runs, SecondStartGoesStraightToTheMenu) {
    namespace fs = std::filesystem;
    fs::path data = fs::temp_directory_path() / ("medibot-runs-" + std::to_string(::getpid()));
    // The process id keeps concurrent test processes apart; clearing first drops leftovers from an
    // earlier process that had the same id.
    fs::remove_all(data);
    fs::create_directories(data);
    EXPECT_EQ(play(data.string(), "first_run.scenario"), 0);
    EXPECT_TRUE(fs::exists(data / "prefs.db"));
    EXPECT_EQ(play(data.string(), "second_run.scenario"), 0);
    fs::remove_all(data);
}

}  // namespace
