// The one hash of the game.
#include <gtest/gtest.h>

#include "engine/hash.hpp"

namespace {

TEST(Hash, IsFnv1aWithItsPublishedBases) {
    // Reference values of FNV-1a.
    EXPECT_EQ(eng::fnv1a_32(""), 0x811c9dc5u);
    EXPECT_EQ(eng::fnv1a_32("a"), 0xe40c292cu);
    EXPECT_EQ(eng::fnv1a_32("foobar"), 0xbf9cf968u);
    EXPECT_EQ(eng::fnv1a_64("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(eng::fnv1a_64("a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(eng::fnv1a_64("foobar", 6), 0x85944171f73967e8ull);
    // Continuing a hash is the same as hashing the whole.
    EXPECT_EQ(eng::fnv1a_32("bar", eng::fnv1a_32("foo")), eng::fnv1a_32("foobar"));
}

}  // namespace
