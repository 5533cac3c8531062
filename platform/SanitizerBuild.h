#pragma once
// Whether this build runs under the address or the thread sanitizer.
//
// Their shadow memory reserves terabytes of address space as the program
// starts, so a cap on a process's address space (RLIMIT_AS) sized for its real
// needs leaves such a build no room for anything: it runs without that cap.
// Their options, suppressions among them, come from the environment, so a
// program started with an environment of its own gets those variables too.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QL_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QL_SANITIZER_BUILD 1
#endif
#endif

namespace QLPLATFORM {

#ifdef QL_SANITIZER_BUILD
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

} // namespace QLPLATFORM
