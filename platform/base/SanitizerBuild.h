// Which sanitizer instruments this source, as g++ (__SANITIZE_ADDRESS__, __SANITIZE_THREAD__) and
// clang (__has_feature) each tell it: MORVANE_UNDER_ASAN, MORVANE_UNDER_TSAN.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MORVANE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_UNDER_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define MORVANE_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORVANE_UNDER_TSAN 1
#endif
#endif
