#pragma once
// Checks on the engine's own bookkeeping (list slots, back pointers, counts). A failure is a
// fault in our code, not in scene data: debug builds stop at once with the message, where the
// fault happened; release builds compile the check away. Scene data errors are SetupError.
//
//   ENG_ASSERT(c.slots_[l] >= 0, "component not in the list it is being removed from");

#ifdef NDEBUG
#define ENG_ASSERT(cond, message) static_cast<void>(0)
#else
#define ENG_ASSERT(cond, message) \
    ((cond) ? static_cast<void>(0) : ::eng::detail::assert_failed(#cond, message, __FILE__, __LINE__))
#endif

namespace eng::detail {
[[noreturn]] void assert_failed(const char* cond, const char* message, const char* file, int line);
}  // namespace eng::detail
