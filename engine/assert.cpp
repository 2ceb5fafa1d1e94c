/*
 * Prints a failed check's place, message and condition text to stderr, then aborts without
 * returning.
 */
#include "engine/assert.hpp"

#include <cstdio>
#include <cstdlib>

namespace eng::detail {

void assert_failed(const char* cond, const char* message, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: engine fault: %s (%s)\n", file, line, message, cond);
    std::fflush(stderr);
    std::abort();
}

}  // namespace eng::detail
