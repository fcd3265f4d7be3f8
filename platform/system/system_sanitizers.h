// Whether this build runs under the sanitizers, the same answer whichever
// compiler made it: CMake's CVN_SANITIZE sets CVN_SANITIZER_BUILD, GCC says
// so with its __SANITIZE_*__ macros and clang with __has_feature. Code that
// brings its own memory (arenas, counting allocators) steps aside in such a
// build, so that the sanitizers see and check every allocation.
//
//   CVN_SANITIZED            any sanitizer build
//   CVN_SANITIZE_ADDRESS     AddressSanitizer (with its leak checker)
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define CVN_SANITIZE_ADDRESS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(hwaddress_sanitizer)
#define CVN_SANITIZE_ADDRESS 1
#endif
#endif

#if defined(CVN_SANITIZER_BUILD) || defined(CVN_SANITIZE_ADDRESS) || defined(__SANITIZE_THREAD__)
#define CVN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CVN_SANITIZED 1
#endif
#endif

namespace platform {

#ifdef CVN_SANITIZED
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

}  // namespace platform
