#pragma once
// Counts every allocation of the test program that includes this header (in one file only: it
// replaces the global operator new). The memory itself comes from malloc as usual. The address
// sanitizer keeps its own operators, which check pairing this count cannot; there
// MEDIBOT_COUNTS_ALLOCATIONS stays undefined and the tests that need the count skip.
#include <atomic>
#include <cstdlib>
#include <new>

namespace test {
inline std::atomic<long> g_allocations{0};
}  // namespace test

#if !defined(__SANITIZE_ADDRESS__)
#define MEDIBOT_COUNTS_ALLOCATIONS 1
namespace test::detail {
inline void* counted(std::size_t n) noexcept {
    ++g_allocations;
    return std::malloc(n ? n : 1);
}
}  // namespace test::detail
// GCC takes these replacements, inlined where the library frees, for a mismatched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (void* p = test::detail::counted(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = test::detail::counted(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return test::detail::counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return test::detail::counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif
