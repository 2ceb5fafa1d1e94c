// Once its ads are loaded, the ad service costs nothing per frame: with both banner views alive
// (one on screen) and both interstitials loaded, a frame allocates no memory.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "game/ads_fixture.hpp"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// Counts every allocation of this test program; the address sanitizer keeps its own operators.
#if !defined(__SANITIZE_ADDRESS__)
#define MEDIBOT_COUNTS_ALLOCATIONS 1
namespace {
void* counted(std::size_t n) noexcept {
    ++g_allocations;
    return std::malloc(n ? n : 1);
}
}  // namespace
void* operator new(std::size_t n) {
    if (void* p = counted(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = counted(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif

namespace {

using ads_test::AdsTest;

TEST_F(AdsTest, ASteadyFrameWithBannersAndLoadedInterstitialsAllocatesNothing) {
#if !defined(MEDIBOT_COUNTS_ALLOCATIONS)
    GTEST_SKIP() << "allocations are not counted under the address sanitizer";
#endif
    game::AdsControl& a = service();
    run(0.5);
    ASSERT_TRUE(a.default_interstitial() && a.mecpm_interstitial());
    ASSERT_TRUE(a.banner_view()->on_screen());
    ASSERT_TRUE(a.big_banner_view()->loaded());
    long start = g_allocations;
    run(2.0);
    EXPECT_EQ(g_allocations - start, 0);
    EXPECT_EQ(errors(), 1) << "only the first frame's \"App open ad is not ready yet.\"";
}

}  // namespace
