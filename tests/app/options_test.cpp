// The command line: values that would reach the clock or the frame loop unchecked are refused.
#include <gtest/gtest.h>

#include <vector>

#include "app/game_app.hpp"

namespace {

// Puts the program name and a real assets folder in front of the arguments under test. `args` is a
// copy, so the case table stays as it was and its entries can still be used in failure messages.
int parse(std::vector<const char*> args, app::Options& o) {
    static const std::string assets = std::string(MEDIBOT_SOURCE_DIR) + "/assets";
    args.insert(args.begin(), {"medibot", "--assets", assets.c_str()});
    return app::parse_command_line(static_cast<int>(args.size()), args.data(), o);
}

// The parser returns -1 when the program should go on, and refusals must give a positive exit
// code. The pairs 100000000 and 100000001 pin the highest frame count, and the twenty-digit one is
// too large for a 64-bit integer.
TEST(CommandLine, RefusesFrameTimesAndFrameCountsOutsideTheirRange) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
    };
    const std::vector<Case> cases = {
        {{"--frame-time", "NaN"}, false},  {{"--frame-time", "nan"}, false},   {{"--frame-time", "inf"}, false},
        {{"--frame-time", "1e300"}, false}, {{"--frame-time", "0"}, false},    {{"--frame-time", "0.05"}, true},
        {{"--frames", "-1"}, false},        {{"--frames", "-5"}, false},       {{"--frames", "1e9"}, false},
        {{"--frames", "100000001"}, false}, {{"--frames", "99999999999999999999"}, false},
        {{"--frames", "0"}, true},          {{"--frames", "100000000"}, true}, {{"--frames", "3"}, true},
    };
    for (const Case& c : cases) {
        app::Options o;
        int code = parse(c.args, o);
        EXPECT_EQ(code == -1, c.ok) << c.args[0] << " " << c.args[1] << " gave " << code;
        if (!c.ok) EXPECT_GT(code, 0) << c.args[0] << " " << c.args[1];
    }
    // Beyond being accepted, the values have to arrive in the options, also when both are given
    // together.
    app::Options o;
    ASSERT_EQ(parse({"--frame-time", "0.05", "--frames", "3"}, o), -1);
    EXPECT_EQ(o.frame_time, 0.05);
    EXPECT_EQ(o.frames, 3);
}

TEST(CommandLine, HelpSaysWhatZeroFramesMeans) {
    std::string help = app::command_line_help();
    EXPECT_NE(help.find("0 (the default) runs until the game or the player quits"), std::string::npos) << help;
}

}  // namespace
