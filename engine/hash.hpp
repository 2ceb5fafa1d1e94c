#pragma once
// FNV-1a, the one hash of the game: parameter ids, sound seeds, mesh fingerprints. The same
// value every run and on every machine, so it may key anything that must stay put.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace eng {

template <class H>
struct Fnv1a;
template <>
struct Fnv1a<uint32_t> {
    static constexpr uint32_t basis = 2166136261u;
    static constexpr uint32_t prime = 16777619u;
};
template <>
struct Fnv1a<uint64_t> {
    static constexpr uint64_t basis = 14695981039346656037ull;
    static constexpr uint64_t prime = 1099511628211ull;
};

// Continues hash `h` over `n` bytes; start from Fnv1a<H>::basis.
template <class H>
constexpr H fnv1a(const unsigned char* p, size_t n, H h = Fnv1a<H>::basis) {
    for (size_t i = 0; i < n; ++i) h = static_cast<H>((h ^ p[i]) * Fnv1a<H>::prime);
    return h;
}

inline uint32_t fnv1a_32(std::string_view s, uint32_t h = Fnv1a<uint32_t>::basis) {
    return fnv1a<uint32_t>(reinterpret_cast<const unsigned char*>(s.data()), s.size(), h);
}
inline uint64_t fnv1a_64(const void* p, size_t n, uint64_t h = Fnv1a<uint64_t>::basis) {
    return fnv1a<uint64_t>(static_cast<const unsigned char*>(p), n, h);
}

}  // namespace eng
