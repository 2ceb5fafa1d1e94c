/*
 * Hands the parsed options to the game unless parsing gave an exit code.
 */
#include "app/game_app.hpp"

int main(int argc, char** argv) {
    app::Options o;
    if (int code = app::parse_command_line(argc, argv, o); code >= 0) return code;
    return app::run(o);
}
